/*
 * Turns what an engine action leaves behind (exit status, JSON answer, error line, progress texts)
 * into a verdict or a sentence for the user. failureOf takes its text from answerError, and
 * couldNotRun passes the engine's line through failureSentence, so an unwritable state folder is
 * worded the same in both. pruneCutShort stands apart and works from the drive's name and the
 * progress texts.
 */
#include "engine_outcome.h"

#include "exit_status.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>

std::optional<QString> answerError(const std::optional<QJsonObject>& answer) {
  if (!answer) return std::nullopt;
  const QJsonValue error = answer->value(QStringLiteral("error"));
  return error.isString() ? std::optional<QString>(error.toString()) : std::nullopt;
}

std::optional<QString> failureOf(int status, const std::optional<QJsonObject>& answer,
                                 const QString& fallback) {
  // The comparison covers the JSON type too: a missing "ok" or the text "true" is a failure even
  // with status 0.
  if (status == ExitStatus::success && answer &&
      answer->value(QStringLiteral("ok")) == QJsonValue(true))
    return std::nullopt;
  // An empty "error" text still counts as present, so the result is then an empty failure text,
  // not `fallback`.
  return answerError(answer).value_or(fallback);
}

QString failureSentence(const QString& engineText) {
  // The first group is greedy and runs to the last "': [Errno ", so a quote inside the path stays
  // part of it: '/a/it's' yields /a/it's.
  static const QRegularExpression stateFolder(
      QStringLiteral("^Cannot write to the state folder '(.*)': \\[Errno (\\d+)\\] (.*)$"));
  const QRegularExpressionMatch match = stateFolder.match(engineText.trimmed());
  if (!match.hasMatch()) return engineText;
  const QString folder = QStringLiteral("\u201C") + match.captured(1) + QStringLiteral("\u201D");
  const QString text = match.captured(3);
  // Compared with this platform's errno constants; digits too large for an int convert to 0 and so
  // reach the default wording.
  switch (match.captured(2).toInt()) {
    case ENOSPC:
      return QStringLiteral(
                 "The computer's disk is full: Halvorn Backup has no room for its "
                 "records in ") +
             folder + QStringLiteral(". Free up space on that disk, then try again.");
    case EDQUOT:
      return QStringLiteral(
                 "Your share of the computer's disk is used up: Halvorn Backup has no "
                 "room for its records in ") +
             folder + QStringLiteral(". Free up space, then try again.");
    case EPERM:
    case EACCES:
      return QStringLiteral("Halvorn Backup isn't allowed to change its records in ") + folder +
             QStringLiteral(" (") + text +
             QStringLiteral("). Check that folder's permissions, then try again.");
    case EROFS:
      return QStringLiteral("The disk that holds Halvorn Backup's records in ") + folder +
             QStringLiteral(" is read-only. Make it writable, then try again.");
    default:
      return QStringLiteral("Halvorn Backup couldn't write its records in ") + folder +
             QStringLiteral(": ") + text + QLatin1Char('.');
  }
}

QString couldNotRun(bool test, int status, const QString& errorLine) {
  const QString what = test ? QStringLiteral("The restore test couldn't run. ")
                            : QStringLiteral("The backup couldn't run. ");
  if (errorLine.trimmed().isEmpty())
    return what + QStringLiteral("The engine stopped with status %1 before it recorded anything.")
                      .arg(status);
  // Trimmed first, because failureSentence hands back unmatched text as it came and a trailing
  // space would hide a full stop from the check below.
  const QString reason = failureSentence(errorLine.trimmed());
  return what + reason + (reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
}

QString pruneCutShort(const QString& drive, const QStringList& progress) {
  const auto begun = std::count_if(progress.begin(), progress.end(), [](const QString& text) {
    return text.startsWith(QStringLiteral("Removing recovery point "));
  });
  // The last removal begun is not known to have ended, so it is left out: 3 begun give 2 removed,
  // 1 gives 0. The lower bound keeps an empty list from giving -1.
  const qsizetype removed = std::max<qsizetype>(0, begun - 1);
  const QString name = drive.isEmpty()
                           ? QStringLiteral("The drive")
                           : QStringLiteral("\u201C") + drive + QStringLiteral("\u201D");
  const QString text =
      name + QStringLiteral(" was disconnected while recovery points were being removed");
  if (removed == 0)
    return text + QStringLiteral(
                      ", before any was removed. The points it had set aside are "
                      "removed by the next clean-up or backup on this drive.");
  return text + QStringLiteral(". ") +
         (removed == 1 ? QStringLiteral("1 point was removed")
                       : QString::number(removed) + QStringLiteral(" points were removed")) +
         QStringLiteral("; the rest are removed by the next clean-up or backup on this drive.");
}
