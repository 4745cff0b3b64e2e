// Source changes: each is one engine action, refused while a backup or
// another change runs, and followed by a fresh source list.
#include "backup_model.h"
#include "engine_outcome.h"

namespace {

const QString waitForBackup = QStringLiteral("Wait for the current backup to finish.");

}  // namespace

void BackupModel::addSource(const QString& name, const QString& type, const QString& path) {
  sourceAction({"add-source", "--name", name, "--type", type, "--path", path}, name + " was added.");
}

void BackupModel::setSource(const SourceRow& row, bool enabled) {
  sourceAction({"enable-source", "--name", row.name, "--enabled", enabled ? "true" : "false"},
               enabled ? row.name + " will be backed up." : row.name + " is off. Older recovery points still have it.");
}

void BackupModel::removeSource(const SourceRow& row) {
  sourceAction({"remove-source", "--name", row.name},
               row.name + " was removed. The original and older recovery points are untouched.");
}

void BackupModel::sourceAction(const QStringList& arguments, const QString& done) {
  if (sourceBusy_ || isRunning()) {
    setSourceError(waitForBackup);
    return;
  }
  setSourceBusy(true);
  setSourceError(std::nullopt);
  setSourceMessage(std::nullopt);
  engineJSON(arguments, [this, done](int status, const std::optional<QJsonObject>& answer) {
    setSourceBusy(false);
    if (const auto failure = failureOf(status, answer, "The change could not be saved."))
      setSourceError(failure);
    else
      setSourceMessage(done);
    refreshSources();
  });
}
