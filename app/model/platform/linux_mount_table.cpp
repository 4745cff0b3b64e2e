/*
 * Splits the mount table text into records and picks the record responsible for a path. Lines are
 * cut into fields while still escaped, so a blank inside a name cannot split it.
 */
#include "platform/linux_mount_table.h"

#include <QFile>

#include "path_rules.h"

namespace MountTable {

namespace {

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

QString decoded(const QByteArray& field) {
  return QFile::decodeName(unescape(field));
}

}  // namespace

QByteArray unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      // For "\040" this gives 0 << 6 | 4 << 3 | 0 = 32, a blank; a backslash without three octal
      // digits after it stays as it is.
      out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

QList<MountRecord> parse(const QByteArray& text) {
  QList<MountRecord> mounts;
  for (const QByteArray& line : text.split('\n')) {
    QList<QByteArray> fields = line.split(' ');
    fields.removeAll(QByteArray());
    const qsizetype dash = fields.indexOf("-");
    // Six fields must precede the dash, and a type and source follow it.
    if (dash < 6 || fields.size() - dash < 3) continue;
    MountRecord mount{fields[0],
                      fields[2],
                      decoded(fields[3]),
                      decoded(fields[4]),
                      decoded(fields[dash + 1]),
                      decoded(fields[dash + 2])};
    if (!mount.mountPoint.startsWith('/')) continue;
    mounts.append(std::move(mount));
  }
  return mounts;
}

// The result points into mounts, so it lasts only as long as that list is unchanged.
const MountRecord* holding(const QList<MountRecord>& mounts, const QString& path) {
  const MountRecord* best = nullptr;
  for (const MountRecord& mount : mounts) {
    if (PathRules::isOn(path, mount.mountPoint) &&
        (!best || mount.mountPoint.size() >= best->mountPoint.size())) {
      best = &mount;
    }
  }
  return best;
}

}  // namespace MountTable
