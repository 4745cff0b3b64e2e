#include "backup_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// The folder of the first "--state FOLDER" or "--state=FOLDER" among the
// launch arguments (the program path included), relative to the working
// folder; none when there is neither or "--state" is the last argument.
std::optional<QString> stateArgument(const QStringList& arguments) {
  const QString option = QStringLiteral("--state");
  for (qsizetype at = 0; at < arguments.size(); ++at) {
    const QString& argument = arguments.at(at);
    std::optional<QString> folder;
    if (argument == option && at + 1 < arguments.size())
      folder = arguments.at(at + 1);
    else if (argument.startsWith(option + QLatin1Char('=')))
      folder = argument.mid(option.size() + 1);
    else if (argument != option)
      continue;
    if (!folder) return std::nullopt;
    return QDir::cleanPath(QDir::current().absoluteFilePath(*folder));
  }
  return std::nullopt;
}

}  // namespace

BackupModel::BackupModel(AppPlatform platform, QObject* parent)
    : BackupModel(std::move(platform), StartUp::whole, parent) {}

BackupModel::BackupModel(AppPlatform platform, StartUp startUp, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
  nowSeconds.set(platform_.clock->now());
  state_ = stateArgument(platform_.arguments).value_or(platform_.defaultStateFolder);
  resource_ = platform_.resourcesFolder;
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
  mountObserver_ = connect(
      volumes, &VolumeMonitor::mounted, this,
      [this](const QString& mountPath) {
        if (!mountPath.isEmpty()) handleMount(mountPath);
      },
      Qt::QueuedConnection);
  driveObservers_.append(connect(
      volumes, &VolumeMonitor::mounted, this, [this] { refreshDrives(); }, Qt::QueuedConnection));
  driveObservers_.append(connect(
      volumes, &VolumeMonitor::unmounted, this, [this] { refreshDrives(); }, Qt::QueuedConnection));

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

QString BackupModel::versionText() const {
  return QStringLiteral("Version ") + platform_.shortVersion.value_or(QStringLiteral("?")) +
         QStringLiteral(" (build ") + platform_.buildVersion.value_or(QStringLiteral("?")) +
         QStringLiteral(")");
}

QStringList BackupModel::stateArguments() const {
  if (!stateArgument(platform_.arguments)) return {};
  return {QStringLiteral("--state"), state_};
}

QVariant BackupModel::showLogs() {
  const QString logs = state_ + QStringLiteral("/logs");
  if (platform_.workspace->open(logs)) return {};
  return QStringLiteral("The logs folder couldn't be opened. It is here:\n") + logs;
}

EngineCommand BackupModel::engineCommand(const QStringList& arguments) const {
  return ::engineCommand(resource_, arguments);
}

void BackupModel::engineJSON(const QStringList& arguments, EngineCompletion completion) {
  engineStarted();
  // The outcome's assignments are announced once, when the completion is done.
  ::engineJSON(engineCommand(engineArguments(resource_, state_, arguments)), this,
               [this, completion = std::move(completion)](
                   int status, const std::optional<QJsonObject>& answer) {
                 {
                   const ContentBatch batch(content_);
                   completion(status, answer);
                 }
                 engineEnded();
               });
}

QProcess* BackupModel::startLongAction(const QStringList& arguments, LongActionEnd ended,
                                       QString* launchError) {
  engineStarted();
  QProcess* child = ::startLongAction(
      engineCommand(engineArguments(resource_, state_, arguments)), this,
      [this, ended = std::move(ended)](int status, qint64 pid) {
        ended(status, pid);
        engineEnded();
      },
      launchError);
  if (!child) engineEnded();
  return child;
}

void BackupModel::engineStarted() {
  ++engineInFlight_;
  emit engineInFlightChanged();
}

void BackupModel::engineEnded() {
  --engineInFlight_;
  emit engineInFlightChanged();
}
