#include "backup_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

BackupModel::BackupModel(AppPlatform platform, StartUp startUp, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
  nowSeconds.set(platform_.clock->now());
  state_ = stateArgument(platform_.arguments).value_or(platform_.defaultStateFolder);
  resource_ = platform_.resourcesFolder;
  engine_.setFolders(resource_, state_);
  startedEmpty_ = !QFileInfo::exists(state_ + QStringLiteral("/settings.json")) &&
                  !QFileInfo::exists(resource_ + QStringLiteral("/config.json"));

  content_.settle();
  // A user default is read by the views through the model's defaults.
  connect(platform_.defaults.get(), &UserDefaults::changed, this, &BackupModel::contentChanged);
  refresh();
  if (startUp == StartUp::whole) startWatching();
}

void BackupModel::startWatching() {
  if (watching_) return;
  watching_ = true;
  // Timer ticks and volume notifications reach the model as queued calls with
  // the model as context, so none runs once the model is gone.
  QPointer<BackupModel> self(this);
  platform_.clock->startRepeating(1000, [self] {
    if (self) QMetaObject::invokeMethod(self.data(), &BackupModel::refresh, Qt::QueuedConnection);
  });
  VolumeMonitor* volumes = platform_.volumes.get();
  connect(
      volumes, &VolumeMonitor::mounted, this,
      [this](const QString& mountPath) {
        if (!mountPath.isEmpty()) handleMount(mountPath);
      },
      Qt::QueuedConnection);
  connect(
      volumes, &VolumeMonitor::mounted, this, [this] { refreshDrives(); }, Qt::QueuedConnection);
  connect(
      volumes, &VolumeMonitor::unmounted, this, [this] { refreshDrives(); }, Qt::QueuedConnection);

  refreshDrives();
  startForMountedVolumes();
}

BackupModel::BackupModel() : BackupModel(systemPlatform(QCoreApplication::arguments())) {}

// The long run's QProcess is deliberately left alive: it deletes itself when
// its child ends, and destroying it here would kill the engine.
BackupModel::~BackupModel() = default;

QDateTime BackupModel::now() const {
  return QDateTime::fromMSecsSinceEpoch(qint64(nowSeconds() * 1000.0));
}

bool BackupModel::hasDeveloperTools() const {
  return platform_.developerTools && platform_.developerTools->installed();
}

QString BackupModel::versionText() const {
  QString text = QStringLiteral("Version ") + platform_.shortVersion.value_or(QStringLiteral("?"));
  // A build made without a build number says nothing of one.
  if (platform_.buildVersion && !platform_.buildVersion->isEmpty())
    text += QStringLiteral(" (build ") + *platform_.buildVersion + QStringLiteral(")");
  return text;
}

std::optional<QString> BackupModel::showLogs() {
  const QString logs = state_ + QStringLiteral("/logs");
  if (platform_.workspace->open(logs)) return std::nullopt;
  return QStringLiteral("The logs folder couldn't be opened. It is here:\n") + logs;
}

// Runs a short engine action with "--config" and "--state" appended; the
// completion runs once on the main thread, not at all once the model is gone.
void BackupModel::engineJSON(const QStringList& arguments, EngineCompletion completion) {
  // The outcome's assignments are announced once, when the completion is done.
  engine_.json(arguments, [this, completion = std::move(completion)](
                              int status, const std::optional<QJsonObject>& answer) {
    const ContentBatch batch(content_);
    completion(status, answer);
  });
}
