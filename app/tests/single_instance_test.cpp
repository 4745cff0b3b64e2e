// One app per user and state folder: the first claim listens on a socket
// private to the user; a later claim on the same folder (named directly or
// through a link) is handed over and the first hears of it; a socket left by
// a killed app is taken over; one held by an app that does not answer is
// not.
#include "single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <thread>

class SingleInstanceTest : public QObject {
  Q_OBJECT

  QTemporaryDir root;
  QString state = root.filePath("state");

  // Claims `folder` on another thread, as a second start would, while this
  // thread's event loop lets the first app answer.
  static SingleInstance::Claim claimElsewhere(const QString& folder, int milliseconds = 10000) {
    std::atomic<bool> done = false;
    SingleInstance::Claim claim = SingleInstance::Claim::unanswered;
    std::thread second([&] {
      SingleInstance instance(folder);
      claim = instance.claim(milliseconds);
      done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 30000);
    second.join();
    if (!ended) qWarning("the second claim did not end");
    return claim;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root.isValid());
    QVERIFY(QDir().mkpath(state));
    QVERIFY(QDir().mkpath(root.filePath("runtime")));
    QVERIFY(QFile::setPermissions(root.filePath("runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", root.filePath("runtime").toUtf8());
  }

  void secondClaimIsHandedOver() {
    SingleInstance first(state);
    QCOMPARE(first.claim(), SingleInstance::Claim::first);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(SingleInstance::socketPath(state)).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 077, 0u);

    QSignalSpy opened(&first, &SingleInstance::openRequested);
    QCOMPARE(claimElsewhere(state), SingleInstance::Claim::handedOver);
    QCOMPARE(opened.size(), 1);
    // The same folder through a link.
    QVERIFY(QFile::link(state, root.filePath("linked")));
    QCOMPARE(SingleInstance::socketPath(root.filePath("linked")),
             SingleInstance::socketPath(state));
    QCOMPARE(claimElsewhere(root.filePath("linked")), SingleInstance::Claim::handedOver);
    QCOMPARE(opened.size(), 2);
    // Another folder is another app.
    SingleInstance other(root.filePath("other state"));
    QCOMPARE(other.claim(), SingleInstance::Claim::first);
  }

  void socketOfAKilledAppIsTakenOver() {
    // A socket bound and never unlinked, as a killed app leaves it: nothing
    // listens behind it.
    const QString path = SingleInstance::socketPath(state);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));

    SingleInstance first(state);
    QCOMPARE(first.claim(), SingleInstance::Claim::first);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    QCOMPARE(claimElsewhere(state), SingleInstance::Claim::handedOver);
    QCOMPARE(opened.size(), 1);
  }

  void appThatDoesNotAnswerIsNotTakenOver() {
    // Something listens at the socket but never answers (a stopped app).
    QLocalServer silent;
    QVERIFY(silent.listen(SingleInstance::socketPath(state)));
    QCOMPARE(claimElsewhere(state, 500), SingleInstance::Claim::unanswered);
    QVERIFY(QFileInfo::exists(SingleInstance::socketPath(state)));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
