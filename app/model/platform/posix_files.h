// Small POSIX file steps the app needs and Qt does not give exactly: telling
// one version of a file from another, reading only regular files, replacing a
// file atomically and durably, and moving a file aside without replacing
// anything.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/stat.h>

namespace PosixFiles {

// What tells one version of a file from another without reading it: a file
// is taken as unchanged while all of these are.
struct Identity {
  qint64 device = 0, inode = 0, size = 0, modifiedNs = 0, changedNs = 0;
  bool operator==(const Identity&) const = default;
};

// The identity of the file stat described.
Identity identityOf(const struct stat& facts);

// The identity of the file at path (links followed); absent when it cannot
// be examined, with errno telling why.
std::optional<Identity> identity(const QString& path);

// The whole file when it is a regular file of at most `limit` bytes; absent
// otherwise (missing, a folder, a FIFO or device, too large, grown past the
// limit while read, unreadable). A FIFO or device is opened without blocking
// and never read, so it cannot hang the caller.
std::optional<QByteArray> readRegular(const QString& path, qint64 limit);
// The same for `name` inside the open folder `folderFd` (AT_FDCWD: the
// current folder).
std::optional<QByteArray> readRegular(int folderFd, const QByteArray& name, qint64 limit);

// Replaces path with bytes: a new file of `mode` written beside it, flushed
// to disk, renamed over it, and its folder flushed. Creates the folder (mode
// 0700) when missing. False, leaving any old file in place, on any failure.
bool writeAtomically(const QString& path, const QByteArray& bytes, int mode);

// Appends bytes to the existing file at path (never creates it); false when
// it cannot be opened or the bytes cannot all be written.
bool append(const QString& path, const QByteArray& bytes);

// Renames path to `target`, or to `target` + "-2", "-3"… when that is taken;
// never replaces a file. False when it could not be moved.
bool moveAside(const QString& path, const QString& target);

}  // namespace PosixFiles
