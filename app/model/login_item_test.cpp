// LoginItem.sync against a scripted login service for every status, with a
// failing registration, and the preset that keeps it away; then the
// freedesktop autostart entry written and removed under a temporary config
// folder.
#include "login_item.h"
#include "platform/xdg_autostart_login_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Statuses are read from a queue (the last one repeats); calls are recorded.
class ScriptedService : public LoginService {
 public:
  // Takes the next scripted status. The queue must hold at least one entry, since the front is
  // read before the size is checked. {0, 2} answers 0 once and then 2 on each later call.
  // `statuses` is mutable because this const method uses it up.
  int status() const override {
    const int s = statuses.front();
    if (statuses.size() > 1) statuses.removeFirst();
    return s;
  }
  // Records the call and answers with `failWith`, which both calls share; an unset `failWith`
  // means success.
  std::optional<QString> registerApp() override {
    calls << "register";
    return failWith;
  }
  std::optional<QString> unregisterApp() override {
    calls << "unregister";
    return failWith;
  }
  mutable QList<int> statuses;
  std::optional<QString> failWith;
  QStringList calls;
};

// Spelled out here instead of being shared with the code under test, so a changed sentence there
// fails the rows that expect it.
const QString kApproval = QStringLiteral(
    "To back up automatically, allow Halvorn Backup in System Settings \u203A General \u203A Login "
    "Items.");

}  // namespace

class LoginItemTest : public QObject {
  Q_OBJECT
  QTemporaryDir root;
  // Must stay declared after `root`, because members are initialized in declaration order and this
  // one reads `root`. The folder gets no "config.json", so `applies` is true for it.
  QString resources = root.filePath("Resources");

 private slots:
  void initTestCase() { QVERIFY(QDir().mkpath(resources)); }

  void sync_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<int>>("statuses");  // successive reads
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("sentence");  // empty: none
    const QString failure = QStringLiteral(
        "Halvorn Backup couldn't be set to open at login (Operation not permitted). Automatic "
        "backups still work while the app is open.");

    // The first read, 0, leads to registerApp; the second read, 1, is not a request for approval,
    // so nothing is said.
    QTest::newRow("on, not registered")
        << true << QList<int>{0, 1} << false << QStringList{"register"} << "";
    QTest::newRow("on, already enabled") << true << QList<int>{1} << false << QStringList{} << "";
    QTest::newRow("on, then needs approval")
        << true << QList<int>{0, 2} << false << QStringList{"register"} << kApproval;
    // The single 2 repeats: it isn't enabled, so the app registers, and the read after that still
    // asks for approval.
    QTest::newRow("on, needs approval already")
        << true << QList<int>{2} << false << QStringList{"register"} << kApproval;
    QTest::newRow("on, not found")
        << true << QList<int>{3, 1} << false << QStringList{"register"} << "";
    // A failed registration returns before the status is read again, so the failure text wins over
    // any approval request.
    QTest::newRow("on, register fails")
        << true << QList<int>{0} << true << QStringList{"register"} << failure;
    QTest::newRow("off, enabled") << false << QList<int>{1} << false << QStringList{"unregister"}
                                  << "";
    QTest::newRow("off, needs approval")
        << false << QList<int>{2} << false << QStringList{"unregister"} << "";
    // Switching off reads the status twice when the first read isn't enabled; the single 0 answers
    // both, and nothing is unregistered.
    QTest::newRow("off, not registered") << false << QList<int>{0} << false << QStringList{} << "";
    QTest::newRow("off, not found") << false << QList<int>{3} << false << QStringList{} << "";
    QTest::newRow("off, unregister fails")
        << false << QList<int>{1} << true << QStringList{"unregister"} << failure;
  }

  void sync() {
    QFETCH(bool, enabled);
    QFETCH(QList<int>, statuses);
    QFETCH(bool, fails);
    QFETCH(QStringList, calls);
    QFETCH(QString, sentence);
    ScriptedService service;
    service.statuses = statuses;
    if (fails) service.failWith = QStringLiteral("Operation not permitted");
    const std::optional<QString> said = LoginItem::sync(enabled, resources, service);
    // A null QString equals an empty one, so no sentence matches the "" of the rows.
    QCOMPARE(said.value_or(QString()), sentence);
    QCOMPARE(service.calls, calls);
  }

  // Covers the three ways `applies` is false: a folder with a preset, a folder that doesn't exist,
  // and no folder at all.
  void presetOrNoResourcesTouchNothing() {
    QTemporaryDir preset;
    QFile config(preset.filePath("config.json"));
    // Opening for writing creates the file; it can stay empty because `applies` looks only at
    // whether it exists.
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.close();
    for (const std::optional<QString>& folder :
         {std::optional<QString>(preset.path()), std::optional<QString>(root.filePath("missing")),
          std::optional<QString>()}) {
      QVERIFY(!LoginItem::applies(folder));
      for (bool enabled : {true, false}) {
        ScriptedService service;
        // Each status would lead to a call if `sync` got past `applies`: 0 with the switch on
        // registers, 1 with it off unregisters.
        service.statuses = {enabled ? 0 : 1};
        QCOMPARE(LoginItem::sync(enabled, folder, service), std::nullopt);
        QVERIFY(service.calls.isEmpty());
      }
    }
    QVERIFY(LoginItem::applies(resources));
  }

  // Walks one entry through its states in order: absent, written, hidden, written again, removed.
  // Each step relies on the file the step before it left.
  void autostartEntry() {
    QTemporaryDir config;
    // A path with the characters the entry format treats specially, and the
    // arguments that choose the state folder.
    const QString program = QStringLiteral("/opt/Halvorn \"Backup\"/50% $HOME/halvorn-backup");
    // The single backslash in the last argument is doubled inside the quotes and doubled again as
    // a string value, so four appear in the file. The percent sign is doubled once, and the dollar
    // sign ends up behind two backslashes.
    XdgAutostartLoginService service(config.path(), program, {"--state", "/srv/a b\\c"});
    QCOMPARE(service.file(), config.path() + "/autostart/halvorn-backup.desktop");
    QCOMPARE(service.status(), int(LoginService::notRegistered));

    QCOMPARE(LoginItem::sync(true, resources, service), std::nullopt);
    QCOMPARE(service.status(), int(LoginService::enabled));
    QFile entry(service.file());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The expected Exec text below starts and ends with a line break, so it has to match a whole
    // line, with nothing after the last argument.
    const QByteArray text = entry.readAll();
    entry.close();
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    // Quoted for the Exec key, then escaped as a string value: a reader turns
    // each doubled backslash back into one before it unquotes.
    QVERIFY2(text.contains(R"(
Exec="/opt/Halvorn \\"Backup\\"/50%% \\$HOME/halvorn-backup" "--state" "/srv/a b\\\\c"
)"),
             text);

    // A desktop's settings turn an entry off with Hidden=true.
    QVERIFY(entry.open(QIODevice::Append));
    entry.write("Hidden=True\n");
    // Closing writes out the buffered line, so the status read that follows sees it.
    entry.close();
    QCOMPARE(service.status(), int(LoginService::notRegistered));
    // The file still exists but reads as not registered, so `sync` registers again, and the status
    // after it shows that the Hidden line no longer counts.
    QCOMPARE(LoginItem::sync(true, resources, service), std::nullopt);
    QCOMPARE(service.status(), int(LoginService::enabled));

    QCOMPARE(LoginItem::sync(false, resources, service), std::nullopt);
    QVERIFY(!QFile::exists(service.file()));
    QCOMPARE(service.status(), int(LoginService::notRegistered));
  }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "login_item_test.moc"
