// The setting of the model's tests: halvorn-engine-sim (from the simulated
// app's resources folder) with one encrypted external drive. One temporary
// folder holds HOME (and so the engine's global lock), the state folder, the
// config file, the volumes file, the drive (a plain folder) and the sources;
// nothing outside it is touched. Git runs without the machine's settings.
// The engine and Git are waited for without a deadline of their own: the
// test's time-out bounds them.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class SimEngine {
 public:
  static inline const QString uuid = "0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01";
  static inline const QString program = HALVORN_APP_SIM_RESOURCES "/halvorn-engine";

  // Makes the drive folder and the volumes file, in which the drive is an
  // unlocked, encrypted, writable external volume.
  SimEngine() {
    QDir().mkpath(home);
    QDir().mkpath(drive);
    const QJsonObject volume{{"uuid", uuid},        {"name", "Backup A"}, {"mount", drive},
                             {"device", "disk4s1"}, {"internal", false},  {"encrypted", true},
                             {"writable", true}};
    write(volumesFile, QJsonDocument(QJsonObject{{"volumes", QJsonArray{volume}}}).toJson());
  }

  QTemporaryDir root;
  QString home = root.filePath("home");
  QString state = root.filePath("state");
  QString config = root.filePath("config.json");
  QString volumesFile = root.filePath("volumes.json");
  QString drive = root.filePath("drives/Backup A");
  QString library = drive + "/Halvorn Backup";

  // The environment every engine (and the Git it runs) gets.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("HALVORN_SIMULATED_VOLUMES", volumesFile);
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_AUTHOR_NAME", "Test Author");
    env.insert("GIT_AUTHOR_EMAIL", "author@example.invalid");
    env.insert("GIT_COMMITTER_NAME", "Test Author");
    env.insert("GIT_COMMITTER_EMAIL", "author@example.invalid");
    return env;
  }

  struct Answer {
    int status = -1;
    QJsonObject json;  // the answer line; empty when there was none
    QString text;      // what the engine wrote, for failure messages
  };

  // Runs one engine action to its end, with the test's state and config.
  Answer engine(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments + QStringList{"--state", state, "--config", config});
    process.waitForFinished(-1);
    const QByteArray out = process.readAllStandardOutput();
    Answer answer{process.exitCode(), {}, QString::fromUtf8(out + process.readAllStandardError())};
    const QList<QByteArray> lines = out.trimmed().split('\n');
    answer.json = QJsonDocument::fromJson(lines.last()).object();
    return answer;
  }
  // Runs an action that must succeed; false (with a test warning) otherwise.
  bool ok(const QStringList& arguments) const {
    const Answer answer = engine(arguments);
    if (answer.status == 0) return true;
    qWarning().noquote() << arguments.join(' ') << "failed:" << answer.text;
    return false;
  }
  bool trust() const { return ok({"trust", "--uuid", uuid, "--name", "Office"}); }
  bool addSource(const QString& name, const QString& type, const QString& path) const {
    return ok({"add-source", "--name", name, "--type", type, "--path", path});
  }
  bool backup() const { return ok({"run"}); }

  // The manifest of the current recovery point.
  QJsonObject current() const {
    return QJsonDocument::fromJson(read(library + "/CURRENT.json")).object();
  }
  // The absolute path on the drive of a component of the current point.
  QString itemPath(const QString& component) const {
    return library + '/' +
           current()["components"].toObject()[component].toObject()["path"].toString();
  }

  static void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
      qFatal("cannot write %s", qPrintable(path));
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Runs Git with the test's environment; true when it succeeded.
  bool git(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start("/usr/bin/git", arguments);
    process.waitForFinished(-1);
    if (process.exitCode() == 0) return true;
    qWarning().noquote() << "git" << arguments.join(' ')
                         << "failed:" << process.readAllStandardError();
    return false;
  }
  // A folder of Git mirrors at `folder` holding "<repo>.git", a mirror of a
  // bare origin with one commit.
  bool gitMirrors(const QString& folder, const QString& repo) const {
    const QString origin = root.filePath("origins/" + repo + ".git"), work = origin + ".work";
    write(work + "/README", repo.toUtf8() + "\n");
    return git({"init", "-q", "--bare", "--initial-branch=main", origin}) &&
           git({"init", "-q", "--initial-branch=main", work}) &&
           git({"-C", work, "add", "README"}) && git({"-C", work, "commit", "-q", "-m", "first"}) &&
           git({"-C", work, "push", "-q", origin, "HEAD:refs/heads/main"}) &&
           git({"clone", "-q", "--mirror", "--", origin, folder + '/' + repo + ".git"});
  }
};
