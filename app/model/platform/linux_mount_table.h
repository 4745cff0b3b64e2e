// The mount table of a Linux host as /proc/self/mountinfo lists it, one
// mount a line:
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// (mount id, parent id, device number, folder of the file system shown,
// mount point, options, optional fields up to "-", type, source, options of
// the file system). Blanks, tabs, line feeds and backslashes in the texts are
// written as octal escapes ("\040").
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct MountRecord {
  QByteArray id;      // unique while mounted; a later mount may reuse it
  QByteArray device;  // "major:minor"
  QString root;       // the folder of the file system seen at the mount point
  QString mountPoint;
  QString type;
  QString source;
  bool operator==(const MountRecord&) const = default;
};

namespace MountTable {

// The records in table order; a line of another shape is left out.
QList<MountRecord> parse(const QByteArray& text);

// Undoes the kernel's octal escapes.
QByteArray unescape(const QByteArray& field);

// The mount that holds path: the longest mount point that is the path or a
// folder above it, the later of two at the same point (it covers the other).
const MountRecord* holding(const QList<MountRecord>& mounts, const QString& path);

}  // namespace MountTable
