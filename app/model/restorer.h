// Restores one item of a recovery point (a disk image, a folder or a Git
// archive), or one entry inside a folder item, from the connected drive into
// a new folder, without the engine.
//
// The copy is made by the platform's tree copy tool, then checked against
// what the point's manifest records: every copied regular file by its
// digest, every link by its target, and every recorded entry must be there.
// The drive's copy is never the reference, since it is what may be damaged.
// Nothing on the drive is written and nothing is ever deleted: a copy that
// fails its check stays in the new folder for the user to look at. Only
// regular files are opened, never blocking: a FIFO or a device is refused.
// Everything here is synchronous, may run on any thread and touches no model
// state. The copy and tar tools are waited for without a deadline: they take
// as long as the data does, and no time limit tells a slow drive from a stuck
// one; a restore runs on its own thread (restore_thread.h), so a stuck tool
// keeps only the restore busy.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace Restorer {

// One entry that a recovery point records of the restored item.
struct RecordedEntry {
  enum class Type { file, directory, link, other };
  Type type = Type::other;
  QString sha256;  // a file's lower-case hex digest; empty when none is recorded
  QString target;  // a link's target
  bool operator==(const RecordedEntry&) const = default;
};

// The recorded entries by path below the restored item ("" for the item
// itself, pieces joined by "/"), each path in composed form (NFC).
using Recorded = QHash<QString, RecordedEntry>;

// A refusal or a failed check. The message is shown to the user unchanged.
struct Failure {
  QString message;
  // A failed check: how many entries of the copy differ from the record
  // (0 for every other failure), and the first of them in code-point order
  // of their paths (its path below the copy, "" for the copy itself).
  int differences = 0;
  QString firstDifference = {};
};

// What the system said when a file could not be read, a folder could not be
// created or listed, or a tool could not be started. The description names
// the path or tool and the system's reason.
struct SystemError {
  QString description;
};

// Copies `source` (an absolute path on the drive, a regular file or a
// folder) into the folder `into`, which must not exist yet and is created
// with mode 0700, as are any missing parents, and checks the copy against
// `recorded` (checkCopy). Nothing is copied when `recorded` holds no entry
// for the item itself. With `unpackGit`, a single file is then unpacked as a
// Git archive into the folder "Repositories" inside `into`. Returns the
// number of files checked. Throws Failure or SystemError; after `into` exists
// every failure leaves it and whatever was copied into it.
qint64 restore(const QString& source, const QString& into, const Recorded& recorded,
               bool unpackGit);

// The lower-case hexadecimal SHA-256 of the file's contents, read in pieces
// of 4 MiB. Throws SystemError when it cannot be opened or read, or is not a
// regular file.
QString sha256(const QString& file);

// Checks the restored copy `copy` (a file, a folder or a link) against
// `recorded` and returns how many regular files it checked. An entry of the
// copy that is not recorded (nothing below it is looked at), is of another
// type, or whose digest or link target differs, and a recorded entry missing
// from the copy, are differences: the whole copy is walked, then Failure
// names the first difference, how many more there are, and `intoName`, the
// restore folder the copy was kept in. A folder
// or entry that cannot be listed, examined or read throws SystemError (a
// short walk must never pass for a complete one).
qint64 checkCopy(const QString& copy, const Recorded& recorded, const QString& intoName);

}  // namespace Restorer
