// The app beside real tray hosts that start after it, as at login when the
// app's autostart entry runs before the desktop's panel: halvorn-backup-sim
// on an X server (CTest runs this under xvfb-run inside dbus-run-session),
// with the halvorn_probe plugin, HOME, the XDG folders, the runtime folder
// and the state folder fresh in a temporary folder.
//
// The icon comes to a tray that starts after the app, on XEmbed (trayer)
// and on StatusNotifier (status-notifier-watcher with
// gtk-sni-tray-standalone), and with that tray gone closing the window ends
// the app. A second start of the app ends at once and brings the first
// one's window to the front, also once it was closed to the tray. The
// StatusNotifier item says the overall state in its tooltip, has the
// panel's rows in its menu, opens the panel on a click, and registers again
// with a watcher that restarts.
//
// Each part is skipped, with its reason, where its host is not installed.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QtTest>

#include "testing/sim_engine.h"
#include "window_driver.h"
#include "x_display.h"

namespace {

constexpr int stepTimeout = 60000;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");

// A property of a D-Bus object; invalid when it cannot be read.
QVariant busProperty(const QString& service, const QString& path, const QString& interface,
                     const QString& name) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << name;
  const QDBusReply<QDBusVariant> reply =
      QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
  return reply.isValid() ? reply.value().variant() : QVariant();
}

struct Item {
  QString service;
  QString path = QStringLiteral("/StatusNotifierItem");
};

// The item that process `pid` registered with the running watcher; none
// while it has none there.
std::optional<Item> registeredItem(qint64 pid) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  const QStringList items =
      busProperty(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisteredStatusNotifierItems")
          .toStringList();
  for (const QString& entry : items) {
    // A bus name, with the object's path after it or not.
    Item item;
    item.service = entry.section('/', 0, 0);
    if (entry.contains('/')) item.path = '/' + entry.section('/', 1);
    if (bus && bus->servicePid(item.service).value() == quint32(pid)) return item;
  }
  return std::nullopt;
}

struct MenuEntry {
  QString label;
  bool enabled = true;
  bool operator==(const MenuEntry&) const = default;
};

// The entries of a com.canonical.dbusmenu layout, separators left out.
void readLayout(const QDBusArgument& layout, QList<MenuEntry>& entries) {
  int id = 0;
  QVariantMap properties;
  layout.beginStructure();
  layout >> id >> properties;
  QList<MenuEntry> children;
  layout.beginArray();
  while (!layout.atEnd()) {
    QDBusVariant child;
    layout >> child;
    readLayout(qvariant_cast<QDBusArgument>(child.variant()), children);
  }
  layout.endArray();
  layout.endStructure();
  if (id != 0 && properties.value("type").toString() != QLatin1String("separator"))
    entries << MenuEntry{properties.value("label").toString(),
                         properties.value("enabled", true).toBool()};
  entries << children;
}

// The item's menu as its host shows it on a right-click.
QList<MenuEntry> menuOf(const Item& item) {
  const QString menu =
      busProperty(item.service, item.path, kItem, "Menu").value<QDBusObjectPath>().path();
  QDBusMessage call = QDBusMessage::createMethodCall(
      item.service, menu, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
  call << 0 << -1 << QStringList();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  QList<MenuEntry> entries;
  if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
    readLayout(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries);
  return entries;
}

// The title of the item's tooltip: (icon name, pixmaps, title, text).
QString tooltipTitle(const Item& item) {
  const QDBusArgument tooltip =
      qvariant_cast<QDBusArgument>(busProperty(item.service, item.path, kItem, "ToolTip"));
  QString icon, title, text;
  tooltip.beginStructure();
  tooltip >> icon;
  tooltip.beginArray();
  while (!tooltip.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    tooltip.beginStructure();
    tooltip >> width >> height >> pixels;
    tooltip.endStructure();
  }
  tooltip.endArray();
  tooltip >> title >> text;
  tooltip.endStructure();
  return title;
}

}  // namespace

class TrayWindowTest : public QObject {
  Q_OBJECT

  SimEngine sim;
  QString runtime = sim.root.filePath("runtime");
  QProcessEnvironment environment = sim.environment();
  std::unique_ptr<WindowDriver> app;
  XDisplay x;
  // The tray hosts the test runs, ended by cleanup().
  std::vector<std::unique_ptr<QProcess>> hosts;

  QProcess* startHost(const QString& program, const QStringList& arguments = {}) {
    auto& host = hosts.emplace_back(std::make_unique<QProcess>());
    host->setProcessEnvironment(environment);
    host->setProcessChannelMode(QProcess::ForwardedChannels);
    host->start(program, arguments);
    return host->waitForStarted(30000) ? host.get() : nullptr;
  }

  static void stopHost(QProcess* host) {
    host->terminate();
    if (!host->waitForFinished(10000)) host->kill();
    host->waitForFinished(10000);
  }

  void startApp() {
    app = std::make_unique<WindowDriver>(environment, QStringList{"--state", sim.state});
    QVERIFY2(app->start(), "the app did not start with its probe");
    QVERIFY(waitForWindow(true));
  }

  // Waits until the main window is shown (or hidden).
  bool waitForWindow(bool visible) {
    return QTest::qWaitFor(
        [&] {
          const auto window = app->window("dashboard");
          return window && window->visible == visible;
        },
        stepTimeout);
  }

  // Starts the app a second time on the same state folder; true when it
  // ended by itself with status 0.
  bool startAgain() {
    QProcess second;
    QProcessEnvironment env = environment;
    env.insert("QT_QPA_PLATFORM", "xcb");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(HALVORN_APP_SIM_DIR) + "/halvorn-backup-sim",
                 {"--state", sim.state});
    return second.waitForFinished(stepTimeout) && second.exitStatus() == QProcess::NormalExit &&
           second.exitCode() == 0;
  }

  // Whether the hosts are installed; else the test is skipped, saying why.
  static bool haveTrayer() {
    if (!QStandardPaths::findExecutable("trayer").isEmpty()) return true;
    QTest::qSkip("trayer (Debian package trayer) is not installed", __FILE__, __LINE__);
    return false;
  }
  static bool haveStatusNotifierHost() {
    for (const char* program : {"status-notifier-watcher", "gtk-sni-tray-standalone"}) {
      if (!QStandardPaths::findExecutable(program).isEmpty()) continue;
      QTest::qSkip(qPrintable(QString("%1 (Debian packages haskell-status-notifier-item-utils and "
                                      "haskell-gtk-sni-tray-utils) is not installed")
                                  .arg(program)),
                   __FILE__, __LINE__);
      return false;
    }
    if (QDBusConnection::sessionBus().isConnected()) return true;
    QTest::qSkip("no D-Bus session bus (run inside dbus-run-session)", __FILE__, __LINE__);
    return false;
  }

  // Whether a StatusNotifier watcher owns its name on the bus.
  static bool watcherOnTheBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value();
  }

  // The watcher, then once it is on the bus the host; waits until the host
  // has registered with the watcher.
  void startStatusNotifierHost() {
    QVERIFY(startHost("status-notifier-watcher"));
    QVERIFY(QTest::qWaitFor([&] { return watcherOnTheBus(); }, stepTimeout));
    QVERIFY(startHost("gtk-sni-tray-standalone", {"--bottom"}));
    QVERIFY(QTest::qWaitFor(
        [&] {
          return busProperty(kWatcher, "/StatusNotifierWatcher", kWatcher,
                             "IsStatusNotifierHostRegistered")
              .toBool();
        },
        stepTimeout));
  }

  void closeWindow() {
    const auto window = app->window("dashboard");
    QVERIFY(window);
    x.close(window->id);
  }

 private slots:
  void initTestCase() {
    QVERIFY(sim.root.isValid());
    QVERIFY2(x.connected(), "no X server at $DISPLAY");
    const QString home = sim.home;
    for (const QString& folder :
         {home + "/.config", home + "/.local/share", home + "/.cache", runtime})
      QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("XDG_RUNTIME_DIR", runtime);
    // Set up before: the window shows the overview and its state.
    SimEngine::write(sim.state + "/settings.json", "{}");
  }

  void cleanup() {
    if (app) app->stop();
    for (auto& host : hosts) stopHost(host.get());
    hosts.clear();
  }

  // A tray that starts after the app gets the icon; once it is gone,
  // closing the window ends the app.
  void trayAfterTheApp_data() {
    QTest::addColumn<bool>("xembed");
    QTest::newRow("XEmbed: trayer") << true;
    QTest::newRow("StatusNotifier: watcher and host") << false;
  }
  void trayAfterTheApp() {
    QFETCH(bool, xembed);
    if (xembed ? !haveTrayer() : !haveStatusNotifierHost()) return;
    startApp();
    if (QTest::currentTestFailed()) return;
    if (xembed) {
      QVERIFY(
          startHost("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "request"}));
      QVERIFY2(QTest::qWaitFor([&] { return x.docked(app->pid()); }, stepTimeout),
               "the icon never docked in the tray that started after the app");
    } else {
      startStatusNotifierHost();
      if (QTest::currentTestFailed()) return;
      QVERIFY2(QTest::qWaitFor([&] { return registeredItem(app->pid()).has_value(); }, stepTimeout),
               "the icon never registered with the watcher that started after the app");
    }
    app->shot(xembed ? "icon-in-trayer" : "icon-in-gtk-sni-tray");

    for (auto& host : hosts) stopHost(host.get());
    closeWindow();
    QVERIFY2(app->waitForExit(), "closing the window left the app running without its icon");
  }

  // A second start ends at once and brings the first app's window to the
  // front, also once that window was closed to the tray; with the tray
  // gone, closing the window ends the app.
  void secondStart() {
    if (!haveTrayer()) return;
    QProcess* tray =
        startHost("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "request"});
    QVERIFY(tray);
    startApp();
    if (QTest::currentTestFailed()) return;
    QVERIFY(QTest::qWaitFor([&] { return x.docked(app->pid()); }, stepTimeout));

    // The first app's window comes above the window that covered it. (Who
    // gets the keyboard is the window manager's to decide; none runs here.)
    const quint32 cover = x.cover();
    QVERIFY2(startAgain(), "the second start did not end with status 0");
    const quint32 dashboard = app->window("dashboard")->id;
    QVERIFY2(QTest::qWaitFor([&] { return x.above(dashboard, cover); }, stepTimeout),
             "the first app's window did not come to the front");
    QVERIFY(app->running());

    // Closed while the icon is in the tray, the window hides and the app
    // goes on: a second start shows the window again.
    closeWindow();
    QVERIFY(waitForWindow(false));
    QVERIFY2(startAgain(), "the second start did not end with status 0");
    QVERIFY2(waitForWindow(true), "the closed window did not come back");
    QVERIFY(app->running());

    stopHost(tray);
    closeWindow();
    QVERIFY2(app->waitForExit(), "closing the window left the app running without its icon");
  }

  // The StatusNotifier item: its tooltip says what the window's banner
  // says (the overall state's title and detail); its menu holds the panel's rows as the panel
  // enables them (no drive is trusted, so none can be ejected); a click opens the panel; a watcher
  // that restarts gets the item again.
  void statusNotifierItem() {
    if (!haveStatusNotifierHost()) return;
    startStatusNotifierHost();
    if (QTest::currentTestFailed()) return;
    startApp();
    if (QTest::currentTestFailed()) return;
    std::optional<Item> item;
    QVERIFY(QTest::qWaitFor([&] { return (item = registeredItem(app->pid())).has_value(); },
                            stepTimeout));

    const QStringList tooltip = tooltipTitle(*item).split('\n');
    QVERIFY2(tooltip.size() == 2 && app->hasText(tooltip.at(0)) && app->hasText(tooltip.at(1)),
             qPrintable("the tooltip: " + tooltip.join(" / ")));
    const QList<MenuEntry> expected{{"Back Up Now", true},
                                    {"Test Restore", true},
                                    {"Eject Drive", false},
                                    {"Open Halvorn Backup", true},
                                    {"Quit", true}};
    QVERIFY(QTest::qWaitFor([&] { return menuOf(*item) == expected; }, stepTimeout));
    QDBusMessage activate =
        QDBusMessage::createMethodCall(item->service, item->path, kItem, "Activate");
    activate << 0 << 0;
    QDBusConnection::sessionBus().call(activate, QDBus::Block, 5000);
    QVERIFY(app->waitForText("Open Halvorn Backup"));
    app->shot("panel-from-gtk-sni-tray");

    // The watcher ends and leaves the bus before a new one starts, so that
    // the app sees the one go and the other come, and the new one owns the
    // name before the item is looked for there.
    QProcess* watcher = hosts.front().get();
    stopHost(watcher);
    QVERIFY(QTest::qWaitFor([&] { return !watcherOnTheBus(); }, stepTimeout));
    QVERIFY(startHost("status-notifier-watcher"));
    QVERIFY(QTest::qWaitFor([&] { return watcherOnTheBus(); }, stepTimeout));
    QVERIFY2(QTest::qWaitFor([&] { return registeredItem(app->pid()).has_value(); }, stepTimeout),
             "the icon did not register with the restarted watcher");
  }
};

QTEST_GUILESS_MAIN(TrayWindowTest)
#include "tray_window_test.moc"
