// Reading the engine's files in the state folder without letting a stray
// file hang or bloat the main thread: only regular files are read (a FIFO or a
// device is opened without blocking and refused), and only up to a size that
// no engine document comes near.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/stat.h>

// Larger than any run record the engine writes, by far.
inline constexpr qint64 maxRecordBytes = 4 * 1024 * 1024;

// The identity and version of a file as stat reports it: a file is taken as
// unchanged while all of these are.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  qint64 modifiedNs = 0;
  qint64 changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const struct stat& st);

// The whole content of a regular file of at most maxBytes; nothing when it
// cannot be opened or read, is not a regular file, or is larger. `dirFd` is
// the folder that `name` is relative to (AT_FDCWD for a path).
std::optional<QByteArray> readRegularFile(int dirFd, const QByteArray& name, qint64 maxBytes);
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// True when `name` can name a file inside a folder and nothing else: not
// empty, no "/", no NUL, not "." or "..".
bool isPlainFileName(const QString& name);
