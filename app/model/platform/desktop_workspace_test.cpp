#include "platform/desktop_workspace.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Takes the URLs the app asks the desktop to open.
class Opened : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

// A file manager on a private session bus, taking ShowItems calls.
class FileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  using QObject::QObject;
  QStringList shown;
  QString startupId;
 public slots:
  void ShowItems(const QStringList& uris, const QString& startup) {
    shown << uris;
    startupId = startup;
  }
};

class DesktopWorkspaceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir;
  Opened opened;
  QProcess bus;
  QString address;

 private slots:
  void initTestCase() {
    qputenv("HOME", QFile::encodeName(dir.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QDir().mkpath(dir.filePath("home"));
    QDesktopServices::setUrlHandler("file", &opened, "open");
    // A private session bus, before anything connects to one.
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    QVERIFY(bus.waitForReadyRead(10000));
    address = QString::fromUtf8(bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  }
  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("file");
    if (bus.state() != QProcess::NotRunning) {
      bus.kill();
      bus.waitForFinished();
    }
  }

  void standardFolders() {
    DesktopWorkspace workspace;
    QCOMPARE(workspace.homeFolder(), dir.filePath("home"));
    QCOMPARE(workspace.desktopFolder(), QString());
    QDir().mkpath(dir.filePath("home/Desktop"));
    QCOMPARE(workspace.desktopFolder(), dir.filePath("home/Desktop"));
  }

  void openAsksTheDesktop() {
    DesktopWorkspace workspace;
    opened.urls.clear();
    QVERIFY(workspace.open(dir.filePath("home/state/logs")));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("home/state/logs"))});
  }

  // Without a file manager on the session bus, reveal opens the folder that
  // holds the item; with one, it asks it to show the item selected.
  void revealSelectsTheItemWhereAFileManagerOffersIt() {
    DesktopWorkspace workspace;
    const QString item = dir.filePath("home/My Documents/a file#1.txt");
    const QUrl holder = QUrl::fromLocalFile(dir.filePath("home/My Documents"));

    if (address.isEmpty()) QSKIP("dbus-daemon is not installed");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    opened.urls.clear();
    workspace.reveal(item);
    QTRY_COMPARE(opened.urls, QList<QUrl>{holder});

    QDBusConnection service = QDBusConnection::connectToBus(address, "file-manager");
    FileManager manager;
    QVERIFY(service.registerObject("/org/freedesktop/FileManager1", &manager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService("org.freedesktop.FileManager1"));
    opened.urls.clear();
    workspace.reveal(item);
    QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(item).toString()});
    QCOMPARE(manager.startupId, QString());
    // The file manager answers a later call on the same connection after
    // ShowItems, so once that answer is handled the reveal has had its reply.
    QDBusPendingCallWatcher later(
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.DBus.Peer", "Ping")));
    QSignalSpy answered(&later, &QDBusPendingCallWatcher::finished);
    QVERIFY(answered.wait(10000));
    QVERIFY(!later.isError());
    QVERIFY(opened.urls.isEmpty());
  }
};

QTEST_MAIN(DesktopWorkspaceTest)
#include "desktop_workspace_test.moc"
