// How an engine action ended, as the model reports it, and the refusal of a
// change while other work runs.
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

// The engine's account of a failure (its last line on standard error, or a
// run record's detail) as a sentence for the user. The state folder that
// cannot be written ("Cannot write to the state folder '<path>': [Errno n]
// <text>") is told by its cause (a full disk, a folder that may not be
// changed, a read-only disk), naming the folder; any other text is returned
// unchanged.
QString failureSentence(const QString& engineText);

// What the user is told when a backup (or, with `test`, a restore test)
// ended with exit status `status` without a run record of its own: that it
// could not run, and why, from the engine's last line on standard error
// (`errorLine`, empty when it wrote none).
QString couldNotRun(bool test, int status, const QString& errorLine);

// What the user is told of a prune that stopped because the drive `drive`
// was disconnected, from the engine's progress texts ("Removing recovery
// point <id>", one as each removal begins; the last one begun did not end):
// how many points were removed, and that the points set aside are removed
// by the next clean-up or backup on that drive.
QString pruneCutShort(const QString& drive, const QStringList& progress);
