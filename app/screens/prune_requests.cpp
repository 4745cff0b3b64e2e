#include "prune_requests.h"

#include "backup_model.h"

#include <QPointer>
#include <QQmlEngine>

namespace {

QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

}  // namespace

BackupModel* PruneRequests::model() const {
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) return nullptr;
  return engine->singletonInstance<BackupModel*>(qmlTypeId("Halvorn.Model", 1, 0, "BackupModel"));
}

void PruneRequests::plan(int keep) {
  BackupModel* backup = model();
  if (!backup) return;
  QPointer<PruneRequests> self(this);
  backup->planPrune(keep, [self](const std::optional<QJsonObject>& plan, const std::optional<QString>& failure) {
    if (!self) return;
    emit self->planned(plan ? QVariant(plan->toVariantMap()) : QVariant(), optionalText(failure));
  });
}

void PruneRequests::prune(int keep, const QString& token) {
  BackupModel* backup = model();
  if (!backup) return;
  QPointer<PruneRequests> self(this);
  backup->prune(keep, token, [self](const std::optional<QString>& failure) {
    if (!self) return;
    emit self->pruned(optionalText(failure));
  });
}
