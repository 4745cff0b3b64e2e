#include "engine_outcome.h"

#include <QJsonValue>

std::optional<QString> failureOf(int status, const std::optional<QJsonObject>& answer, const QString& fallback) {
  if (status == 0 && answer && answer->value(QStringLiteral("ok")) == QJsonValue(true)) return std::nullopt;
  const QJsonValue error = answer ? answer->value(QStringLiteral("error")) : QJsonValue();
  return error.isString() ? error.toString() : fallback;
}
