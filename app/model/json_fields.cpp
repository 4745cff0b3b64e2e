/*
 * Reads typed values out of parsed JSON without converting between types: a value of another type
 * gives nothing. The readers that take a key look it up first, and an absent key yields an
 * undefined value that fails the same type check. Integers are taken exactly where the parser kept
 * them so, and go through a range-checked double otherwise.
 */
#include "json_fields.h"

#include <QJsonArray>
#include <QVariant>
#include <cmath>

namespace JsonFields {

namespace {

// 2^63: the first double above the signed 64-bit range. Converting a double
// outside the range to an integer is undefined, so every conversion checks it.
constexpr double int64Limit = 9223372036854775808.0;

// The number as stored by the parser: exact when it was written as an integer.
std::optional<qint64> exactInteger(const QJsonValue& value) {
  // A detour through double would round integers beyond 2^53: 9007199254740993 would come back as
  // 9007199254740992.
  const QVariant v = value.toVariant();
  if (v.typeId() == QMetaType::LongLong) return v.toLongLong();
  return std::nullopt;
}

}  // namespace

std::optional<QString> text(const QJsonObject& object, const QString& key) {
  const QJsonValue v = object.value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<bool> boolean(const QJsonObject& object, const QString& key) {
  const QJsonValue v = object.value(key);
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

std::optional<qint64> int64(const QJsonObject& object, const QString& key) {
  const QJsonValue v = object.value(key);
  if (!v.isDouble()) return std::nullopt;
  if (auto exact = exactInteger(v)) return exact;
  const double d = std::trunc(v.toDouble());
  // The lower bound is included and the upper one is not, as -2^63 fits a qint64 and 2^63 does
  // not. Written as a negation, the test also refuses NaN.
  if (!(d >= -int64Limit && d < int64Limit)) return std::nullopt;
  return static_cast<qint64>(d);
}

std::optional<qint64> integralValue(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  if (auto exact = exactInteger(value)) return exact;
  const double d = value.toDouble();
  // 2.5 differs from its truncated value 2 and gives nothing, where int64 would give 2.
  if (d != std::trunc(d) || !(d >= -int64Limit && d < int64Limit)) return std::nullopt;
  return static_cast<qint64>(d);
}

std::optional<qint64> integral(const QJsonObject& object, const QString& key) {
  return integralValue(object.value(key));
}

std::optional<double> number(const QJsonObject& object, const QString& key) {
  const QJsonValue v = object.value(key);
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

std::optional<QStringList> textListValue(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  QStringList list;
  for (const QJsonValue& element : value.toArray()) {
    // One element of another type drops the whole list, not just that element. An empty array
    // still gives an empty list.
    if (!element.isString()) return std::nullopt;
    list.append(element.toString());
  }
  return list;
}

std::optional<QStringList> textList(const QJsonObject& object, const QString& key) {
  return textListValue(object.value(key));
}

std::optional<QJsonObject> object(const QJsonObject& object, const QString& key) {
  const QJsonValue v = object.value(key);
  if (!v.isObject()) return std::nullopt;
  return v.toObject();
}

}  // namespace JsonFields
