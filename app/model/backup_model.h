// BackupModel: the app's one model object. All state the views share lives
// here and changes on the main thread only. It re-reads the engine's files in
// the state folder every second, starts the engine for every operation, and
// reports outcomes through its published properties.
//
// Publishing: every assignment of a published property emits its NOTIFY
// signal, even when the value is equal, except the lists that come from engine
// answers and the event log (`drives`, `sources`, `points`, `events`), which
// change only when the new value differs. Beside them the model announces its
// content as a whole (`contentChanged`, also the NOTIFY signal of the derived
// members, which are computed on every read): once at the end of a refresh or
// of an engine action's outcome, and only when what it publishes differs. The
// clock alone is not content: a refresh that found nothing new announces
// nothing, while the texts worked out from the clock ("today at 10:15", a
// running backup's elapsed time) change the content when they change. A
// change of a user default is always announced.
//
// QML: the module Halvorn.Model (qml/) hands the one instance to the views as
// the singleton `BackupModel`; the model stays owned by C++ and lives until
// the process ends. Records reach QML as gadget values: lists of records as
// typed lists (the records are value types of that module), optional values
// inside QVariants, undefined when absent.
//
// Files: this header declares the whole class; each published value is one
// Published member (published.h), which carries its signal and its part in
// the content's announcement. Start-up, refresh and derived members live in
// backup_model.cpp, model_refresh.cpp and model_derived.cpp; each group of
// actions adds its own model_<group>.cpp.
#pragma once

#include "damage_seen.h"
#include "drive_row.h"
#include "ejection_flow.h"
#include "engine_runner.h"
#include "event_log_tail.h"
#include "history_reader.h"
#include "log_event.h"
#include "manifest_item.h"
#include "platform/app_platform.h"
#include "point_rows.h"
#include "points_query.h"
#include "published.h"
#include "run_follower.h"
#include "run_progress.h"
#include "run_status.h"
#include "source_row.h"
#include "trust_markers.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class BackupModel : public QObject {
  Q_OBJECT

  // Published, in declaration order. Each READ names the published member of
  // the same name (below), or, for an optional value, its QML form.
  Q_PROPERTY(QList<DriveRow> drives READ drives NOTIFY drivesChanged)
  Q_PROPERTY(bool driveBusy READ driveBusy NOTIFY driveBusyChanged)
  Q_PROPERTY(QVariant driveMessage READ driveMessageValue WRITE setDriveMessageValue NOTIFY
                 driveMessageChanged)
  Q_PROPERTY(
      QVariant driveError READ driveErrorValue WRITE setDriveErrorValue NOTIFY driveErrorChanged)
  Q_PROPERTY(QVariant run READ runValue NOTIFY runChanged)
  Q_PROPERTY(QList<RunStatus> history READ history NOTIFY historyChanged)
  Q_PROPERTY(QString activity READ activity NOTIFY activityChanged)
  Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
  Q_PROPERTY(bool launching READ launching NOTIFY launchingChanged)
  Q_PROPERTY(bool ejecting READ ejecting NOTIFY ejectingChanged)
  Q_PROPERTY(bool usbConnected READ usbConnected NOTIFY usbConnectedChanged)
  Q_PROPERTY(QVariant ejectMessage READ ejectMessageValue NOTIFY ejectMessageChanged)
  Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
  Q_PROPERTY(QList<SourceRow> sources READ sources NOTIFY sourcesChanged)
  Q_PROPERTY(bool sourceBusy READ sourceBusy NOTIFY sourceBusyChanged)
  Q_PROPERTY(QVariant sourceMessage READ sourceMessageValue WRITE setSourceMessageValue NOTIFY
                 sourceMessageChanged)
  Q_PROPERTY(QVariant sourceError READ sourceErrorValue WRITE setSourceErrorValue NOTIFY
                 sourceErrorChanged)
  Q_PROPERTY(QVariant points READ pointsValue NOTIFY pointsChanged)
  Q_PROPERTY(QVariant pointsError READ pointsErrorValue NOTIFY pointsErrorChanged)
  Q_PROPERTY(bool pointsLoading READ pointsLoading NOTIFY pointsLoadingChanged)
  Q_PROPERTY(QList<LogEvent> events READ events NOTIFY eventsChanged)
  Q_PROPERTY(bool restoreBusy READ restoreBusy NOTIFY restoreBusyChanged)
  Q_PROPERTY(QVariant restoreMessage READ restoreMessageValue WRITE setRestoreMessageValue NOTIFY
                 restoreMessageChanged)
  Q_PROPERTY(QVariant restoreError READ restoreErrorValue WRITE setRestoreErrorValue NOTIFY
                 restoreErrorChanged)
  Q_PROPERTY(QVariant currentAction READ currentActionValue NOTIFY currentActionChanged)

  // Fixed at start-up.
  Q_PROPERTY(bool startedEmpty READ startedEmpty CONSTANT)
  Q_PROPERTY(QString versionText READ versionText CONSTANT)

  // Engine actions started here that have not ended yet (engineInFlight()).
  Q_PROPERTY(int engineInFlight READ engineInFlight NOTIFY engineInFlightChanged)

  // Derived, computed on every read.
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY contentChanged)
  Q_PROPERTY(QStringList componentNames READ componentNames NOTIFY contentChanged)
  Q_PROPERTY(QString elapsed READ elapsed NOTIFY contentChanged)
  Q_PROPERTY(QVariant connectedDrive READ connectedDriveValue NOTIFY contentChanged)
  Q_PROPERTY(QList<DriveRow> trustedDrives READ trustedDrives NOTIFY contentChanged)
  Q_PROPERTY(QVariant lastBackupRun READ lastBackupRunValue NOTIFY contentChanged)
  Q_PROPERTY(QVariant lastTestRun READ lastTestRunValue NOTIFY contentChanged)
  Q_PROPERTY(QVariant problemRun READ problemRunValue NOTIFY contentChanged)
  Q_PROPERTY(QVariant daysSinceTest READ daysSinceTestValue NOTIFY contentChanged)
  Q_PROPERTY(bool finishing READ finishing NOTIFY contentChanged)
  Q_PROPERTY(
      QList<DriveRow> connectedTrustedDrives READ connectedTrustedDrives NOTIFY contentChanged)
  // The live progress of a running backup or restore test (a RunProgress), or
  // undefined.
  Q_PROPERTY(QVariant progress READ progressValue NOTIFY contentChanged)

 public:
  // How much of the start-up the constructor runs: all of it, or only what
  // the first view shows (state and resources folders, first-start check,
  // one refresh), leaving the rest to startWatching().
  enum class StartUp { whole, stateOnly };

  // Runs the start-up: state and resources folders, first-start check, one
  // refresh, then startWatching() unless `startUp` is stateOnly. The
  // platform's folders and services are used for the whole life of the model.
  explicit BackupModel(AppPlatform platform, QObject* parent = nullptr);
  BackupModel(AppPlatform platform, StartUp startUp, QObject* parent = nullptr);
  // The same on the host system's platform and the process's arguments.
  BackupModel();
  ~BackupModel() override;

  // The rest of the start-up: the one-second timer, the volume observers,
  // the first drive query and the automatic backup at launch. The first call
  // runs it; later calls do nothing.
  void startWatching();

 private:
  // What the model publishes, as one content (the top of this file). Declared
  // before the published members, which join it.
  PublishedContent content_{[this] { emit contentChanged(); }};
  template <typename T, Announce announce = Announce::always>
  using Value = Published<BackupModel, T, announce>;

 public:
  // --- Published state -----------------------------------------------------
  // Each is read as `name()`, and assigned by the model alone.
  Value<QList<DriveRow>, Announce::onChange> drives{this, content_, &BackupModel::drivesChanged};
  Value<bool> driveBusy{this, content_, &BackupModel::driveBusyChanged};
  Value<std::optional<QString>> driveMessage{this, content_, &BackupModel::driveMessageChanged};
  Value<std::optional<QString>> driveError{this, content_, &BackupModel::driveErrorChanged};
  Value<std::optional<RunStatus>> run{this, content_, &BackupModel::runChanged};
  Value<QList<RunStatus>> history{this, content_, &BackupModel::historyChanged};
  Value<QString> activity{this, content_, &BackupModel::activityChanged};
  Value<std::optional<QString>> error{this, content_, &BackupModel::errorChanged};
  Value<bool> launching{this, content_, &BackupModel::launchingChanged};
  Value<bool> ejecting{this, content_, &BackupModel::ejectingChanged};
  Value<bool> usbConnected{this, content_, &BackupModel::usbConnectedChanged};
  Value<std::optional<QString>> ejectMessage{this, content_, &BackupModel::ejectMessageChanged};
  // The time of the last refresh (seconds since 1970), and as a QDateTime.
  Value<double, Announce::clock> nowSeconds{this, content_, &BackupModel::nowChanged};
  QDateTime now() const;
  Value<QList<SourceRow>, Announce::onChange> sources{this, content_, &BackupModel::sourcesChanged};
  Value<bool> sourceBusy{this, content_, &BackupModel::sourceBusyChanged};
  Value<std::optional<QString>> sourceMessage{this, content_, &BackupModel::sourceMessageChanged};
  Value<std::optional<QString>> sourceError{this, content_, &BackupModel::sourceErrorChanged};
  Value<std::optional<PointsInfo>, Announce::onChange> points{this, content_,
                                                              &BackupModel::pointsChanged};
  Value<std::optional<QString>> pointsError{this, content_, &BackupModel::pointsErrorChanged};
  Value<bool> pointsLoading{this, content_, &BackupModel::pointsLoadingChanged};
  Value<QList<LogEvent>, Announce::onChange> events{this, content_, &BackupModel::eventsChanged};
  Value<bool> restoreBusy{this, content_, &BackupModel::restoreBusyChanged};
  Value<std::optional<QString>> restoreMessage{this, content_, &BackupModel::restoreMessageChanged};
  Value<std::optional<QString>> restoreError{this, content_, &BackupModel::restoreErrorChanged};
  // The kind of the last backup or restore test launched.
  Value<std::optional<RunKind>> currentAction{this, content_, &BackupModel::currentActionChanged};

  // The message texts that the views clear (set to none) when a sheet opens,
  // from C++ and from QML (null or undefined for none).
  void setDriveMessage(const std::optional<QString>& text) { driveMessage.set(text); }
  void setRestoreMessage(const std::optional<QString>& text) { restoreMessage.set(text); }
  void setRestoreError(const std::optional<QString>& text) { restoreError.set(text); }
  void setDriveMessageValue(const QVariant& text) { driveMessage.set(textFromQml(text)); }
  void setDriveErrorValue(const QVariant& text) { driveError.set(textFromQml(text)); }
  void setSourceMessageValue(const QVariant& text) { sourceMessage.set(textFromQml(text)); }
  void setSourceErrorValue(const QVariant& text) { sourceError.set(textFromQml(text)); }
  void setRestoreMessageValue(const QVariant& text) { restoreMessage.set(textFromQml(text)); }
  void setRestoreErrorValue(const QVariant& text) { restoreError.set(textFromQml(text)); }

  // The QML forms of the optional values: undefined when absent.
  QVariant driveMessageValue() const { return qmlValue(driveMessage()); }
  QVariant driveErrorValue() const { return qmlValue(driveError()); }
  QVariant runValue() const { return qmlValue(run()); }
  QVariant errorValue() const { return qmlValue(error()); }
  QVariant ejectMessageValue() const { return qmlValue(ejectMessage()); }
  QVariant sourceMessageValue() const { return qmlValue(sourceMessage()); }
  QVariant sourceErrorValue() const { return qmlValue(sourceError()); }
  QVariant pointsValue() const { return qmlValue(points()); }
  QVariant pointsErrorValue() const { return qmlValue(pointsError()); }
  QVariant restoreMessageValue() const { return qmlValue(restoreMessage()); }
  QVariant restoreErrorValue() const { return qmlValue(restoreError()); }
  QVariant currentActionValue() const { return qmlValue(currentAction()); }
  QVariant connectedDriveValue() const { return qmlValue(connectedDrive()); }
  QVariant lastBackupRunValue() const { return qmlValue(lastBackupRun()); }
  QVariant lastTestRunValue() const { return qmlValue(lastTestRun()); }
  QVariant problemRunValue() const { return qmlValue(problemRun()); }
  QVariant daysSinceTestValue() const { return qmlValue(daysSinceTest()); }
  QVariant progressValue() const { return qmlValue(progress()); }

  // --- Fixed at start-up ----------------------------------------------------
  // The state folder shared with the engine, and the resources folder.
  const QString& state() const { return state_; }
  // The platform's login service, which opens the app at login on this
  // state folder.
  LoginService& loginService() const { return *platform_.login; }
  const QString& resource() const { return resource_; }
  // At launch, neither "settings.json" in the state folder nor "config.json"
  // in the resources folder existed.
  bool startedEmpty() const { return startedEmpty_; }
  // "Version <short> (build <build>)"; "?" for a short version the app
  // lacks, and no build part without a build number.
  QString versionText() const;
  // The user defaults that the views read and bind: the platform's store.
  UserDefaults& defaults() const { return *platform_.defaults; }
  // Whether the developer tools (and so Git) are installed, asked of the
  // platform afresh at every call; false on a platform without the probe.
  bool hasDeveloperTools() const {
    return platform_.developerTools && platform_.developerTools->installed();
  }

  // --- Derived --------------------------------------------------------------
  // Launching, ejecting, or `run` says "running".
  bool isRunning() const;
  // `run.order` when present and not empty, else the sorted component keys.
  QStringList componentNames() const;
  // "m:ss" from `run.started` to its finish; empty without run. While `run`
  // says "running", the time is counted on the monotonic clock from the
  // refresh that first saw it running with its start not ahead of `now` (so
  // a step of the wall clock during the run changes nothing), and is empty
  // until then.
  QString elapsed() const;
  // The first trusted, connected and eligible drive.
  std::optional<DriveRow> connectedDrive() const;
  QList<DriveRow> trustedDrives() const;
  // The newest history record that is "completed" or "unchanged".
  std::optional<RunStatus> lastBackupRun() const;
  // The newest history record that is "verified".
  std::optional<RunStatus> lastTestRun() const;
  // `run` when it failed, was partial, lost its drive or was interrupted.
  std::optional<RunStatus> problemRun() const;
  // Whole calendar days from the last passed test to `now`.
  std::optional<int> daysSinceTest() const;
  // The backup or restore test this app started has written its final
  // record, but its engine has not exited yet (it still tidies up). For the
  // user the run is over: its outcome is shown and it can no longer be
  // cancelled, while `isRunning` still keeps other work from starting.
  bool finishing() const;
  // `run` is a restore test's record (the record itself does not say which
  // action wrote it): one this app launched as a test, or one started
  // elsewhere whose events show it verifying a component (runKind).
  bool runIsTest() const;
  // The trusted drives the drive list shows as connected, in list order.
  QList<DriveRow> connectedTrustedDrives() const;
  // Damage known in the current recovery point, found by a restore test or
  // by a restore this app made (damage_seen.h); it keeps the backups from
  // being called safe.
  std::optional<DamageSeen> damageSeen() const;
  // The engine has answered the drive list at least once: until then
  // `drives` (empty) says nothing about which drives are trusted.
  bool drivesKnown() const { return drivesKnown_(); }
  // The same for the source list: until then `sources` (empty) says nothing.
  bool sourcesKnown() const { return sourcesKnown_(); }

  // --- Operations -------------------------------------------------------------
  // Re-reads "status.json", "history" and the current run's event log. Cheap
  // when nothing changed: a history file is decoded again only when its
  // identity, size or modification time changed.
  Q_INVOKABLE void refresh();
  // A volume was mounted at `mountPath`: starts a backup when automatic
  // backups are on, nothing runs and the volume is a trusted drive.
  void handleMount(const QString& mountPath);
  // Opens the state folder's "logs" in the file manager. Returns, when no
  // file manager opened it, the sentence that says where the folder is, so
  // the user can copy the path; otherwise undefined.
  Q_INVOKABLE QVariant showLogs();
  // Asks the engine for the drive list and publishes it when it differs.
  Q_INVOKABLE void refreshDrives();
  // Asks the engine for the source list and publishes it when it differs.
  Q_INVOKABLE void refreshSources();

  // The engine program and argument vector for these arguments.
  EngineCommand engineCommand(const QStringList& arguments) const;
  // Runs a short engine action with "--config" and "--state" appended; the
  // completion runs once on the main thread, not at all once the model is gone.
  void engineJSON(const QStringList& arguments, EngineCompletion completion);
  // The number of engine actions, short and long, that this model started and
  // whose end it has not handled yet. An action stops counting only after its
  // completion (or its end's handling) has run, so an action that a completion
  // starts is counted before the one that started it ends: the count reaches
  // zero only when no answer is outstanding. An action that never ends keeps
  // counting.
  int engineInFlight() const { return engineInFlight_; }

  // --- Long runs, run end and cancel (model_runs.cpp) ------------------------
  // Start a backup or a restore test unless something runs. A connected
  // trusted drive without a recorded trust marker is marked first, and the
  // run starts once that succeeds. The child's end is handled on the main
  // thread: refresh, messages, the decision lines of "ejection-decision.log",
  // then a restore test chained after a backup that published a new point
  // (when "testAfterBackup" is on), or the automatic-ejection decision.
  Q_INVOKABLE void startBackup() { start(RunKind::backup, false); }
  Q_INVOKABLE void startRestoreTest() { start(RunKind::test, false); }
  // Asks the running backup or restore test to stop: writes the empty file
  // "cancel-<runID>" into the state folder. Never signals the engine.
  Q_INVOKABLE void cancel();
  // The progress of `run` while it says "running"; recomputed on every read.
  std::optional<RunProgress> progress() const;

  // --- Ejection and the decision log (model_eject.cpp) ----------------------
  // Sets `usbConnected`: a mounted volume is a trusted drive. A trusted drive
  // mounted while no ejection runs hides the last ejection's success text.
  void refreshUSB();
  // Ejects the backup drive through the engine; the outcome lands in
  // `ejectMessage` or `error`, and in the decision log. With `uuid`, ejects
  // that trusted drive ("eject --uuid", needed while two are connected) and
  // waits for that drive, not any trusted drive, to go away.
  Q_INVOKABLE void ejectUSB(const QString& uuid = QString());
  // The drive the running ejection is for: the one named, else the only
  // trusted drive connected; none while no ejection runs or when it is not
  // known which drive the engine will eject.
  std::optional<DriveRow> ejectingDrive() const;
  // The drive the work going on uses: the drive being ejected during an
  // ejection, else, while a run runs, the connected drive.
  std::optional<DriveRow> driveInUse() const;
  // The reason of the newest failed ejection attempt in the engine's
  // "ejection.log" (its last 40 lines), unless a newer attempt reported none.
  std::optional<QString> lastEjectFailure() const;

  // --- Drives and trust markers (model_drives.cpp) --------------------------
  using MarkCompletion = TrustMarkers::Completion;
  // Upper-cased UUIDs of the drives "settings.json" trusts (or, while it does
  // not exist, the preset "config.json").
  QSet<QString> trustedUUIDs() const;
  // Upper-cased UUIDs of the drives "settings.json" records a marker for.
  QSet<QString> markedUUIDs() const;
  // The upper-cased UUID of the first mounted volume that is trusted.
  std::optional<QString> connectedTrustedUUID() const;
  // Makes sure the drive has a recorded trust marker, running "mark" when it
  // has none; one action per drive at a time, every waiter answered in order
  // on the main thread (at once when the marker is already recorded).
  void ensureMarked(const QString& uuid, MarkCompletion completion);
  // Trusts `drive` as `name` with `role`; with `copyFrom`, first copies that
  // drive's backup library onto it and trusts it only when the copy passed.
  void addDrive(const DriveRow& drive, const QString& name, const QString& role,
                const std::optional<DriveRow>& copyFrom = std::nullopt);
  void removeDrive(const DriveRow& drive);
  void setRole(const DriveRow& drive, const QString& role);
  // The same for the views, which hold drive rows as QVariants (copyFrom
  // undefined or null for none).
  Q_INVOKABLE void addDrive(const QVariant& drive, const QString& name, const QString& role,
                            const QVariant& copyFrom = QVariant());
  Q_INVOKABLE void removeDrive(const QVariant& drive);
  Q_INVOKABLE void setRole(const QVariant& drive, const QString& role);

  // --- Sources (model_sources.cpp) -------------------------------------------
  // Source changes: each is refused with "Wait for the current backup to
  // finish." while another change is in flight or `isRunning`; otherwise one
  // engine action, its outcome in `sourceMessage` or `sourceError`, then the
  // source list is asked for again.
  Q_INVOKABLE void addSource(const QString& name, const QString& type, const QString& path);
  Q_INVOKABLE void setSource(const SourceRow& row, bool enabled);
  Q_INVOKABLE void removeSource(const SourceRow& row);
  // --- end of sources ---------------------------------------------------------

  // --- Recovery points and retention (model_points.cpp) ---------------------
  using PlanCompletion = std::function<void(const std::optional<QJsonObject>& plan,
                                            const std::optional<QString>& failure)>;
  // The failure text, or nothing on success; `cutShort`: the drive went
  // away while points were being removed, so the plan is spent.
  using PruneCompletion = std::function<void(const std::optional<QString>& failure, bool cutShort)>;

  // Asks the engine for the connected drive's points (that drive named, so a
  // second connected drive is no obstacle), one query at a time: a request
  // while one runs is run once when it ends. Without a connected
  // drive clears `points` and `pointsError` instead. The other trusted
  // drives connected are asked too (otherDrivesPoints).
  Q_INVOKABLE void refreshPoints();
  // The points of the trusted drives connected beside `connectedDrive`, by
  // UUID, as their last answers gave them: the views show only the connected
  // drive's points, and say that the others hold points too.
  const QMap<QString, PointsInfo>& otherDrivesPoints() const { return otherPoints_(); }
  // The library folder of `drive` (else of `connectedDrive`); nothing
  // without a drive or a mount path.
  std::optional<QString> libraryURL(const std::optional<DriveRow>& drive) const;
  // The items of a point's manifest on the connected drive; none when it
  // cannot be read. Read afresh on every call.
  QList<ManifestItem> manifest(const PointRow& point) const;
  // Where a manifest item is on the connected drive; nothing without a
  // library folder or when its path does not stay inside that folder.
  std::optional<QString> url(const ManifestItem& item) const;
  // The trusted drive connected whose library holds the point `pointID`.
  std::optional<DriveRow> driveHolding(const QString& pointID) const;
  // The history record of the run that made the point `pointID`.
  std::optional<RunStatus> runForPoint(const QString& pointID) const;
  // The outcome of the newest restore test that ran while this point was
  // the newest one (damage_seen.h): passed, damaged, or none; copyDiffered
  // while a copy this app restored from it is the damage seen (damageSeen:
  // until a test passes or a new point is published).
  TestVerdict pointVerdict(const PointRow& point) const;
  // That outcome is a pass.
  Q_INVOKABLE bool tested(const PointRow& point) const;
  // The engine's prune plan for keeping the newest `keep` points; the
  // completion gets the whole answer, or the failure text. Sets nothing.
  void planPrune(int keep, PlanCompletion completion);
  // Removes the points of the confirmed plan (`token`), refused while
  // `isRunning`; the completion gets the failure text or nothing, even when
  // the model is gone by then; the points are then asked for again. When the
  // drive was disconnected part way, the text says so, how many points were
  // removed, and that the rest is finished by the next clean-up or backup.
  void prune(int keep, const QString& token, PruneCompletion completion);

  // QML forms of the members above.
  Q_INVOKABLE QVariantList manifestValue(const PointRow& point) const;
  Q_INVOKABLE QVariant urlValue(const ManifestItem& item) const;
  Q_INVOKABLE QVariant runForPointValue(const QString& pointID) const;
  // --- end of recovery points and retention -----------------------------------

  // --- In-app restore (model_restore.cpp) -----------------------------------
  // Where an item named `name` is restored by default: a new folder in
  // "Restored from Halvorn Backup" on the Desktop (else in the home folder),
  // named by the item and the current minute. Only computes the path.
  Q_INVOKABLE QString defaultRestoreFolder(const QString& name) const;
  // Copies `source`, the manifest item `item` on the connected drive or an
  // entry inside that folder item, into the new folder `into` on the restore
  // thread (Restorer::restore), and checks the copy against what the item's
  // manifest records; ignored while a restore runs, refused while
  // `isRunning`. The outcome lands in `restoreMessage` or `restoreError` on
  // the main thread, and a restored folder is revealed in the file manager;
  // an outcome that arrives after the model is gone is dropped.
  Q_INVOKABLE void restore(const QString& source, const QString& into, const ManifestItem& item,
                           bool unpackGit);
  // --- end of in-app restore --------------------------------------------------

 signals:
  void drivesChanged();
  void driveBusyChanged();
  void driveMessageChanged();
  void driveErrorChanged();
  void runChanged();
  void historyChanged();
  void activityChanged();
  void errorChanged();
  void launchingChanged();
  void ejectingChanged();
  void usbConnectedChanged();
  void ejectMessageChanged();
  void nowChanged();
  void sourcesChanged();
  void sourceBusyChanged();
  void sourceMessageChanged();
  void sourceErrorChanged();
  void pointsChanged();
  void pointsErrorChanged();
  void pointsLoadingChanged();
  void eventsChanged();
  void restoreBusyChanged();
  void restoreMessageChanged();
  void restoreErrorChanged();
  void currentActionChanged();
  void engineInFlightChanged();
  // What the model publishes differs from what it last announced (see the
  // top of this file).
  void contentChanged();

 private:
  using ContentBatch = PublishedContent::Batch;
  // The part of the content worked out at each announcement rather than
  // assigned (model_derived.cpp): of the model's own state, whether the run
  // is finishing and is a restore test; of the clock, the local calendar day,
  // which the time texts name, and a running backup's or test's elapsed time.
  struct DerivedContent {
    bool finishing = false, runIsTest = false;
    QDate today;
    QString runningElapsed;
    bool operator==(const DerivedContent&) const = default;
  };
  DerivedContent derivedContent() const;
  PublishedContent::Derived<DerivedContent> derived_{content_, [this] { return derivedContent(); }};

  // Refresh steps.
  void refreshRunRecord();
  // Notes when the running run was first seen, for elapsed().
  void seeRunningRun();
  void refreshHistory();
  void refreshEventLog();
  // Automatic backup for the volumes mounted at launch.
  void startForMountedVolumes();

  // --- Long runs (model_runs.cpp) ---
  // Starts a run of `kind`; a `chained` restore test (after a backup) skips
  // the marking.
  void start(RunKind kind, bool chained);
  void launch(RunKind kind, bool chained);
  void runEnded(RunKind kind, bool chained, int exit, qint64 pid, const QString& errorLine);
  // The final record of a run followed has been read: shows its outcome
  // once and asks for the drive list again.
  void runRecordEnded(const RunStatus& record);
  // `record` is a restore test's (runIsTest).
  bool isTest(const RunStatus& record) const;

  // --- Ejection (model_eject.cpp) ---
  // The drive an ejection of `uuid` (empty: of the one connected) is for.
  std::optional<DriveRow> ejectedDrive(const QString& uuid) const;
  void ejectEnded(int exit);
  // Looks at the volumes again after a short wait, until the flow decides.
  void waitForEjection();
  // Whether the drive being ejected (any trusted drive when none was named)
  // is still mounted.
  bool ejectedDriveMounted() const;
  void ejectionDecided();
  // Appends a time-stamped line to "ejection-decision.log"; a failure goes to
  // the system log and nowhere else.
  void logEjection(const QString& message);

  // --- Recovery points (model_points.cpp) ---
  // A volume with this UUID is mounted now, by the platform's list.
  bool mounted(const QString& uuid) const;

  // --- Drives (model_drives.cpp) ---
  // Starts marking the first trusted, connected, eligible drive without a
  // marker that is neither pending nor failed before; one per drive list.
  void adoptTrustMarkers();
  void driveAction(const QStringList& arguments, const QString& working, const QString& done);

  // --- Sources (private) ---------------------------------------------------
  // Runs one source change with the success text `done`.
  void sourceAction(const QStringList& arguments, const QString& done);
  // --- end of sources (private) -----------------------------------------------

  // --- In-app restore (private) ---------------------------------------------
  // Publishes a restore's outcome on the main thread; `damage` describes a
  // copy of an item of the current point (`pointID`) that differs from its
  // record.
  void restoreEnded(const QString& into, qint64 files, const std::optional<QString>& failure,
                    const std::optional<QString>& damage, const QString& pointID);
  // The item is one of the current point's (by its path on the drive).
  bool inCurrentPoint(const ManifestItem& item) const;
  // Asks the engine for the points of each other trusted drive connected.
  void refreshOtherPoints();
  ContentValue<QMap<QString, PointsInfo>> otherPoints_{content_};
  // The other drives whose points query runs, and those asked for again
  // while it ran: their answer may be of a moment that has passed (the drive
  // since became the one shown, or went and came back).
  QSet<QString> otherAsked_;
  QSet<QString> otherAskedAgain_;
  // The last restore of an item of the current point whose copy differed.
  ContentValue<std::optional<RestoreSighting>> restoreSighting_{content_};
  // --- end of in-app restore (private) ----------------------------------------

  AppPlatform platform_;

  // The engine has answered the drive list at least once (drivesKnown()).
  ContentValue<bool> drivesKnown_{content_};
  // The engine has answered the source list at least once (sourcesKnown()).
  ContentValue<bool> sourcesKnown_{content_};

  // Starts a long action with "--config" and "--state" appended, counted in
  // engineInFlight until `ended` has run (startLongAction in engine_runner.h).
  QProcess* startLongAction(const QStringList& arguments, LongActionEnd ended,
                            QString* launchError);
  // Counts an engine action in, or out once its end has been handled.
  void engineStarted();
  void engineEnded();
  int engineInFlight_ = 0;

  // The last long run's child. Never owned by the model or anything else that
  // is destroyed at quit: destroying a running QProcess kills its child. It
  // deletes itself once its end has been handed on.
  QPointer<QProcess> process_;
  // The last backup or restore test this app launched, and what follows it.
  RunFollower runFollower_;
  // The drive the last ejection was asked for, and its waits.
  EjectionFlow ejection_;
  // The volume observers, held for the model's life.
  // startWatching() has run.
  bool watching_ = false;
  QMetaObject::Connection mountObserver_;
  QList<QMetaObject::Connection> driveObservers_;
  QString state_;
  QString resource_;
  bool startedEmpty_ = false;
  // The drives waiting for "mark", and those whose background attempt failed.
  TrustMarkers trustMarkers_;

  // The one-at-a-time rule of the points query.
  PointsQuery pointsQuery_;

  // The monotonic clock at the last refresh, and the running run as first
  // seen: its id, the monotonic clock then and how long it had run by then.
  double steadyNow_ = 0;
  struct RunSighting {
    QString runID;
    double steadyAt = 0;
    double secondsAt = 0;
  };
  std::optional<RunSighting> runSighting_;

  // What refresh keeps between runs so unchanged files are not read again.
  HistoryReader historyReader_;
  EventLogTail eventLogTail_;
};
