/*
 * Decodes the points answer into typed rows, with zero, false or empty standing in for fields that
 * cannot be read. Values whose absence matters stay optional and reach QML as an invalid QVariant.
 */
#include "point_rows.h"

#include "json_fields.h"

#include <QJsonArray>
#include <QTimeZone>
#include <cmath>
#include <limits>

using namespace JsonFields;

PointRow::PointRow(const QJsonObject& row) {
  id = text(row, "id").value_or(QString());
  // Stays optional because zero is a real time, and date() turns to the id only when this is
  // absent.
  created = number(row, "created");
  current = boolean(row, "current").value_or(false);
  stored = int64(row, "stored").value_or(0);
  freedIfRemoved = int64(row, "freedIfRemoved").value_or(0);
  hasManifest = boolean(row, "manifest").value_or(false);
}

std::optional<QDateTime> PointRow::date() const {
  if (created) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*created * 1000.0)),
                                          QTimeZone::utc());
  }
  // Date and time are read apart and joined in UTC, so a stamp that falls in
  // a local daylight-saving gap still reads.
  if (id.size() < 16 || id.at(8) != QLatin1Char('T') || id.at(15) != QLatin1Char('Z'))
    return std::nullopt;
  // "20240305T141500Z" splits into "20240305" and "141500"; a day such as 20240230 is invalid and
  // gives no date.
  const QDate day = QDate::fromString(id.left(8), QStringLiteral("yyyyMMdd"));
  const QTime time = QTime::fromString(id.mid(9, 6), QStringLiteral("HHmmss"));
  if (!day.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(day, time, QTimeZone::utc());
}

QVariant PointRow::createdValue() const {
  return created ? QVariant(*created) : QVariant();
}

QVariant PointRow::dateValue() const {
  const auto d = date();
  return d ? QVariant(*d) : QVariant();
}

PointsInfo::PointsInfo(const QJsonObject& answer) {
  const QJsonValue list = answer.value(QLatin1String("points"));
  if (list.isArray()) {
    const QJsonArray array = list.toArray();
    QList<PointRow> rows;
    // One element that is no object leaves the whole list empty rather than partly filled; the
    // other fields are still read.
    bool allObjects = true;
    for (const QJsonValue& element : array) {
      if (!element.isObject()) {
        allObjects = false;
        break;
      }
      rows.append(PointRow(element.toObject()));
    }
    if (allObjects) points = rows;
  }
  current = text(answer, "current");
  total = int64(answer, "total").value_or(0);
  free = int64(answer, "free").value_or(0);
  latestStored = int64(answer, "latestStored").value_or(0);
  lowSpace = boolean(answer, "lowSpace").value_or(false);
  warnings = textList(answer, "warnings").value_or(QStringList());
  drive = text(answer, "drive").value_or(QString());
}

// Goes by each row's own flag, not by the id in PointsInfo::current.
qint64 PointsInfo::olderStored() const {
  qint64 sum = 0;
  for (const PointRow& p : points) {
    // Damaged answers must not overflow: the sum stops at the range's end.
    if (!p.current && __builtin_add_overflow(sum, p.stored, &sum))
      return p.stored > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  }
  return sum;
}

QVariant PointsInfo::currentValue() const {
  return current ? QVariant(*current) : QVariant();
}
