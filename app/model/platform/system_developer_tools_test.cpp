// Git counts as installed only when an executable regular file named "git"
// lies in a folder of the PATH.
#include "platform/system_developer_tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class SystemDeveloperToolsTest : public QObject {
  Q_OBJECT

 private slots:
  void gitOnThePath() {
    QTemporaryDir root;
    const QString empty = root.filePath("empty");
    const QString plain = root.filePath("plain");
    const QString folder = root.filePath("folder");
    const QString tools = root.filePath("tools");
    for (const QString& path : {empty, plain, folder + "/git", tools}) QDir().mkpath(path);
    QFile notExecutable(plain + "/git");
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    QFile git(tools + "/git");
    QVERIFY(git.open(QIODevice::WriteOnly));
    git.write("#!/bin/sh\n");
    git.close();
    git.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray saved = qgetenv("PATH");
    const QList<QPair<QString, bool>> cases = {
        {empty, false},               // no git at all
        {plain, false},               // a git that cannot be run
        {folder, false},              // a folder named git
        {empty + ":" + tools, true},  // found in a later folder
        {"", false},                  // no PATH entries
    };
    for (const auto& [path, installed] : cases) {
      qputenv("PATH", path.toUtf8());
      QVERIFY2(SystemDeveloperTools().installed() == installed, qPrintable(path));
    }
    qputenv("PATH", saved);
  }
};

QTEST_GUILESS_MAIN(SystemDeveloperToolsTest)
#include "system_developer_tools_test.moc"
