#include "platform/linux_process_probe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now() {
  return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// A copy of sleep named as the engine, which any user may run.
struct EngineProgram {
  EngineProgram() {
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
    QFile::setPermissions(folder.path(), everyone);
    QFile::copy("/bin/sleep", path);
    QFile::setPermissions(path, everyone);
  }
  QTemporaryDir folder;
  QString path = folder.filePath("halvorn-engine");
};

// A child that runs `program` ("60" seconds) until killed; the optional
// prefix runs it as another user.
struct Sleeper {
  explicit Sleeper(const QString& program = "/bin/sleep", QStringList prefix = {}) {
    const QStringList command = prefix + QStringList{program, "60"};
    process.start(command.first(), command.mid(1));
    process.waitForStarted();
  }
  ~Sleeper() {
    process.kill();
    process.waitForFinished();
  }
  qint64 pid() const { return process.processId(); }
  QProcess process;
};

}  // namespace

class LinuxProcessProbeTest : public QObject {
  Q_OBJECT

 private slots:
  void theStartTimeIsReadAfterTheCommandName() {
    // The name may hold blanks and ")": fields count from the last ")".
    const QByteArray line =
        "4242 (a) b) c) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 1000 10\n";
    QCOMPARE(startTicksOf(line), std::optional<qint64>(987654));
    QCOMPARE(startTicksOf("4242 (short) S 1 2 3"), std::nullopt);
    QCOMPARE(startTicksOf("no name here"), std::nullopt);
    QCOMPARE(bootTimeOf("cpu  1 2 3\nintr 5\nbtime 1765000000\nprocesses 9\n"),
             std::optional<qint64>(1765000000));
    QCOMPARE(bootTimeOf("cpu  1 2 3\n"), std::nullopt);
  }

  void theProgramIsNamedByItsFile() {
    QCOMPARE(programName("/usr/bin/halvorn-engine"), "halvorn-engine");
    QCOMPARE(programName("/opt/Halvorn Backup/halvorn-engine (deleted)"), "halvorn-engine");
    QCOMPARE(programName("halvorn-engine"), "halvorn-engine");
    QCOMPARE(programName("/usr/bin/halvorn-engine-helper"), "halvorn-engine-helper");
  }

  void liveness() {
    LinuxProcessProbe probe;
    const EngineProgram engine;
    Sleeper child(engine.path);
    Sleeper other;
    QVERIFY(child.pid() > 0 && other.pid() > 0);
    const std::optional<double> started = probe.startTime(child.pid());
    QVERIFY(started);
    QVERIFY(qAbs(*started - now()) < 10);

    qint64 deadPid = 0;
    {
      Sleeper gone(engine.path);
      deadPid = gone.pid();
    }
    struct Case {
      const char* what;
      qint64 pid;
      double started;
      bool alive;
    } cases[] = {
        {"a running engine", child.pid(), now(), true},
        {"another program: a reused pid, though the record is newer than its start", other.pid(),
         now() + 3600, false},
        {"a writer whose record is a little older than the rounded start", child.pid(),
         *started - 1, true},
        {"a process that started well after the record: a reused pid", child.pid(), *started - 600,
         false},
        {"the record's time unknown", child.pid(), qQNaN(), true},
        {"a pid that no longer exists", deadPid, now(), false},
        {"pid 0 (signal 0 would reach the caller's group)", 0, now(), false},
        {"pid -1 (signal 0 would reach every process)", -1, now(), false},
        {"a pid beyond pid_t", qint64(1) << 40, now(), false},
    };
    for (const Case& c : cases) {
      LinuxProcessProbe fresh;
      QVERIFY2(fresh.alive(c.pid, c.started, c.started) == c.alive, c.what);
    }
  }

  // The kernel gives a process's start in ticks after boot, and the boot
  // time as the wall clock now less the time since boot: a step of the wall
  // clock (the first time sync after login) moves the boot time, and so the
  // start computed from it. On a copy of /proc for a live child, the boot
  // time is stepped as the kernel would.
  void aClockStepDoesNotEndALiveWriter() {
    Sleeper child;
    QVERIFY(child.pid() > 0);
    QTemporaryDir root;
    const QString proc = root.filePath("proc");
    QVERIFY(QDir().mkpath(proc + QString("/%1").arg(child.pid())));
    // The engine's program, as the link names it.
    QVERIFY(QFile::link("/opt/halvorn/halvorn-engine", proc + QString("/%1/exe").arg(child.pid())));
    QFile real(QString("/proc/%1/stat").arg(child.pid()));
    QVERIFY(real.open(QIODevice::ReadOnly));
    const QByteArray statLine = real.readAll();
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
      QFile file(path);
      return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             file.write(bytes) == bytes.size();
    };
    const qint64 boot = 1'765'000'000;
    const auto stepTo = [&](qint64 bootTime) {
      return writeFile(proc + "/stat", "cpu  1 2 3\nbtime " + QByteArray::number(bootTime) + "\n");
    };
    QVERIFY(writeFile(proc + QString("/%1/stat").arg(child.pid()), statLine));
    QVERIFY(stepTo(boot));
    const std::optional<double> started = LinuxProcessProbe(root.path()).startTime(child.pid());
    QVERIFY(started);

    // Seen before the step: still its writer after the clock jumps a minute
    // ahead, and after it jumps back.
    LinuxProcessProbe probe(root.path());
    QVERIFY(probe.alive(child.pid(), *started, *started));
    QVERIFY(stepTo(boot + 60));
    QVERIFY(probe.alive(child.pid(), *started, *started));
    QVERIFY(stepTo(boot - 60));
    QVERIFY(probe.alive(child.pid(), *started, *started));

    // First seen after the step: the record the engine rewrote since (by the
    // stepped clock) shows it alive; one only written before the step cannot.
    QVERIFY(stepTo(boot + 60));
    QVERIFY(LinuxProcessProbe(root.path()).alive(child.pid(), *started, *started + 61));

    // The same pid, now another process that started later: gone, whatever
    // was seen before.
    const std::optional<qint64> ticks = startTicksOf(statLine);
    QVERIFY(ticks);
    QByteArray later = statLine;
    const qsizetype at =
        later.indexOf(" " + QByteArray::number(*ticks) + " ", later.lastIndexOf(')'));
    QVERIFY(at > 0);
    later.replace(at + 1, QByteArray::number(*ticks).size(),
                  QByteArray::number(*ticks + 100 * ::sysconf(_SC_CLK_TCK)));
    QVERIFY(writeFile(proc + QString("/%1/stat").arg(child.pid()), later));
    QVERIFY(!probe.alive(child.pid(), *started, *started));
  }

  // Another user's engine counts as alive, though its program's link is not
  // for this user to read: its command line names it. As the administrator
  // this process may signal it and read the link; the refusals are seen from
  // a child that gives up the administrator's rights. Another user's other
  // programs are not taken for the engine.
  void anotherUsersEngineIsAlive() {
    if (::geteuid() != 0)
      QSKIP("seeing another user's processes needs a user that can become another user");
    LinuxProcessProbe probe;
    const EngineProgram engine;
    const QStringList nobody{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                             "--clear-groups"};
    Sleeper nobodysEngine(engine.path, nobody);
    Sleeper nobodysOther("/bin/sleep", nobody);
    // setpriv runs the program in its own place once it has changed users.
    QTRY_VERIFY(probe.runsEngine(nobodysEngine.pid()) == true);
    QVERIFY(probe.alive(nobodysEngine.pid(), now(), now()));
    QVERIFY(!probe.alive(nobodysOther.pid(), now(), now()));

    Sleeper rootsEngine(engine.path);
    Sleeper rootsOther;
    const double recorded = now();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0) {
        ::_exit(3);
      }
      if (::kill(pid_t(rootsEngine.pid()), 0) == 0 || errno != EPERM) ::_exit(4);
      if (probe.runsEngine(rootsEngine.pid()) != true) ::_exit(5);
      if (probe.runsEngine(rootsOther.pid()) != false) ::_exit(6);
      ::_exit(probe.alive(rootsEngine.pid(), recorded, recorded) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
  }
};

QTEST_GUILESS_MAIN(LinuxProcessProbeTest)
#include "linux_process_probe_test.moc"
