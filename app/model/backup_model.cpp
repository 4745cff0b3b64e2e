#include "backup_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// The folder after the first "--state" among the launch arguments (the
// program path included), relative to the working folder; none when there is
// no "--state" or it is the last argument.
std::optional<QString> stateArgument(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QStringLiteral("--state"));
  if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
  return QDir::cleanPath(QDir::current().absoluteFilePath(arguments.at(at + 1)));
}

QVariant optionalText(const std::optional<QString>& text) {
  return text ? QVariant(*text) : QVariant();
}

// QML's null and undefined clear a message; anything else is its text.
std::optional<QString> textFromQml(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString();
}

template <typename T>
QVariantList variantList(const QList<T>& list) {
  QVariantList out;
  out.reserve(list.size());
  for (const T& item : list) out.append(QVariant::fromValue(item));
  return out;
}

template <typename T>
QVariant optionalValue(const std::optional<T>& value) {
  return value ? QVariant::fromValue(*value) : QVariant();
}

}  // namespace

BackupModel::BackupModel(AppPlatform platform, QObject* parent)
    : BackupModel(std::move(platform), StartUp::whole, parent) {}

BackupModel::BackupModel(AppPlatform platform, StartUp startUp, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
  now_ = platform_.clock->now();
  state_ = stateArgument(platform_.arguments).value_or(platform_.defaultStateFolder);
  resource_ = platform_.resourcesFolder;
  startedEmpty_ = !QFileInfo::exists(state_ + QStringLiteral("/settings.json")) &&
                  !QFileInfo::exists(resource_ + QStringLiteral("/config.json"));

  announced_ = content();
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
  driveObservers_.append(connect(volumes, &VolumeMonitor::mounted, this,
                                 [this] { refreshDrives(); }, Qt::QueuedConnection));
  driveObservers_.append(connect(volumes, &VolumeMonitor::unmounted, this,
                                 [this] { refreshDrives(); }, Qt::QueuedConnection));

  refreshDrives();
  startForMountedVolumes();
}

BackupModel::BackupModel() : BackupModel(systemPlatform(QCoreApplication::arguments())) {}

// The long run's QProcess is deliberately left alive: it deletes itself when
// its child ends, and destroying it here would kill the engine.
BackupModel::~BackupModel() = default;

QDateTime BackupModel::now() const {
  return QDateTime::fromMSecsSinceEpoch(qint64(now_ * 1000.0));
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
               [this, completion = std::move(completion)](int status, const std::optional<QJsonObject>& answer) {
                 {
                   const ContentBatch batch(*this);
                   completion(status, answer);
                 }
                 engineEnded();
               });
}

QProcess* BackupModel::startLongAction(const QStringList& arguments, LongActionEnd ended, QString* launchError) {
  engineStarted();
  QProcess* child = ::startLongAction(engineCommand(engineArguments(resource_, state_, arguments)), this,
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

// --- Setters ------------------------------------------------------------------

void BackupModel::setDrives(const QList<DriveRow>& rows) { publishIfDifferent(drives_, rows, &BackupModel::drivesChanged); }
void BackupModel::setDriveBusy(bool busy) { publish(driveBusy_, busy, &BackupModel::driveBusyChanged); }
void BackupModel::setDriveMessage(const std::optional<QString>& text) { publish(driveMessage_, text, &BackupModel::driveMessageChanged); }
void BackupModel::setDriveError(const std::optional<QString>& text) { publish(driveError_, text, &BackupModel::driveErrorChanged); }
void BackupModel::setRun(const std::optional<RunStatus>& record) { publish(run_, record, &BackupModel::runChanged); }
void BackupModel::setHistory(const QList<RunStatus>& records) { publish(history_, records, &BackupModel::historyChanged); }
void BackupModel::setActivity(const QString& text) { publish(activity_, text, &BackupModel::activityChanged); }
void BackupModel::setError(const std::optional<QString>& text) { publish(error_, text, &BackupModel::errorChanged); }
void BackupModel::setLaunching(bool launching) { publish(launching_, launching, &BackupModel::launchingChanged); }
void BackupModel::setEjecting(bool ejecting) { publish(ejecting_, ejecting, &BackupModel::ejectingChanged); }
void BackupModel::setUsbConnected(bool connected) { publish(usbConnected_, connected, &BackupModel::usbConnectedChanged); }
void BackupModel::setEjectMessage(const std::optional<QString>& text) { publish(ejectMessage_, text, &BackupModel::ejectMessageChanged); }
void BackupModel::setNow(double seconds) { publish(now_, seconds, &BackupModel::nowChanged); }
void BackupModel::setSources(const QList<SourceRow>& rows) { publishIfDifferent(sources_, rows, &BackupModel::sourcesChanged); }
void BackupModel::setSourceBusy(bool busy) { publish(sourceBusy_, busy, &BackupModel::sourceBusyChanged); }
void BackupModel::setSourceMessage(const std::optional<QString>& text) { publish(sourceMessage_, text, &BackupModel::sourceMessageChanged); }
void BackupModel::setSourceError(const std::optional<QString>& text) { publish(sourceError_, text, &BackupModel::sourceErrorChanged); }
void BackupModel::setPoints(const std::optional<PointsInfo>& info) { publishIfDifferent(points_, info, &BackupModel::pointsChanged); }
void BackupModel::setPointsError(const std::optional<QString>& text) { publish(pointsError_, text, &BackupModel::pointsErrorChanged); }
void BackupModel::setPointsLoading(bool loading) { publish(pointsLoading_, loading, &BackupModel::pointsLoadingChanged); }
void BackupModel::setEvents(const QList<LogEvent>& events) { publishIfDifferent(events_, events, &BackupModel::eventsChanged); }
void BackupModel::setRestoreBusy(bool busy) { publish(restoreBusy_, busy, &BackupModel::restoreBusyChanged); }
void BackupModel::setRestoreMessage(const std::optional<QString>& text) { publish(restoreMessage_, text, &BackupModel::restoreMessageChanged); }
void BackupModel::setRestoreError(const std::optional<QString>& text) { publish(restoreError_, text, &BackupModel::restoreErrorChanged); }
void BackupModel::setCurrentAction(const std::optional<QString>& action) { publish(currentAction_, action, &BackupModel::currentActionChanged); }

// --- QML forms ------------------------------------------------------------------

QVariantList BackupModel::drivesValue() const { return variantList(drives_); }
QVariant BackupModel::driveMessageValue() const { return optionalText(driveMessage_); }
QVariant BackupModel::driveErrorValue() const { return optionalText(driveError_); }
void BackupModel::setDriveMessageValue(const QVariant& text) { setDriveMessage(textFromQml(text)); }
void BackupModel::setDriveErrorValue(const QVariant& text) { setDriveError(textFromQml(text)); }
QVariant BackupModel::runValue() const { return optionalValue(run_); }
QVariantList BackupModel::historyValue() const { return variantList(history_); }
QVariant BackupModel::errorValue() const { return optionalText(error_); }
QVariant BackupModel::ejectMessageValue() const { return optionalText(ejectMessage_); }
QVariantList BackupModel::sourcesValue() const { return variantList(sources_); }
QVariant BackupModel::sourceMessageValue() const { return optionalText(sourceMessage_); }
QVariant BackupModel::sourceErrorValue() const { return optionalText(sourceError_); }
void BackupModel::setSourceMessageValue(const QVariant& text) { setSourceMessage(textFromQml(text)); }
void BackupModel::setSourceErrorValue(const QVariant& text) { setSourceError(textFromQml(text)); }
QVariant BackupModel::pointsValue() const { return optionalValue(points_); }
QVariant BackupModel::pointsErrorValue() const { return optionalText(pointsError_); }
QVariantList BackupModel::eventsValue() const { return variantList(events_); }
QVariant BackupModel::restoreMessageValue() const { return optionalText(restoreMessage_); }
QVariant BackupModel::restoreErrorValue() const { return optionalText(restoreError_); }
void BackupModel::setRestoreMessageValue(const QVariant& text) { setRestoreMessage(textFromQml(text)); }
void BackupModel::setRestoreErrorValue(const QVariant& text) { setRestoreError(textFromQml(text)); }
QVariant BackupModel::currentActionValue() const { return optionalText(currentAction_); }
QVariant BackupModel::connectedDriveValue() const { return optionalValue(connectedDrive()); }
QVariantList BackupModel::trustedDrivesValue() const { return variantList(trustedDrives()); }
QVariantList BackupModel::connectedTrustedDrivesValue() const { return variantList(connectedTrustedDrives()); }
QVariant BackupModel::lastBackupRunValue() const { return optionalValue(lastBackupRun()); }
QVariant BackupModel::lastTestRunValue() const { return optionalValue(lastTestRun()); }
QVariant BackupModel::problemRunValue() const { return optionalValue(problemRun()); }
QVariant BackupModel::daysSinceTestValue() const { return optionalValue(daysSinceTest()); }
QVariant BackupModel::progressValue() const { return optionalValue(progress()); }
