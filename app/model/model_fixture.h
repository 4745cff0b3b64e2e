// The setting of the model's tests: one temporary folder holds HOME, the XDG
// folders, the state folder, the volumes file of halvorn-engine-sim with one
// encrypted external drive, and the sources. The model runs the simulated
// engine from the simulated app's resources folder, exactly as the app does;
// its platform is made of the stand-ins of testing/test_platform.h.
#pragma once

#include "backup_model.h"
#include "testing/own_disk.h"
#include "testing/stopped_run.h"
#include "testing/test_platform.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <tuple>

struct ModelFixture {
  static inline const QString driveUUID = QStringLiteral("0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01");

  QTemporaryDir root;
  QString home = root.filePath("home");
  QString state = root.filePath("state");
  QString volumesFile = root.filePath("volumes.json");
  QString drive = root.filePath("drives/Backup A");
  QString resources = QStringLiteral(HALVORN_APP_SIM_RESOURCES);
  TestPlatform platform;
  OwnDisk driveDisk;

  // Makes the folders and the volumes file and points this process's
  // environment (and so every engine child's) at them.
  ModelFixture() {
    for (const QString& folder :
         {home, state, drive, home + "/.config", home + "/.local/share", home + "/.cache"})
      QDir().mkpath(folder);
    const QJsonObject volume{{"uuid", driveUUID},   {"name", "Backup A"}, {"mount", drive},
                             {"device", "disk4s1"}, {"internal", false},  {"encrypted", true},
                             {"writable", true}};
    write(volumesFile, QJsonDocument(QJsonObject{{"volumes", QJsonArray{volume}}}).toJson());
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("HALVORN_SIMULATED_VOLUMES", volumesFile.toUtf8());
  }
  // The engines that the test started, itself or through the model, and
  // their background removers have ended before the folder goes: one still
  // running would make its state folder there again or keep it from going.
  ~ModelFixture() {
    StoppedEngines::finish();
    StoppedEngines::awaitNaming(root.path());
  }
  ModelFixture(const ModelFixture&) = delete;
  ModelFixture& operator=(const ModelFixture&) = delete;

  // Puts the drive on a tmpfs of its own, for a test whose outcome depends on
  // the drive's free space; false when the test was skipped, no tmpfs being
  // mountable here.
  bool driveOnItsOwnDisk() { return driveDisk.mount(drive); }

  // A second drive, "Backup B", for the tests that need two.
  static inline const QString secondUUID = QStringLiteral("7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6");
  QString secondDrive = root.filePath("drives/Backup B");
  // Writes the volumes file with drive A, the second drive, or both.
  void mount(bool first, bool second) const {
    QDir().mkpath(secondDrive);
    QJsonArray volumes;
    for (const auto& [on, uuid, name, folder, device] :
         {std::tuple{first, driveUUID, "Backup A", drive, "disk4s1"},
          std::tuple{second, secondUUID, "Backup B", secondDrive, "disk5s1"}})
      if (on)
        volumes.append(QJsonObject{{"uuid", uuid},
                                   {"name", name},
                                   {"mount", folder},
                                   {"device", device},
                                   {"internal", false},
                                   {"encrypted", true},
                                   {"writable", true}});
    write(volumesFile, QJsonDocument(QJsonObject{{"volumes", volumes}}).toJson());
  }

  static void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }

  // The model on this fixture's platform, started with the state folder.
  std::unique_ptr<BackupModel> model(QStringList arguments = {}) {
    if (arguments.isEmpty()) arguments = {"halvorn-backup-sim", "--state", state};
    return std::make_unique<BackupModel>(
        platform.make(arguments, resources, root.filePath("default-state")));
  }

  // One tick of the model's repeating timer, `seconds` later on the clock,
  // waited for until its refresh has run.
  void tick(BackupModel& model, double seconds) {
    platform.clock->time += seconds;
    platform.clock->steady += seconds;
    platform.clock->fire();
    QTRY_COMPARE(model.nowSeconds(), platform.clock->time);
  }

  // The engine CLI's arguments for an action on this state folder.
  QStringList engineArguments(const QStringList& action) const {
    return action + QStringList{"--config", resources + "/config.json", "--state", state};
  }
  // Trusts the fixture's drive under the name "Office", through the engine.
  void trustDrive() const {
    QCOMPARE(engine({"trust", "--uuid", driveUUID, "--name", "Office"}), 0);
  }
  // Adds the folder source `name` for `path`, holding one file, through the
  // engine.
  void addFolderSource(const QString& name, const QString& path) const {
    write(path + "/a.txt", "alpha");
    QCOMPARE(engine({"add-source", "--name", name, "--type", "folder", "--path", path}), 0);
  }
  // Runs an engine action to its end; its exit status.
  int engine(const QStringList& action) const {
    QProcess p;
    p.start(resources + "/halvorn-engine", engineArguments(action));
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 128 + p.exitCode();
  }
};

// A run record document; `extra` keys are added or replace the defaults.
inline QByteArray runRecord(const QString& runID, double started, const QString& status,
                            const QJsonObject& extra = {}) {
  QJsonObject o{{"runID", runID},  {"started", started}, {"status", status},
                {"stage", "Docs"}, {"detail", "d"},      {"components", QJsonObject{}},
                {"pid", 1},        {"canCancel", false}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The kind of run the engine's action `action` ("run" or "audit") is, for
// tables that name runs as the stand-in engine plans them.
inline RunKind runKindOf(const QString& action) {
  return action == QLatin1String("audit") ? RunKind::test : RunKind::backup;
}

// Starts the run the engine's `action` ("run" or "audit") names.
inline void startRun(BackupModel& model, const QString& action) {
  if (runKindOf(action) == RunKind::test)
    model.startRestoreTest();
  else
    model.startBackup();
}
