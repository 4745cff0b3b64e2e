// The status views' decisions as tables: banner buttons and their enabling,
// the progress texts, the panel's rows and the activity list's window of
// events.
#include "view_rules.h"

#include <QtTest>

using namespace ViewRules;
using Kind = OverviewState::Kind;

namespace {
// Folds the whole row of buttons into one string, so that a single comparison checks titles, order
// and enabling. A disabled button gets " (off)", and an empty list gives "", which is what the
// ejecting row expects. The look, the action and the reason are left out; a test that cares about
// them must read the button itself.
QString describe(const QList<BannerButton>& buttons) {
  QStringList parts;
  for (const BannerButton& b : buttons) parts << b.title + (b.enabled ? "" : " (off)");
  return parts.join(", ");
}
// Locale and zone are fixed because activitySubtitle otherwise takes the machine's own, and the
// expected time of day would then differ from one computer to the next.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
const QTimeZone kZone = QTimeZone::utc();
}  // namespace

// Qt Test runs the private slots as test functions and takes a slot named like another plus
// "_data" as that one's table, so banner() runs once for each row of banner_data(). Renaming one
// of such a pair without the other breaks the link.
class ViewRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // The values of a row are streamed in the order of the columns and must have exactly their
  // types. That is why a Kind is stored as int here and cast back in banner().
  void banner_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("canCancel");  // -1 without a run record
    QTest::addColumn<bool>("ejecting");
    QTest::addColumn<bool>("drive");
    QTest::addColumn<bool>("lastBackup");
    QTest::addColumn<QString>("buttons");
    const int working = int(Kind::working), problem = int(Kind::problem),
              attention = int(Kind::attention), empty = int(Kind::empty), safe = int(Kind::safe);
    // In the working state the record alone decides the button: 1 leaves Cancel Safely enabled,
    // while 0 and a missing record both show it disabled rather than dropping it.
    QTest::newRow("running, may cancel")
        << working << "Backing up to Office" << 1 << false << true << true << "Cancel Safely";
    QTest::newRow("publishing") << working << "Backing up to Office" << 0 << false << true << true
                                << "Cancel Safely (off)";
    QTest::newRow("launching, no record")
        << working << "Starting…" << -1 << false << true << true << "Cancel Safely (off)";
    // An ejection has no run to cancel.
    QTest::newRow("ejecting, record still cancellable")
        << working << "Ejecting Office…" << 1 << true << true << true << "";
    // Back Up Now is expected to stay enabled although no drive is connected and no backup exists.
    QTest::newRow("problem") << problem << "The last backup didn't finish" << 0 << false << false
                             << false << "Show Activity, Back Up Now";
    // For the attention kind the title's wording picks the buttons. A title with "restore test" in
    // it gets the single Test Restore Now, which needs a connected drive: it is off here and on in
    // the next row.
    QTest::newRow("no test yet, no drive") << attention << "No restore test yet" << 0 << false
                                           << false << true << "Test Restore Now (off)";
    QTest::newRow("old test, drive") << attention << "Your last restore test was 9 days ago" << 0
                                     << false << true << true << "Test Restore Now";
    // A drive is connected, so it is the missing last backup that turns the test off: there is
    // nothing to restore yet.
    QTest::newRow("space warning without a backup")
        << attention << "Your drive is getting full" << 0 << false << true << false
        << "Back Up Now, Test Restore (off)";
    // The capitals keep this title from counting as one about the restore test, so the usual pair
    // of buttons is expected instead of the single one.
    QTest::newRow("case-sensitive search") << attention << "Restore Test due" << 0 << false << true
                                           << true << "Back Up Now, Test Restore";
    QTest::newRow("empty, no drive") << empty << "No backups yet" << -1 << false << false << false
                                     << "Back Up Now, Test Restore (off)";
    QTest::newRow("safe") << safe << "Your backups are safe" << 0 << false << true << true
                          << "Back Up Now, Test Restore";
  }
  void banner() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, canCancel);
    QFETCH(bool, ejecting);
    QFETCH(bool, drive);
    QFETCH(bool, lastBackup);
    QFETCH(QString, buttons);
    const OverviewState state{Kind(kind), title, {}};
    // The column's -1 becomes an empty optional, 0 false and 1 true. The fields busy and
    // connectedDrives keep their defaults here; the two tests below cover them.
    const BannerInputs in{
        .runCanCancel = canCancel < 0 ? std::nullopt : std::optional<bool>(canCancel == 1),
        .ejecting = ejecting,
        .hasConnectedDrive = drive,
        .hasLastBackup = lastBackup};
    QCOMPARE(describe(bannerButtons(state, in)), buttons);
  }

  // An engine that wrote its final record but has not exited yet: the
  // outcome shows, and nothing new can start until it has.
  void bannerWhileAnEngineFinishes() {
    // The values go by position: runCanCancel, ejecting, hasConnectedDrive, hasLastBackup, busy.
    // Apart from busy they equal the "safe" row of the table, where both buttons are on, so busy
    // alone accounts for the difference.
    const BannerInputs busy{false, false, true, true, true};
    QCOMPARE(describe(bannerButtons({Kind::safe, "Your backups are safe", {}}, busy)),
             QString("Back Up Now (off), Test Restore (off)"));
    // Show Activity stays enabled because it only opens a view and starts no run.
    QCOMPARE(describe(bannerButtons({Kind::problem, "The last backup didn't finish", {}}, busy)),
             QString("Show Activity, Back Up Now (off)"));
    QCOMPARE(describe(bannerButtons({Kind::attention, "No restore test yet", {}}, busy)),
             QString("Test Restore Now (off)"));
  }

  // With two drives connected the engine refuses to back up or test: the
  // buttons say why instead of starting what fails.
  void bannerWithTwoDrives() {
    // busy is false and both a drive and a backup exist, so only the two names can disable the
    // buttons.
    BannerInputs two{false, false, true, true, false, {"Office", "Home"}};
    const QString reason =
        "Office and Home are connected. Backups and restore tests use one drive at a time: eject "
        "one to start.";
    const QList<BannerButton> safe = bannerButtons({Kind::safe, "Your backups are safe", {}}, two);
    QCOMPARE(describe(safe), QString("Back Up Now (off), Test Restore (off)"));
    QCOMPARE(safe[0].reason, reason);
    QCOMPARE(safe[1].reason, reason);
    QCOMPARE(describe(bannerButtons({Kind::attention, "No restore test yet", {}}, two)),
             QString("Test Restore Now (off)"));
    QCOMPARE(describe(bannerButtons({Kind::problem, "The last backup didn't finish", {}}, two)),
             QString("Show Activity, Back Up Now (off)"));
    // Commas separate the names except before the last, which gets "and".
    QCOMPARE(oneDriveReason({"A", "B", "C"}),
             QString("A, B and C are connected. Backups and restore tests use one drive at a "
                     "time: eject one to start."));
    // The same inputs with a single name give enabled buttons and an empty reason again: the
    // number of names decides, not hasConnectedDrive, which stays true throughout.
    two.connectedDrives = {"Office"};
    QCOMPARE(describe(bannerButtons({Kind::safe, "Your backups are safe", {}}, two)),
             QString("Back Up Now, Test Restore"));
    QCOMPARE(bannerButtons({Kind::safe, "Your backups are safe", {}}, two)[0].reason, QString());
  }

  // Samples one property or so of each look instead of comparing whole BannerLook values. The
  // colours are palette member names, so a renamed palette member has to be changed here too.
  void bannerLooks() {
    QCOMPARE(bannerLook(Kind::working).outline, true);
    QCOMPARE(bannerLook(Kind::empty).symbol, QString("shield"));
    QCOMPARE(bannerLook(Kind::problem).background, QString("warn"));
    QCOMPARE(bannerLook(Kind::attention).outline, false);
    QCOMPARE(bannerLook(Kind::safe).symbolColour, QString("onSafe"));
  }

  void progressTexts() {
    // 0.999 × 100 is 99.9, cut to 99. Rounding would announce 100 percent while work is still
    // left.
    QCOMPARE(progressAnnouncement(0.999), QString("Progress 99 percent"));
    QCOMPARE(progressAnnouncement(1), QString("Progress 100 percent"));
    QCOMPARE(progressAnnouncement(0), QString("Progress 0 percent"));
    QCOMPARE(progressCount(false, 1, 3), QString("1 of 3 items"));
    // Saving takes precedence over the numbers, even when all the items are done.
    QCOMPARE(progressCount(true, 3, 3), QString("Saving to the drive"));
    QCOMPARE(progressCount(false, 0, 0),
             QString());  // the drive is checked before the items are known
    QCOMPARE(idleText(true),
             QString("Nothing running. The next backup starts when a trusted drive is connected."));
    QCOMPARE(idleText(false),
             QString("Nothing running. Click Back Up Now when a destination drive is connected."));
    // With manual backups a connected drive changes the sentence and is named in it. With
    // automatic ones, checked next, the sentence stays the same as with no drive.
    QCOMPARE(idleText(false, false, {std::nullopt, {"Office"}}),
             QString("Nothing running. Click Back Up Now to back up to Office."));
    QCOMPARE(idleText(true, false, {std::nullopt, {"Office"}}),
             QString("Nothing running. The next backup starts when a trusted drive is connected."));
    for (const bool automatic : {false, true})
      QCOMPARE(idleText(automatic, false, {std::nullopt, {"Office", "Travel"}}),
               QString("Nothing running. Backups use one trusted drive at a time: eject the others "
                       "to back up."));
    // An ejection outranks the advice about two connected drives, which these names would
    // otherwise bring up.
    QCOMPARE(idleText(false, false, {QString("Travel"), {"Office", "Travel"}}),
             QString("Ejecting Travel… Don't unplug it yet."));
    // An optional holding an empty string means that an ejection runs for a drive whose name is
    // unknown, and the text falls back to "your drive". std::nullopt would mean no ejection at
    // all.
    QCOMPARE(idleText(false, false, {QString(), {}}),
             QString("Ejecting your drive… Don't unplug it yet."));
    // Starting comes first of all, even before a running ejection.
    QCOMPARE(idleText(false, true, {QString("Travel"), {}}), QString("Starting…"));
    // At launch, before the drive list names the trusted drive mounted.
    QCOMPARE(idleText(false, false, {std::nullopt, {}, true}),
             QString("Nothing running. Click Back Up Now to back up to your drive."));
    QCOMPARE(itemLook(RunProgressItem::State::waiting).nameColour, QString("muted"));
    QCOMPARE(itemLook(RunProgressItem::State::working).heavy, true);
    QCOMPARE(itemLook(RunProgressItem::State::verified).symbol, QString("checkmark.circle.fill"));
  }

  // In the expected rows "*" marks a bold title, "| " a hairline above the row and " (off)" a
  // disabled one.
  void panel_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("canCancel");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<QString>("rows");
    QTest::newRow("nothing connected")
        << false << -1 << "" << false << false
        << "Back Up Now*, Test Restore, Eject Drive (off), | Open Halvorn Backup, Quit";
    // The Eject row takes its title from the drive's name and its enabling from usbConnected.
    // Mounted but unnamed gives an enabled "Eject Drive"; the next row, named but unmounted, gives
    // "Eject Office (off)".
    QTest::newRow("mounted before the list shows it")
        << false << 0 << "" << true << false
        << "Back Up Now*, Test Restore, Eject Drive, | Open Halvorn Backup, Quit";
    QTest::newRow("listed but unmounted")
        << false << 0 << "Office" << false << false
        << "Back Up Now*, Test Restore, Eject Office (off), | Open Halvorn Backup, Quit";
    // A run replaces both starting rows with Cancel Safely and disables Eject and Quit.
    // runCanCancel affects the first row alone, as the next case shows.
    QTest::newRow("running, cancellable")
        << true << 1 << "Office" << true << false
        << "Cancel Safely, Eject Office (off), | Open Halvorn Backup, Quit (off)";
    QTest::newRow("launching on a finished record")
        << true << 0 << "Office" << true << false
        << "Cancel Safely (off), Eject Office (off), | Open Halvorn Backup, Quit (off)";
    QTest::newRow("restoring in the app")
        << false << -1 << "Office" << true << true
        << "Back Up Now*, Test Restore, Eject Office, | Open Halvorn Backup, Quit (off)";
  }
  void panel() {
    QFETCH(bool, running);
    QFETCH(int, canCancel);
    QFETCH(QString, drive);
    QFETCH(bool, usb);
    QFETCH(bool, restoring);
    QFETCH(QString, rows);
    QStringList got;
    // The values go by position up to restoreBusy, and the remaining fields keep their defaults.
    // An empty drive column stands for no named drive.
    for (const PanelRow& r : panelRows(
             {running, canCancel < 0 ? std::nullopt : std::optional<bool>(canCancel == 1),
              drive.isEmpty() ? std::nullopt : std::optional<QString>(drive), usb, restoring}))
      got << QString(r.divider ? "| " : "") + r.title + (r.bold ? "*" : "") +
                 (r.enabled ? "" : " (off)");
    QCOMPARE(got.join(", "), rows);
    // The pill and symbol checks don't depend on the table and simply repeat for each row. The
    // parentheses around PillText keep the comma inside its braces from being read as a separator
    // of macro arguments.
    QCOMPARE(panelPill({}), (PillText{"No drive connected", PillKind::off}));
    QCOMPARE(panelPill({"Office"}), (PillText{"Office connected", PillKind::ok}));
    QCOMPARE(panelPill({"Office", "Travel"}), (PillText{"2 drives connected", PillKind::ok}));
    QCOMPARE(panelSymbol(Kind::empty).first, QString("shield"));
    QCOMPARE(panelSymbol(Kind::attention),
             qMakePair(QString("exclamationmark.shield"), QString("onWarn")));
  }

  void panelWhileFinishingAndWithTwoDrives() {
    // Unlike panel(), this puts the uuid in brackets, to show which drive an Eject row acts on,
    // and leaves out bold and divider.
    const auto rows = [](const PanelInputs& in) {
      QStringList got;
      for (const PanelRow& r : panelRows(in))
        got << r.title + (r.enabled ? "" : " (off)") +
                   (r.uuid.isEmpty() ? "" : " [" + r.uuid + "]");
      return got.join(", ");
    };
    // isRunning is still true, so Eject and Quit stay off, but finishing, the sixth value, swaps
    // Cancel Safely for the two disabled starting rows.
    PanelInputs finishing{true, false, QString("Office"), true, false, true, {}};
    QCOMPARE(rows(finishing), QString("Back Up Now (off), Test Restore (off), Eject Office (off), "
                                      "Open Halvorn Backup, Quit (off)"));
    const PanelInputs two{false,
                          std::nullopt,
                          QString("Office"),
                          true,
                          false,
                          false,
                          {{"Office", "UUID-A"}, {"Home", "UUID-B"}}};
    // Two drives alone don't disable the starting rows: panelRows relies on the caller to pass
    // startBlocked, as the next case does.
    QCOMPARE(rows(two),
             QString("Back Up Now, Test Restore, Eject Office [UUID-A], Eject Home [UUID-B], "
                     "Open Halvorn Backup, Quit"));
    PanelInputs blocked = two;
    blocked.startBlocked = oneDriveReason({"Office", "Home"});
    QCOMPARE(rows(blocked),
             QString("Back Up Now (off), Test Restore (off), Eject Office [UUID-A], Eject Home "
                     "[UUID-B], Open Halvorn Backup, Quit"));
    // The note belongs to row 1, Test Restore, so that it stands below both rows it explains.
    QCOMPARE(panelRows(blocked)[1].note, blocked.startBlocked);
    // An ejection has no run to cancel.
    PanelInputs ejecting{true, true, QString("Office"), true, false, false, {}, true};
    QCOMPARE(rows(ejecting), QString("Back Up Now (off), Test Restore (off), Eject Office (off), "
                                     "Open Halvorn Backup, Quit (off)"));
  }

  void activity() {
    // This is 10:15 in UTC, so one day (86,400 s) earlier reads "yesterday at 10:15" and 60 s
    // earlier is still today.
    const double now = 1'765'880'100;
    QCOMPARE(activitySubtitle(std::nullopt, now), QString("Nothing has run yet"));
    // Between the time and AM stands a narrow no-break space (U+202F), not a plain one. The status
    // "completed" is shown as "New backup".
    QCOMPARE(activitySubtitle(ActivityRun{now - 86'400, RunStatus::State::completed, "completed"},
                              now, kLocale, kZone),
             QString("Last run yesterday at 10:15\u202FAM \u00B7 New backup"));
    QVERIFY(activitySubtitle(ActivityRun{now - 60, RunStatus::State::running, "running"}, now,
                             kLocale, kZone)
                .startsWith("Running since today at "));
    QVERIFY(activitySubtitle(ActivityRun{now - 60, RunStatus::State::interrupted, "interrupted"},
                             now, kLocale, kZone)
                .endsWith(" \u00B7 Interrupted"));

    struct Case {
      int events;
      bool running;
      bool lastRepeats;
      int first, count, live;
    };
    // At most 40 events are shown, so 41 start at index 1. live counts within the shown rows: the
    // newest of those 41 has index 40 in the model but is row 39. A repeated last event is dropped
    // before the window is taken: 42 become 41, hence first 1 again. A lone event has none before
    // it to repeat, so the flag changes nothing.
    for (const Case c : {Case{0, true, false, 0, 0, -1}, Case{40, false, false, 0, 40, -1},
                         Case{41, false, false, 1, 40, -1}, Case{41, true, false, 1, 40, 39},
                         Case{3, true, false, 0, 3, 2},
                         // The final step logged twice is listed once.
                         Case{12, false, true, 0, 11, -1}, Case{41, false, true, 0, 40, -1},
                         Case{42, true, true, 1, 40, 39}, Case{1, false, true, 0, 1, -1}}) {
      // A failed QCOMPARE leaves the test function at once, so the cases after it don't run.
      const ShownEvents shown = shownEvents(c.events, c.running, c.lastRepeats);
      QCOMPARE(shown.first, c.first);
      QCOMPARE(shown.count, c.count);
      QCOMPARE(shown.live, c.live);
    }
  }
};

// Creates no application object; the functions under test need none, as they work on plain values.
QTEST_APPLESS_MAIN(ViewRulesTest)
#include "view_rules_test.moc"
