#include "engine_outcome.h"

#include "exit_status.h"

#include <QJsonValue>

std::optional<QString> answerError(const std::optional<QJsonObject>& answer) {
  if (!answer) return std::nullopt;
  const QJsonValue error = answer->value(QStringLiteral("error"));
  return error.isString() ? std::optional<QString>(error.toString()) : std::nullopt;
}

std::optional<QString> failureOf(int status, const std::optional<QJsonObject>& answer,
                                 const QString& fallback) {
  if (status == ExitStatus::success && answer &&
      answer->value(QStringLiteral("ok")) == QJsonValue(true))
    return std::nullopt;
  return answerError(answer).value_or(fallback);
}
