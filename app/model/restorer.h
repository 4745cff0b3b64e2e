// Restores one item of a recovery point (a disk image, a folder or a Git
// archive) from the connected drive into a new folder, without the engine.
//
// The copy is made by the platform's tree copy tool, then every copied regular
// file is checked against its counterpart on the drive. Nothing on the drive
// is written and nothing is ever deleted: a copy that fails its check stays in
// the new folder for the user to look at. Everything here is synchronous, may
// run on any thread and touches no model state.
#pragma once

#include <QString>
#include <optional>

namespace Restorer {

// A refusal or a failed check. The message is shown to the user unchanged.
struct Failure {
  QString message;
};

// What the system said when a file could not be read, a folder could not be
// created or listed, or a tool could not be started. The description names
// the path or tool and the system's reason.
struct SystemError {
  QString description;
};

// Copies `source` (an absolute path on the drive) into the folder `into`,
// which must not exist yet and is created with mode 0700, as are any missing
// parents. A folder is checked file by file (symbolic links are copied as
// links and not checked); a single file is checked against the drive and,
// when given, against `expectedSHA` (lower-case hex SHA-256). With
// `unpackGit`, a single file is then unpacked as a Git archive into the
// folder "Repositories" inside `into`. Returns the number of files checked.
// Throws Failure or SystemError; after `into` exists every failure leaves it
// and whatever was copied into it.
qint64 restore(const QString& source, const QString& into, const std::optional<QString>& expectedSHA,
               bool unpackGit);

// The lower-case hexadecimal SHA-256 of the file's contents, read in pieces
// of 4 MiB. Throws SystemError when it cannot be opened or read.
QString sha256(const QString& file);

// Checks every regular file under the folder `source` against the file at the
// same place under `copy`, and returns how many it checked. A subfolder of
// `source` or an entry that cannot be listed or examined throws SystemError
// (a short walk must never pass for a complete one); a file of `source` that
// cannot be read throws SystemError; a copy that cannot be read or differs
// throws Failure naming the file and `intoName`, the restore folder the copy
// was kept in.
qint64 checkTree(const QString& source, const QString& copy, const QString& intoName);

}  // namespace Restorer
