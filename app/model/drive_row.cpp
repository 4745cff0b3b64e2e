/*
 * Decodes a drive's JSON object into plain fields and words them for the views. The constructor
 * does all the decoding; the labels and the QVariant getters work from the stored fields, so a
 * text depends on the row and, for the last backup, on the current time.
 */
#include "drive_row.h"

#include "display_format.h"
#include "json_fields.h"

#include <QDateTime>

using namespace JsonFields;

DriveRow::DriveRow(const QJsonObject& row) {
  uuid = text(row, "uuid").value_or(QString());
  volumeName = text(row, "volumeName").value_or(QString());
  // Falls back to the volume's name, which must therefore be decoded before this line.
  name = text(row, "name").value_or(volumeName);
  role = text(row, "role").value_or(QStringLiteral("additional"));
  trusted = boolean(row, "trusted").value_or(false);
  connected = boolean(row, "connected").value_or(false);
  eligible = boolean(row, "eligible").value_or(false);
  problems = textList(row, "problems").value_or(QStringList());
  free = int64(row, "free");
  total = int64(row, "total");
  // The object's presence alone means there is a library; without a creation time, `detail` says
  // "has backups" instead of a date.
  if (const auto library = object(row, "library")) {
    hasLibrary = true;
    libraryCreated = number(*library, "created");
  }
  marked = boolean(row, "marked").value_or(false);
  // Left empty when absent, because `detail` treats just an explicit false as a mismatch.
  markerOK = boolean(row, "markerOK");
  mount = text(row, "mount");
}

QString DriveRow::roleLabel() const {
  QString label = role.toLower();
  // A non-letter starts a new word: "off-site" becomes "Off-Site".
  bool wordStart = true;
  for (QChar& c : label) {
    if (wordStart && c.isLetter()) c = c.toUpper();
    wordStart = !c.isLetter();
  }
  return label;
}

QString DriveRow::detail() const {
  return detail(QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

QString DriveRow::detail(double now, const QLocale& locale, const QTimeZone& zone) const {
  // The order matters: a drive that is away says just that, and a marker mismatch replaces the
  // free space and backup texts.
  if (!connected) return QStringLiteral("Not connected");
  if (markerOK && !*markerOK)
    return QStringLiteral("Connected · trust marker doesn't match; backups to it are refused");
  QStringList parts{QStringLiteral("Connected")};
  if (free) parts.append(Format::bytes(*free) + QStringLiteral(" free"));
  if (libraryCreated)
    parts.append(QStringLiteral("last backup ") + Format::when(*libraryCreated, now, locale, zone));
  else
    parts.append(hasLibrary ? QStringLiteral("has backups") : QStringLiteral("no backups yet"));
  return parts.join(QStringLiteral(" · "));
}

// In these getters an unknown value becomes an invalid QVariant, so a full drive's 0 bytes stays
// distinct from no answer.
QVariant DriveRow::freeValue() const {
  return free ? QVariant(*free) : QVariant();
}
QVariant DriveRow::totalValue() const {
  return total ? QVariant(*total) : QVariant();
}
QVariant DriveRow::libraryCreatedValue() const {
  return libraryCreated ? QVariant(*libraryCreated) : QVariant();
}
QVariant DriveRow::markerOKValue() const {
  return markerOK ? QVariant(*markerOK) : QVariant();
}
QVariant DriveRow::mountValue() const {
  return mount ? QVariant(*mount) : QVariant();
}
