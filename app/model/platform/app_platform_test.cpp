/*
 * Checks the default state folder under several values of XDG_DATA_HOME, then builds both
 * platforms and checks their services, arguments and version.
 */
#include "platform/app_platform.h"

#include <QTest>

class AppPlatformTest : public QObject {
  Q_OBJECT

 private slots:
  // The state folder the engine also takes by default.
  void theDefaultStateFolderIsTheUsersDataFolder() {
    // Saved before the changes below, because the environment is shared by the whole process and
    // the next test reads it too.
    const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/ann");
    const QList<QPair<QByteArray, QString>> cases{
        {"", "/home/ann/.local/share/Halvorn Backup"},
        {"/data/ann", "/data/ann/Halvorn Backup"},
        {"relative/share", "/home/ann/.local/share/Halvorn Backup"}};
    for (const auto& [variable, expected] : cases) {
      qputenv("XDG_DATA_HOME", variable);
      QCOMPARE(defaultStateFolder(), expected);
    }
    qputenv("HOME", home);
    // A null array means the variable was not set at all, unlike one set to an empty text, so it
    // is removed again instead of being put back empty.
    if (data.isNull()) {
      qunsetenv("XDG_DATA_HOME");
    } else {
      qputenv("XDG_DATA_HOME", data);
    }
  }

  void everyServiceIsThere() {
    for (auto make : {systemPlatform, simulatedPlatform}) {
      const AppPlatform platform = make({"halvorn-backup", "--state", "/tmp/x"});
      QCOMPARE(platform.arguments, (QStringList{"halvorn-backup", "--state", "/tmp/x"}));
      QVERIFY(platform.defaults && platform.volumes && platform.processes && platform.clock &&
              platform.workspace && platform.log);
      QCOMPARE(platform.defaultStateFolder, defaultStateFolder());
      QVERIFY(platform.shortVersion && !platform.shortVersion->isEmpty());
    }
  }
};

QTEST_GUILESS_MAIN(AppPlatformTest)
#include "app_platform_test.moc"
