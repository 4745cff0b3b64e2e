// Source changes: each is one engine action, refused while a backup or
// another change runs, and followed by a fresh source list.
#include "backup_model.h"
#include "engine_outcome.h"

void BackupModel::addSource(const QString& name, const QString& type, const QString& path) {
  sourceAction({QStringLiteral("add-source"), QStringLiteral("--name"), name,
                QStringLiteral("--type"), type, QStringLiteral("--path"), path},
               name + QStringLiteral(" was added."));
}

// Only the row's name is used, so a row holding nothing else will do.
void BackupModel::setSource(const SourceRow& row, bool enabled) {
  sourceAction(
      {QStringLiteral("enable-source"), QStringLiteral("--name"), row.name,
       QStringLiteral("--enabled"), enabled ? QStringLiteral("true") : QStringLiteral("false")},
      enabled ? row.name + QStringLiteral(" will be backed up.")
              : row.name + QStringLiteral(" is off. Older recovery points still have it."));
}

void BackupModel::removeSource(const SourceRow& row) {
  sourceAction(
      {QStringLiteral("remove-source"), QStringLiteral("--name"), row.name},
      row.name +
          QStringLiteral(" was removed. The original and older recovery points are untouched."));
}

// Runs one source change with the success text `done`.
void BackupModel::sourceAction(const QStringList& arguments, const QString& done) {
  // A refusal sets only the error. The busy flag and the message stay as they are, because a
  // change in flight still has to end with its own result.
  if (sourceBusy() || isRunning()) {
    sourceError.set(waitForCurrentBackup);
    return;
  }
  // Set before the engine is called, so that a second change asked for meanwhile is refused until
  // the completion clears it.
  sourceBusy.set(true);
  sourceError.set(std::nullopt);
  sourceMessage.set(std::nullopt);
  // The completion can run after this function has returned, so it holds its own copy of the
  // success text. The list is fetched again after a failure too.
  engineJSON(arguments, [this, done](int status, const std::optional<QJsonObject>& answer) {
    sourceBusy.set(false);
    if (const auto failure =
            failureOf(status, answer, QStringLiteral("The change could not be saved.")))
      sourceError.set(failure);
    else
      sourceMessage.set(done);
    refreshSources();
  });
}
