// The setup assistant's rules: the step indicator, the drive page's body,
// each step's buttons and where they lead, the source kinds, the source
// list's rows and the Ready page's summary.
#include "setup_rules.h"

#include <QtTest>

using namespace SetupRules;

namespace {

// A disconnected drive comes out ineligible whatever `eligible` says, so a test cannot build an
// unplugged drive that could be chosen. The size and role are left unset for tests that need them
// to add.
DriveRow row(const QString& uuid, const QString& volume, bool trusted, bool connected,
             bool eligible = true) {
  DriveRow d;
  d.uuid = uuid;
  d.name = volume;
  d.volumeName = volume;
  d.trusted = trusted;
  d.connected = connected;
  d.eligible = connected && eligible;
  return d;
}

// Without `problems` the row counts as ready; the texts given there end up in the tooltip.
SourceRow source(const QString& name, const QString& type, const QString& path,
                 QStringList problems = {}) {
  SourceRow s;
  s.name = name;
  s.type = type;
  s.path = path;
  s.problems = problems;
  return s;
}

// The footer as "text/enabled[/default]" entries, "|" for the flexible space.
QStringList shown(const Footer& f) {
  // The separator is added even when one side has no buttons, so a button that moves from one side
  // to the other changes the list. A disabled default button reads "Continue/off/default".
  QStringList out;
  const auto add = [&](const QList<Button>& buttons) {
    for (const Button& b : buttons)
      out << b.text + (b.enabled ? "/on" : "/off") + (b.isDefault ? "/default" : "");
  };
  add(f.leading);
  out << "|";
  add(f.trailing);
  return out;
}

}  // namespace

// Each slot checks one rule or a closely related group, calling the functions directly with values
// built by the helpers above. No model, engine or QML view takes part.
class SetupRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the other slots. Fixing the locale keeps texts formatted with
  // the default one, such as sizes, from varying with the machine's settings.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void stepIndicator_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("welcome") << 0
                             << QStringList{"Step 1, Welcome, current", "Step 2, Drive",
                                            "Step 3, What to back up", "Step 4, Ready"};
    QTest::newRow("sources") << 2
                             << QStringList{"Step 1, Welcome, done", "Step 2, Drive, done",
                                            "Step 3, What to back up, current", "Step 4, Ready"};
    QTest::newRow("beyond the last step: all done")
        << 9
        << QStringList{"Step 1, Welcome, done", "Step 2, Drive, done",
                       "Step 3, What to back up, done", "Step 4, Ready, done"};
  }
  void stepIndicator() {
    QFETCH(int, step);
    QFETCH(QStringList, labels);
    QStringList got;
    // Only the accessible texts are compared. They contain the number, the title and the badge's
    // word, so a wrong badge shows up here too.
    for (const StepItem& item : stepItems(step)) got << item.accessible;
    QCOMPARE(got, labels);
  }

  void pages() {
    QCOMPARE(page(0), Page::Welcome);
    QCOMPARE(page(1), Page::Drive);
    QCOMPARE(page(2), Page::Sources);
    // Values past the end and below zero take the same default branch as step 3.
    for (int step : {3, 4, -1, 100}) QCOMPARE(page(step), Page::Ready);
  }

  void drivePageBodies() {
    // Three kinds of drive serve the cases below: `a` can be chosen, `bad` is connected but
    // ineligible, and `office` is trusted but unplugged.
    const DriveRow a = row("A", "Alpha", false, true);
    const DriveRow bad = row("B", "Bad", false, true, false);
    const DriveRow office = row("O", "Office", true, false);

    // Nothing connected: the label, no choice, no error before a trust press.
    DrivePage p = drivePage({{office}, std::nullopt, false, false, std::nullopt, std::nullopt});
    QVERIFY(p.trusted);  // a trusted drive wins even when it is not connected
    // `office` has no size, so the fixed text takes its place.
    QCOMPARE(p.trustedDetail, QString("Trusted drive"));
    p = drivePage({{}, QString("A"), false, false, std::nullopt, QString("old error")});
    QVERIFY(!p.trusted);
    // With no drives at all, the selection "A" matches nothing, and `submitted` is still false.
    QVERIFY(p.showsNoDrive);
    QVERIFY(!p.choice);
    QVERIFY(!p.error);  // a drive error left from elsewhere stays hidden

    // An ineligible selection is no choice; an eligible one is.
    p = drivePage({{a, bad}, QString("B"), true, false, std::nullopt, QString("refused")});
    // An ineligible drive is still listed, which is why the page does not claim that there is no
    // drive. It just cannot become the choice.
    QCOMPARE(p.candidates.size(), 2);
    QVERIFY(!p.showsNoDrive);
    QVERIFY(!p.choice);
    QCOMPARE(p.error, std::optional<QString>("refused"));
    p = drivePage({{a, bad}, QString("A"), true, true, std::nullopt, std::nullopt});
    // The choice outlasts the busy state: while trusting, the cards stop taking clicks but the
    // selected drive remains known.
    QCOMPARE(p.choice->uuid, QString("A"));
    QVERIFY(p.showsProgress);
    QVERIFY(!p.cardsEnabled);

    // The selected drive unplugged: no choice while `selected` stays.
    p = drivePage({{bad}, QString("A"), false, false, std::nullopt, std::nullopt});
    // "A" is no longer among the drives, and the remaining one is not picked in its place.
    QVERIFY(!p.choice);

    // Trusted with its size and the success text.
    DriveRow sized = row("O", "Office", true, true);
    // A size makes the detail show "2 TB" instead of the fixed text used for `office` above.
    sized.total = 2'000'000'000'000;
    p = drivePage({{a, sized},
                   std::nullopt,
                   true,
                   false,
                   QString("Office is now a trusted drive."),
                   QString("x")});
    // Alpha comes first in the list but is not trusted, so the search goes on to Office. Alpha is
    // not offered as a candidate either, because a trusted drive ends the drive page's other work.
    QCOMPARE(p.trusted->uuid, QString("O"));
    QCOMPARE(p.trustedDetail, QString("2 TB"));
    QCOMPARE(p.info, std::optional<QString>("Office is now a trusted drive."));
    QVERIFY(p.candidates.isEmpty());
  }

  // Each row gives the inputs and the complete footer expected for them. `busy` is one word rather
  // than three flags, so a row sets at most one of them.
  void footers_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("hasTrusted");
    QTest::addColumn<bool>("hasChoice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("busy");  // "drive", "source", "running" or empty
    QTest::addColumn<bool>("hasSources");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("welcome") << 0 << false << false << ""
                             << "" << false << false
                             << QStringList{"Set Up Later/on", "|", "Get Started/on/default"};
    QTest::newRow("drive, nothing chosen")
        << 1 << false << false << "Office"
        << "" << false << false
        << QStringList{"Back/on", "Refresh/on", "|", "Trust This Drive/off/default"};
    // The spaces and the tab around "Office" are trimmed before the test for emptiness, so this
    // name passes.
    QTest::newRow("drive, chosen and named")
        << 1 << false << true << " Office\t"
        << "" << false << false
        << QStringList{"Back/on", "Refresh/on", "|", "Trust This Drive/on/default"};
    // Trimming leaves nothing of this name, so the button stays off although a drive is chosen.
    QTest::newRow("drive, name of spaces")
        << 1 << false << true << " \t "
        << "" << false << false
        << QStringList{"Back/on", "Refresh/on", "|", "Trust This Drive/off/default"};
    // The choice and name would allow trusting, so only the busy flag turns the buttons off here.
    // The label changes too, while the button remains the default one.
    QTest::newRow("drive, trusting")
        << 1 << false << true << "Office"
        << "drive" << false << false
        << QStringList{"Back/off", "Refresh/off", "|", "Working…/off/default"};
    // Once a drive is trusted, neither a choice nor a name is needed: both are empty here and
    // Continue is on.
    QTest::newRow("drive, trusted")
        << 1 << true << false << ""
        << "" << false << false << QStringList{"Back/on", "Refresh/on", "|", "Continue/on/default"};
    QTest::newRow("sources, none")
        << 2 << true << false << ""
        << "" << false << false << QStringList{"Back/on", "|", "Continue/off/default"};
    QTest::newRow("sources, one") << 2 << true << false << ""
                                  << "" << true << false
                                  << QStringList{"Back/on", "|", "Continue/on/default"};
    // A source exists, so it is the change in progress alone that disables both buttons.
    QTest::newRow("sources, changing")
        << 2 << true << false << ""
        << "source" << true << false << QStringList{"Back/off", "|", "Continue/off/default"};
    QTest::newRow("ready, drive connected")
        << 3 << true << false << ""
        << "" << true << true
        << QStringList{"Back/on", "|", "Back Up Later/on", "Back Up Now/on/default"};
    QTest::newRow("ready, no drive")
        << 3 << true << false << ""
        << "" << true << false
        << QStringList{"Back/on", "|", "Back Up Later/on", "Back Up Now/off/default"};
    // Step 7 stands for any step past the last and must give the Ready footer. The drive is
    // connected, so only the running backup turns "Back Up Now" off.
    QTest::newRow("ready, running")
        << 7 << true << false << ""
        << "running" << true << true
        << QStringList{"Back/on", "|", "Back Up Later/on", "Back Up Now/off/default"};
  }
  void footers() {
    QFETCH(int, step);
    QFETCH(bool, hasTrusted);
    QFETCH(bool, hasChoice);
    QFETCH(QString, name);
    QFETCH(QString, busy);
    QFETCH(bool, hasSources);
    QFETCH(bool, connected);
    QFETCH(QStringList, buttons);
    FooterInputs in;
    in.step = step;
    in.hasTrusted = hasTrusted;
    // The footer only asks whether there is a choice, so any drive will do.
    if (hasChoice) in.choice = row("A", "Alpha", false, true);
    in.name = name;
    in.driveBusy = busy == "drive";
    in.sourceBusy = busy == "source";
    in.isRunning = busy == "running";
    in.hasSources = hasSources;
    in.hasConnectedDrive = connected;
    QCOMPARE(shown(footer(in)), buttons);
  }

  void stepsMove() {
    using A = Action;
    // Each entry is the step, the action and the step expected after it. Back from 7 and from -1
    // gives 2, because both show the Ready page. The last row holds actions that must leave the
    // step alone.
    const QList<std::tuple<int, Action, int>> cases = {
        {0, A::GetStarted, 1}, {1, A::Back, 0},    {1, A::Continue, 2}, {2, A::Back, 1},
        {2, A::Continue, 3},   {3, A::Back, 2},    {7, A::Back, 2},     {-1, A::Back, 2},
        {1, A::Trust, 1},      {1, A::Refresh, 1}, {3, A::Finish, 3},   {3, A::BackUpNow, 3},
    };
    // The cases share one check, so the message names the one that failed by step and action
    // number: "7 2" is Back on step 7.
    for (const auto& [from, action, to] : cases)
      QVERIFY2(stepAfter(from, action) == to,
               qPrintable(QString("%1 %2").arg(from).arg(int(action))));
    // A new trusted drive moves only the drive step on.
    QCOMPARE(stepAfterTrustedChange(1, 1), 2);
    // Without a trusted drive the drive step stays, as there is nothing to go on with.
    QCOMPARE(stepAfterTrustedChange(1, 0), 1);
    QCOMPARE(stepAfterTrustedChange(0, 1), 0);
    QCOMPARE(stepAfterTrustedChange(3, 2), 3);
  }

  void kinds() {
    // With Git available the details checked here hold no platform wording, so the host's words
    // will do on any system.
    QList<SourceKind> k = sourceKinds(true);
    QCOMPARE(k.size(), 3);
    QCOMPARE(k[2].detail, QString("A folder of mirrored repositories."));
    QVERIFY(k[0].enabled && k[1].enabled && k[2].enabled);
    // The missing-Git hint differs by platform, so the words are passed in explicitly and both
    // versions are checked wherever the test runs.
    k = sourceKinds(false, PlatformWords::onMac);
    QCOMPARE(k[2].detail,
             QString("A folder of mirrored repositories. Needs Apple's developer tools."));
    QCOMPARE(sourceKinds(false, PlatformWords::onLinux)[2].detail,
             QString("A folder of mirrored repositories. Needs Git."));
    QVERIFY(k[0].enabled && k[1].enabled && !k[2].enabled);
  }

  void sourceLines() {
    const SourceRow docs = source("Documents", "folder", "/home/ann/Documents/Work");
    const SourceRow vault =
        source("Vault", "image", "/home/ann/Vault.dmg", {"Missing", "Not encrypted"});
    // A source on its own is also the last row: it offers no Remove and has no line below.
    SourceLine line = sourceLine(docs, {docs}, "/home/ann");
    QCOMPARE(line, (SourceLine{"Folder · Documents › Work", "Ready", "ok", "", false, false}));
    line = sourceLine(docs, {docs, vault}, "/home/ann");
    // The same source with another one after it gains both, though its own texts stay the same.
    QCOMPARE(line, (SourceLine{"Folder · Documents › Work", "Ready", "ok", "", true, true}));
    // The last of two rows can be removed but has no line below. Its two problems are joined by ";
    // " into one tooltip.
    line = sourceLine(vault, {docs, vault}, "/home/ann");
    QCOMPARE(line, (SourceLine{"Encrypted disk image · Vault.dmg", "Needs attention", "warn",
                               "Missing; Not encrypted", true, false}));
    // The last row is found by identity: a name differing only in case is the same row.
    const SourceRow other = source("VAULT", "folder", "/data");
    // `other` is first in the list, yet its id equals that of the last row, so it gets no line.
    // Ids are compared here, not positions or paths.
    QVERIFY(!sourceLine(other, {other, vault}, "/home/ann").ruleBelow);
  }

  void readySummary() {
    // No trusted drive gives no text at all rather than an empty one.
    QCOMPARE(readyDrive({}), std::nullopt);
    DriveRow office = row("O", "Office", true, true);
    office.role = "primary";
    // The size is unknown, so it is left out together with its separator.
    QCOMPARE(readyDrive({office}), std::optional<QString>("Office · Primary"));
    office.total = 512'000'000'000;
    // Only the first trusted drive is described; Travel does not appear.
    QCOMPARE(readyDrive({office, row("T", "Travel", true, true)}),
             std::optional<QString>("Office · 512 GB · Primary"));
    QCOMPARE(readySources({source("Documents", "folder", "/d"), source("Vault", "image", "/v")}),
             QString("Documents, Vault"));
    // Comparing just the beginnings tells the two hints apart and leaves the rest of their wording
    // free to change.
    QVERIFY(readyHint(false).startsWith("Connect and unlock your drive"));
    QVERIFY(readyHint(true).startsWith("After each backup"));
    const QList<Switch> switches = readySwitches();
    // The keys are pinned because the user's choice is stored under them: after a rename, a value
    // stored earlier would no longer be found.
    QCOMPARE(switches[0].key, QString("automaticBackups"));
    QCOMPARE(switches[0].fallback, false);
    QCOMPARE(switches[1].key, QString("automaticEject"));
    QCOMPARE(switches[1].fallback, true);
  }
};

// These rules need no window, so the test runs on a core application and works without a display.
QTEST_GUILESS_MAIN(SetupRulesTest)
#include "setup_rules_test.moc"
