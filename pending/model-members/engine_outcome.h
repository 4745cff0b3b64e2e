// How a short engine action ended, as the model reports it: success needs
// both the exit status 0 and "ok" true in the answer.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Nothing when the action succeeded; otherwise the answer's "error" text, or
// `fallback` when the answer has none.
std::optional<QString> failureOf(int status, const std::optional<QJsonObject>& answer, const QString& fallback);
