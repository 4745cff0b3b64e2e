/*
 * Forwards the sheet's calls to the shared BackupModel and turns its callbacks into signals; with
 * no model, a call returns and no signal follows. The callbacks hold a QPointer because the answer
 * can outlive the object.
 */
#include "prune_requests.h"

#include "backup_model.h"
#include "engine_model.h"

#include <QPointer>
#include <QQmlEngine>

BackupModel* PruneRequests::model() const {
  return engineModel(this);
}

void PruneRequests::plan(int keep) {
  BackupModel* backup = model();
  if (!backup) return;
  QPointer<PruneRequests> self(this);
  backup->planPrune(
      keep, [self](const std::optional<QJsonObject>& plan, const std::optional<QString>& failure) {
        if (!self) return;
        // A missing plan becomes an invalid QVariant, which QML reads as undefined.
        emit self->planned(plan ? QVariant(plan->toVariantMap()) : QVariant(), qmlValue(failure));
      });
}

void PruneRequests::prune(int keep, const QString& token) {
  BackupModel* backup = model();
  if (!backup) return;
  QPointer<PruneRequests> self(this);
  backup->prune(keep, token, [self](const std::optional<QString>& failure, bool cutShort) {
    if (!self) return;
    emit self->pruned(qmlValue(failure), cutShort);
  });
}

void PruneRequests::refreshPoints() {
  if (BackupModel* backup = model()) backup->refreshPoints();
}
