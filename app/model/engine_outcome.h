// How a short engine action ended, as the model reports it, and the refusal
// of a change while other work runs.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The answer's "error" text; nothing when there is no answer or its "error"
// is not a text.
std::optional<QString> answerError(const std::optional<QJsonObject>& answer);

// Nothing when the action succeeded (exit status 0 and "ok" true in the
// answer); otherwise the answer's "error" text, or `fallback` when the answer
// has none.
std::optional<QString> failureOf(int status, const std::optional<QJsonObject>& answer,
                                 const QString& fallback);

// What a change that cannot start because a backup, restore test, ejection or
// another change is running answers.
inline const QString waitForCurrentBackup =
    QStringLiteral("Wait for the current backup to finish.");
