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
// QML: this header is the C++ API. The views see the one instance, owned by
// C++ until the process ends, as the singleton `BackupModel` of the module
// Halvorn.Model, which gives its values their QML forms (qml/model_face.h).
//
// Files: each published value is one Published member (published.h) with
// its signal and its part in the content. The start-up lives in
// backup_model.cpp, each group of members in its own model_<group>.cpp.
#pragma once

#include "damage_seen.h"
#include "derived_content.h"
#include "drive_libraries.h"
#include "drive_row.h"
#include "ejection_flow.h"
#include "engine_actions.h"
#include "engine_runner.h"
#include "event_log_tail.h"
#include "history_reader.h"
#include "log_event.h"
#include "manifest_item.h"
#include "other_drives_points.h"
#include "platform/app_platform.h"
#include "point_rows.h"
#include "points_query.h"
#include "published.h"
#include "run_clock.h"
#include "run_follower.h"
#include "run_progress.h"
#include "run_status.h"
#include "source_row.h"
#include "trust_markers.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class BackupModel : public QObject {
  Q_OBJECT

 public:
  // How much of the start-up the constructor runs: all of it, or only what
  // the first view shows (state and resources folders, first-start check,
  // one refresh), leaving the rest to startWatching().
  enum class StartUp { whole, stateOnly };

  // Runs the start-up: state and resources folders, first-start check, one
  // refresh, then startWatching() unless `startUp` is stateOnly. The
  // platform's folders and services are used for the whole life of the model.
  explicit BackupModel(AppPlatform platform, StartUp startUp = StartUp::whole,
                       QObject* parent = nullptr);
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
  Value<std::optional<RunKind>> currentAction{this, content_, &BackupModel::currentActionChanged};

  // The message texts that the views clear (set to none) when a sheet opens.
  void setDriveMessage(const std::optional<QString>& text) { driveMessage.set(text); }
  void setDriveError(const std::optional<QString>& text) { driveError.set(text); }
  void setSourceMessage(const std::optional<QString>& text) { sourceMessage.set(text); }
  void setSourceError(const std::optional<QString>& text) { sourceError.set(text); }
  void setRestoreMessage(const std::optional<QString>& text) { restoreMessage.set(text); }
  void setRestoreError(const std::optional<QString>& text) { restoreError.set(text); }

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
  bool hasDeveloperTools() const;

  // --- Derived --------------------------------------------------------------
  // Launching, ejecting, or `run` says "running".
  bool isRunning() const;
  // `run.order` when present and not empty, else the sorted component keys.
  QStringList componentNames() const;
  // "m:ss" from `run.started` to its finish; empty without run. While `run`
  // says "running", the time RunClock counts (run_clock.h), empty until then.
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
  void refresh();
  // Opens the state folder's "logs" in the file manager. Returns, when no
  // file manager opened it, the sentence that says where the folder is, so
  // the user can copy the path; otherwise nothing.
  std::optional<QString> showLogs();
  // Asks the engine for the drive list and publishes it when it differs.
  void refreshDrives();
  // Asks the engine for the source list and publishes it when it differs.
  void refreshSources();

  // The number of engine actions, short and long, that this model started and
  // whose end it has not handled yet (engine_actions.h).
  int engineInFlight() const { return engine_.inFlight(); }

  // --- Long runs, run end and cancel (model_runs.cpp) ------------------------
  // Start a backup or a restore test unless something runs. A connected
  // trusted drive without a recorded trust marker is marked first, and the
  // run starts once that succeeds. The child's end is handled on the main
  // thread: refresh, messages, the decision lines of "ejection-decision.log",
  // then a restore test chained after a backup that published a new point
  // (when "testAfterBackup" is on), or the automatic-ejection decision.
  void startBackup() { start(RunKind::backup, false); }
  void startRestoreTest() { start(RunKind::test, false); }
  // Asks the running backup or restore test to stop: writes the empty file
  // "cancel-<runID>" into the state folder. Never signals the engine.
  void cancel();
  // The progress of `run` while it says "running"; recomputed on every read.
  std::optional<RunProgress> progress() const;

  // --- Ejection and the decision log (model_eject.cpp) ----------------------
  // Ejects the backup drive through the engine; the outcome lands in
  // `ejectMessage` or `error`, and in the decision log. With `uuid`, ejects
  // that trusted drive ("eject --uuid", needed while two are connected) and
  // waits for that drive, not any trusted drive, to go away.
  void ejectUSB(const QString& uuid = QString());
  // The drive the running ejection is for: the one named, else the only
  // trusted drive connected; none while no ejection runs or when it is not
  // known which drive the engine will eject.
  std::optional<DriveRow> ejectingDrive() const;
  // The drive the work going on uses: the drive being ejected during an
  // ejection, else, while a run runs, the connected drive.
  std::optional<DriveRow> driveInUse() const;
  // The engine's reason of the newest failed ejection (EjectionFlow::lastFailure).
  std::optional<QString> lastEjectFailure() const;

  // --- Drives and trust markers (model_drives.cpp) --------------------------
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
  void ensureMarked(const QString& uuid, TrustMarkers::Completion completion);
  // Trusts `drive` as `name` with `role`; with `copyFrom`, first copies that
  // drive's backup library onto it and trusts it only when the copy passed.
  void addDrive(const DriveRow& drive, const QString& name, const QString& role,
                const std::optional<DriveRow>& copyFrom = std::nullopt);
  void removeDrive(const DriveRow& drive);
  void setRole(const DriveRow& drive, const QString& role);

  // --- Sources (model_sources.cpp) -------------------------------------------
  // Source changes: each is refused with "Wait for the current backup to
  // finish." while another change is in flight or `isRunning`; otherwise one
  // engine action, its outcome in `sourceMessage` or `sourceError`, then the
  // source list is asked for again.
  void addSource(const QString& name, const QString& type, const QString& path);
  void setSource(const SourceRow& row, bool enabled);
  void removeSource(const SourceRow& row);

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
  void refreshPoints();
  // The points of the other trusted drives connected (other_drives_points.h):
  // the views show only `connectedDrive`'s, and say the others hold points.
  const QMap<QString, PointsInfo>& otherDrivesPoints() const { return otherPoints_.byDrive(); }
  // The libraries of the trusted drives connected, `connectedDrive` the one
  // shown, as the drive list shows them now.
  DriveLibraries libraries() const;
  // The history record of the run that made the point `pointID`.
  std::optional<RunStatus> runForPoint(const QString& pointID) const;
  // The outcome of the newest restore test that ran while this point was
  // the newest one (damage_seen.h): passed, damaged, or none; copyDiffered
  // while a copy this app restored from it is the damage seen (damageSeen:
  // until a test passes or a new point is published).
  TestVerdict pointVerdict(const PointRow& point) const;
  // The engine's prune plan for keeping the newest `keep` points; the
  // completion gets the whole answer, or the failure text. Sets nothing.
  void planPrune(int keep, PlanCompletion completion);
  // Removes the points of the confirmed plan (`token`), refused while
  // `isRunning`; the completion gets the failure text or nothing, even when
  // the model is gone by then; the points are then asked for again. When the
  // drive was disconnected part way, the text says so, how many points were
  // removed, and that the rest is finished by the next clean-up or backup.
  void prune(int keep, const QString& token, PruneCompletion completion);

  // --- In-app restore (model_restore.cpp) -----------------------------------
  // Where an item named `name` is restored by default, on the Desktop (else
  // in the home folder) at the current minute (restore_folder.h).
  QString defaultRestoreFolder(const QString& name) const;
  // Copies `source`, the manifest item `item` on the connected drive or an
  // entry inside that folder item, into the new folder `into` on the restore
  // thread (Restorer::restore), and checks the copy against what the item's
  // manifest records; ignored while a restore runs, refused while
  // `isRunning`. The outcome lands in `restoreMessage` or `restoreError` on
  // the main thread, and a restored folder is revealed in the file manager;
  // an outcome that arrives after the model is gone is dropped.
  void restore(const QString& source, const QString& into, const ManifestItem& item,
               bool unpackGit);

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
  // The content differs from what was last announced (the top of this file).
  void contentChanged();

 private:
  using ContentBatch = PublishedContent::Batch;
  DerivedContent derivedContent() const;
  PublishedContent::Derived<DerivedContent> derived_{content_, [this] { return derivedContent(); }};

  // The steps of each group, described where they are defined.
  void refreshRunRecord();
  void seeRunningRun();
  void refreshHistory();
  void refreshEventLog();
  void refreshUSB();
  void handleMount(const QString& mountPath);
  void startForMountedVolumes();
  void engineJSON(const QStringList& arguments, EngineCompletion completion);
  // Starts a run of `kind`; a `chained` test (after a backup) skips marking.
  void start(RunKind kind, bool chained);
  void launch(RunKind kind, bool chained);
  void runEnded(RunKind kind, bool chained, int exit, qint64 pid, const QString& errorLine);
  void runRecordEnded(const RunStatus& record);
  bool isTest(const RunStatus& record) const;
  bool ejectedDriveMounted() const;
  void ejectionStep(EjectionFlow::Step step);
  void logEjection(const QString& message);
  void adoptTrustMarkers();
  void driveAction(const QStringList& arguments, const QString& working, const QString& done);
  void sourceAction(const QStringList& arguments, const QString& done);
  OtherDrivesPoints::Drives otherDrives();
  void restoreEnded(const QString& into, qint64 files, const std::optional<QString>& failure,
                    const std::optional<QString>& damage, const QString& pointID);

  AppPlatform platform_;
  QString state_;
  QString resource_;
  bool startedEmpty_ = false;
  bool watching_ = false;  // startWatching() has run
  EngineActions engine_{this, [this] { emit engineInFlightChanged(); }};
  ContentValue<bool> drivesKnown_{content_};
  ContentValue<bool> sourcesKnown_{content_};
  RunFollower runFollower_;
  RunClock runClock_;
  EjectionFlow ejection_;
  TrustMarkers trustMarkers_;
  PointsQuery pointsQuery_;
  OtherDrivesPoints otherPoints_{content_, otherDrives()};
  // The last restore of an item of the current point whose copy differed.
  ContentValue<std::optional<RestoreSighting>> restoreSighting_{content_};
  HistoryReader historyReader_;
  EventLogTail eventLogTail_;
};
