/*
 * Compares snapshots of the model to decide when a page's list must be asked for again. Attaching
 * takes the first snapshot and asks once; after that contentChanged, and for "sources" also
 * nowChanged, leads to a comparison and to ask() only if something moved. Each comparison replaces
 * its snapshot, so a difference is reported once.
 */
#include "page_follower.h"

#include "backup_model.h"
#include "engine_model.h"

#include <QFileInfo>

namespace {

// The listed drive first, then every trusted drive connected.
QStringList drivesOf(const BackupModel& model) {
  const std::optional<DriveRow> drive = model.connectedDrive();
  // With no listed drive the first entry is a null string, so position 0 is reserved for the
  // listed drive and a switch between two connected drives still alters the list.
  QStringList uuids{drive ? drive->uuid : QString()};
  for (const DriveRow& row : model.connectedTrustedDrives()) uuids.append(row.uuid);
  return uuids;
}

std::optional<QString> runOf(const BackupModel& model) {
  return model.history().isEmpty() ? std::nullopt
                                   : std::optional<QString>(model.history().first().runID);
}

}  // namespace

void DriveAndRun::look(const BackupModel& model) {
  drives_ = drivesOf(model);
  run_ = runOf(model);
}

DriveAndRun::Changes DriveAndRun::changed(const BackupModel& model) {
  const QStringList drives = drivesOf(model);
  const std::optional<QString> run = runOf(model);
  const Changes changes{drives != drives_, run != run_};
  drives_ = drives;
  run_ = run;
  return changes;
}

PageFollower::PageFollower(QObject* parent) : QObject(parent) {}

PageFollower::PageFollower(BackupModel* model, const QString& follows, QObject* parent)
    : QObject(parent), follows_(follows) {
  attach(model);
}

void PageFollower::componentComplete() {
  // The QML property `follows` is set by now, which attach() needs to choose its connections.
  if (!model_) attach(engineModel(this));
}

void PageFollower::attach(BackupModel* model) {
  model_ = model;
  if (!model_) return;
  seen_.look(*model_);
  connect(model_, &BackupModel::contentChanged, this, &PageFollower::modelChanged);
  if (follows_ == QLatin1String("sources")) {
    // Fills present_ as the baseline; the result is false here because no earlier look exists.
    sourcesMoved();
    connect(model_, &BackupModel::nowChanged, this, [this] {
      if (model_ && sourcesMoved()) ask();
    });
  }
  ask();
}

void PageFollower::ask() {
  if (follows_ == QLatin1String("points"))
    model_->refreshPoints();
  else if (follows_ == QLatin1String("sources"))
    model_->refreshSources();
}

void PageFollower::modelChanged() {
  if (!model_) return;
  // A drive that comes or goes may hold a source, or holds points.
  bool again = seen_.changed(*model_).any();
  // sourcesMoved() stands first so that it runs, and renews present_, even when `again` is already
  // true.
  if (follows_ == QLatin1String("sources")) again = sourcesMoved() || again;
  if (again) ask();
}

bool PageFollower::sourcesMoved() {
  QHash<QString, bool> present;
  bool moved = false;
  for (const SourceRow& row : model_->sources()) {
    const bool there = QFileInfo::exists(row.path);
    present.insert(row.path, there);
    const auto before = present_.constFind(row.path);
    // A path not seen before does not count as moved.
    if (before != present_.cend() && *before != there) moved = true;
  }
  present_ = present;
  return moved;
}
