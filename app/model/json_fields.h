// Lenient reading of one field of a parsed JSON object: each reader gives the
// value only when the key holds the expected JSON type, and nothing when the
// key is absent, null or of another type, so a row never fails as a whole.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace JsonFields {

// A JSON string.
std::optional<QString> text(const QJsonObject& object, const QString& key);
// JSON true or false.
std::optional<bool> boolean(const QJsonObject& object, const QString& key);
// Any JSON number as a signed 64-bit integer, the fraction dropped; a number
// outside that range counts as another type.
std::optional<qint64> int64(const QJsonObject& object, const QString& key);
// A JSON number that is a whole number within the signed 64-bit range.
std::optional<qint64> integral(const QJsonObject& object, const QString& key);
// Any JSON number as a double.
std::optional<double> number(const QJsonObject& object, const QString& key);
// A JSON array whose elements are all strings.
std::optional<QStringList> textList(const QJsonObject& object, const QString& key);
// A JSON object.
std::optional<QJsonObject> object(const QJsonObject& object, const QString& key);

// The same rules for a value already in hand.
std::optional<qint64> integralValue(const QJsonValue& value);
std::optional<QStringList> textListValue(const QJsonValue& value);

}  // namespace JsonFields
