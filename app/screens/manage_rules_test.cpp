// The management pages' rules: the marker summary and pill, the drives
// page's enabling, and the add-drive sheet's candidates, name taking,
// enabling and copy source.
#include "manage_rules.h"
#include "points_rules.h"
#include "setup_rules.h"
#include "source_rules.h"

#include <QtTest>

using namespace ManageRules;

// QTest keeps table cells as metatype values, so `addColumn` and `QFETCH` need this before they
// can hold the struct. It has to stand outside every namespace, which is why the name is written
// in full.
Q_DECLARE_METATYPE(ManageRules::DriveButtons)

namespace {

// Builds the smallest drive a rule can judge. The volume name doubles as the drive's name, and the
// role and marker fields keep their `DriveRow` defaults, so a case that depends on them sets them
// itself.
DriveRow row(const QString& uuid, const QString& volume, bool trusted, bool connected,
             bool eligible = true, bool hasLibrary = false) {
  DriveRow d;
  d.uuid = uuid;
  d.name = volume;
  d.volumeName = volume;
  d.trusted = trusted;
  d.connected = connected;
  // A drive that is away is not eligible either, whatever the caller passes: `row("G", "Gone",
  // false, false)` leaves `eligible` at its default of true, yet the row gets false.
  d.eligible = connected && eligible;
  d.hasLibrary = hasLibrary;
  return d;
}

// Takes the row by value, so a shared row such as `office` stays unmarked for the next case. An
// empty `markerOK` means a marked drive without a check result, which differs from a drive never
// marked.
DriveRow marked(DriveRow d, std::optional<bool> markerOK) {
  d.marked = true;
  d.markerOK = markerOK;
  return d;
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in `_data`
// first to fill its table. A new test therefore has to be a private slot, and a table has to match
// its test's name exactly.
class ManageRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // The summary speaks of connected drives only, while the pill looks at all trusted ones. The
  // rows keep these two scopes apart.
  void marker_data() {
    QTest::addColumn<QList<DriveRow>>("trusted");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("pill");
    const DriveRow office = row("A", "Office", true, true);
    const DriveRow travel = row("B", "Travel", true, true);
    // With no connected drive there is nothing to summarise, but the pill stays "On" because no
    // mismatch is known.
    QTest::newRow("none connected")
        << QList<DriveRow>{row("A", "Office", true, false)} << "Connect a drive to check it."
        << "On";
    // Office is marked without a check result and reads "matches"; Travel carries no marker yet
    // and reads "being added". Neither counts as a mismatch for the pill.
    QTest::newRow("absent check counts as matching")
        << QList<DriveRow>{marked(office, std::nullopt), travel}
        << "Office: matches; Travel: being added."
        << "On";
    // A single false is enough to turn the pill, while the summary still reports each drive by
    // itself, in list order and joined by semicolons.
    QTest::newRow("one mismatch among matches")
        << QList<DriveRow>{marked(office, true), marked(travel, false)}
        << "Office: matches; Travel: doesn't match."
        << "Mismatch";
    // The same disconnected drive is left out of the summary and still counted by the pill, so the
    // last known mismatch does not vanish on unplugging.
    QTest::newRow("a disconnected mismatch still turns the pill")
        << QList<DriveRow>{marked(row("A", "Office", true, false), false)}
        << "Connect a drive to check it."
        << "Mismatch";
  }
  void marker() {
    QFETCH(QList<DriveRow>, trusted);
    QFETCH(QString, summary);
    QFETCH(QString, pill);
    QCOMPARE(markerSummary(trusted), summary);
    QCOMPARE(markerPill(trusted).text, pill);
    // The kind is derived from the expected text, which ties the pair together: "On" must come
    // with "ok", and the mismatch text with "bad".
    QCOMPARE(markerPill(trusted).kind, QString(pill == "On" ? "ok" : "bad"));
  }

  void shownTabFallsBackToAutomation() {
    QCOMPARE(shownTab("retention"), SettingsTab::Retention);
    QCOMPARE(shownTab("security"), SettingsTab::Security);
    QCOMPARE(shownTab("automation"), SettingsTab::Automation);
    // Tab values are matched with their case. "Security" is not the option value "security", so it
    // is as unknown as the empty string and lands on Automation.
    QCOMPARE(shownTab("Security"), SettingsTab::Automation);
    QCOMPARE(shownTab(""), SettingsTab::Automation);
  }

  // Pins the stored keys and their order. A setting saved under a key that is later renamed would
  // no longer be found, and its switch would show the fallback instead.
  void automationDefaults() {
    QStringList keys;
    QList<bool> fallbacks;
    for (const AutomationSwitch& s : automationSwitches()) {
      keys << s.key;
      fallbacks << s.fallback;
    }
    QCOMPARE(keys,
             QStringList({"automaticBackups", "testAfterBackup", "automaticEject", "remindTest"}));
    // Compared by position with the keys above: testing after a backup and the test reminder start
    // on, automatic backups and automatic ejection start off.
    QCOMPARE(fallbacks, QList<bool>({false, true, false, true}));
  }

  // Each row gives one state of the page and the five buttons expected for it. The initialisers
  // are positional, so a new field in `DriveButtons` has to be added in the same place in each
  // row.
  void driveButtons_data() {
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("trusted");
    QTest::addColumn<DriveButtons>("buttons");
    //                                                          add    role   replace stop   eject
    QTest::newRow("idle, one drive")
        << false << false << 1 << DriveButtons{true, true, true, false, true};
    // Differs from the row above only in the count: with two trusted drives one may be dropped,
    // with a single one "Stop Trusting…" stays off.
    QTest::newRow("idle, two drives")
        << false << false << 2 << DriveButtons{true, true, true, true, true};
    // A running drive change blocks everything that would start another one, but leaves ejecting
    // enabled.
    QTest::newRow("drive change") << true << false << 2
                                  << DriveButtons{false, false, false, false, true};
    // A backup run is the mirror case: ejecting is off, and the role controls alone stay usable.
    QTest::newRow("run: role stays")
        << false << true << 2 << DriveButtons{false, true, false, false, false};
  }
  void driveButtons() {
    QFETCH(bool, busy);
    QFETCH(bool, running);
    QFETCH(int, trusted);
    QFETCH(DriveButtons, buttons);
    // The name is qualified because this slot is also called `driveButtons` and would hide the
    // rule. The braces fill `DrivesPageInputs` by position, so swapping the two bools would still
    // compile.
    QVERIFY(ManageRules::driveButtons({busy, running, trusted}) == buttons);
  }

  // The texts that name how a drive is encrypted, in each platform's words:
  // the macOS ones exactly, and on Linux what its platform checks.
  void platformTexts_data() {
    // Both word tables are passed in explicitly, so a run on either platform checks the macOS and
    // the Linux texts.
    QTest::addColumn<bool>("mac");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("overview");
    QTest::addColumn<QString>("needed");
    QTest::addColumn<QString>("formatHelp");
    QTest::newRow("macOS")
        << true << "APFS encrypted"
        << "Connect and unlock the drive. It must be external and formatted as APFS (Encrypted)."
        << "Add your first destination drive: an external drive formatted as APFS (Encrypted)."
        << "An external drive formatted as APFS (Encrypted)"
        << "Disk Utility can format one. Formatting erases the drive.";
    QTest::newRow("Linux")
        << false << "dm-crypt encrypted"
        << "Connect and unlock the drive. It must be external and encrypted with dm-crypt (for "
           "example LUKS)."
        << "Add your first destination drive: an external drive encrypted with dm-crypt (for "
           "example LUKS)."
        << "An external drive encrypted with dm-crypt (for example LUKS)"
        << "A disk tool such as GNOME Disks can format one with LUKS encryption. Formatting erases "
           "the drive.";
  }
  void platformTexts() {
    QFETCH(bool, mac);
    QFETCH(QString, card);
    QFETCH(QString, sheet);
    QFETCH(QString, overview);
    QFETCH(QString, needed);
    QFETCH(QString, formatHelp);
    const PlatformWords::Words& words = mac ? PlatformWords::onMac : PlatformWords::onLinux;
    DriveRow d = row("A", "Office", true, true);
    QCOMPARE(volumeLine(d, words), "Volume Office · " + card);
    // The volume name is shown only for a connected drive that has one. This row is away and the
    // next check clears the name; both must shrink to the encryption text alone.
    QCOMPARE(volumeLine(row("A", "Office", true, false), words), card);
    d.volumeName.clear();
    QCOMPARE(volumeLine(d, words), card);
    const AddDriveInputs in{.drives = {d},
                            .replacing = std::nullopt,
                            .selected = std::nullopt,
                            .name = "",
                            .copy = true,
                            .driveBusy = false};
    QCOMPARE(addDriveSheet(in, words).explanation, sheet);
    QCOMPARE(PlatformWords::firstDriveHint(words), overview);
    // Shares the `sheet` column with the explanation above, so the add-drive sheet and the connect
    // hint cannot drift apart.
    QCOMPARE(PlatformWords::connectHint(words), sheet);
    QCOMPARE(PlatformWords::neededDrive(words), needed);
    QCOMPARE(QString::fromUtf8(words.formatHelp), formatHelp);
  }

  // Every other text that names something of the platform: the macOS texts
  // exactly, and none of their Mac-only names left in the Linux ones.
  void platformOnlyNames() {
    // Gathers the texts through the same calls for either platform, so the two lists can be
    // compared in length. A new text that names something of the platform belongs in here to be
    // covered by the checks below.
    const auto texts = [](const PlatformWords::Words& words) {
      QStringList all;
      for (const SourceRules::SourceType& type : SourceRules::types(words))
        all << type.subtitle << type.note;
      for (const SetupRules::SourceKind& kind : SetupRules::sourceKinds(false, words))
        all << kind.detail;
      for (const SetupRules::Switch& line : SetupRules::readySwitches(words)) all << line.detail;
      all << PointsRules::emptyManifestText(false, true, words);
      for (const ManageRules::AutomationSwitch& line : automationSwitches(words))
        all << line.detail;
      // These words are plain UTF-8 bytes, so they are decoded explicitly before they join the
      // list.
      for (const char* note :
           {words.ownDiskNote, words.rememberedRuns, words.closingNote, words.privacyNote})
        all << QString::fromUtf8(note);
      return all;
    };
    const QStringList mac = texts(PlatformWords::onMac);
    // `contains` on a string list compares whole entries, so each expected text must match in
    // full, down to its punctuation; a matching part is not enough.
    for (const QString& expected :
         {QString("Any folder on this Mac. Every file is checked."),
          QString("An encrypted .dmg, copied byte for byte."),
          QString("Must be on this Mac's encrypted disk. Folders on external drives aren't "
                  "supported yet."),
          QString(
              "Must be on this Mac's encrypted disk. Close (eject) the image before backing up."),
          QString("A folder of mirrored repositories. Needs Apple's developer tools."),
          QString("Keeps it offline and safe from anything that goes wrong on this Mac."),
          QString("This is an older recovery point from before 2.3. It's kept as it is; open it in "
                  "Finder to look "
                  "inside."),
          QString("Everything you add must be on this Mac's own encrypted disk. Folders on other "
                  "external drives "
                  "aren't supported yet."),
          QString("Below are the recent backups this Mac remembers."),
          QString("The background helper watches for your drives."),
          QString("Closing the window never stops a backup. The menu bar icon stays available, and "
                  "the background "
                  "helper opens Halvorn Backup when a trusted drive is connected."),
          QString("Halvorn Backup stores no passwords and sends nothing anywhere, except fetching "
                  "your Git mirrors "
                  "from GitHub with your existing login.")})
      QVERIFY2(mac.contains(expected), qPrintable(expected));
    const QStringList linux = texts(PlatformWords::onLinux);
    // Catches an entry that one platform has and the other lacks, which the search for forbidden
    // names would not notice.
    QCOMPARE(linux.size(), mac.size());
    for (const QString& text : linux) {
      QVERIFY2(!text.isEmpty(), "an empty Linux text");
      // Here the search is for a part of the text, with case: "Machine" would be refused because
      // of "Mac", while "machine" would pass.
      for (const char* macOnly :
           {"Mac", "Finder", "Apple", "GitHub", "menu bar", ".dmg", "background helper"})
        QVERIFY2(!text.contains(QLatin1String(macOnly)), qPrintable(text));
    }
    // The loop above only shows what is absent. These two lines pin actual Linux wording.
    QVERIFY(linux.contains("Any folder on this computer. Every file is checked."));
    QVERIFY(linux.contains("A folder of mirrored repositories. Needs Git."));
  }

  void cardTexts() {
    DriveRow d = row("A", "Office", true, true);
    // The expected text is built from the host's own words, so the check holds on whichever
    // platform runs it.
    QCOMPARE(volumeLine(d), "Volume Office · " + QString::fromUtf8(PlatformWords::host.encrypted));
    d.role = "primary";
    // Choosing the role a drive already has must not bother the model; only a different one counts
    // as a change.
    QVERIFY(!changesRole(d, "primary"));
    QVERIFY(changesRole(d, "secondary"));
    // Trusted and connected is not enough for "Eject": this row fails on eligibility alone.
    QVERIFY(!showsEject(row("A", "Office", true, true, false)));
    QCOMPARE(stopTrustingTitle(d), QString("Stop trusting Office?"));
    QCOMPARE(stopTrustingTitle(std::nullopt), QString("Stop trusting this drive?"));
  }

  // One message serves two places, and the busy flag decides which: the muted working text during
  // a drive change, the strip's info text afterwards. It never shows in both.
  void stripWhileBusy() {
    const std::optional<QString> text = QString("Adding Travel…");
    QVERIFY(!stripInfo(true, text).has_value());
    QCOMPARE(workingText(true, text).value_or(""), *text);
    QCOMPARE(stripInfo(false, text).value_or(""), *text);
    QVERIFY(!workingText(false, text).has_value());
    // Messages left from an ejection asked for elsewhere stay hidden, even when both texts are
    // present.
    QVERIFY(ejectLines(false, QString("ejected"), QString("failed")) == Lines{});
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    QVERIFY((ejectLines(true, std::nullopt, QString("failed")) ==
             Lines{std::nullopt, QString("failed")}));
  }

  // Office is dropped as trusted and Gone as disconnected. Locked stays although it is not
  // eligible, so the sheet can still list it.
  void candidatesAndChoice() {
    const QList<DriveRow> drives{row("T", "Office", true, true), row("P", "Photos", false, true),
                                 row("X", "Locked", false, true, false),
                                 row("G", "Gone", false, false)};
    const QList<DriveRow> c = candidates(drives);
    QCOMPARE(c.size(), 2);
    QCOMPARE(c[0].uuid, QString("P"));
    QCOMPARE(c[1].uuid, QString("X"));
    QCOMPARE(choice(c, QString("X"))->uuid, QString("X"));  // eligibility is not the choice's test
    // Gone is among the drives but not among the candidates, so selecting it gives nothing. The
    // selection is always looked up in the filtered list.
    QVERIFY(!choice(c, QString("G")).has_value());
    QVERIFY(!choice(c, std::nullopt).has_value());
  }

  // The candidates are always Photos and Archive. A name equal to one of those volumes is taken as
  // filled in by an earlier choice and may be replaced; anything else counts as typed.
  void nameTaking_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty takes the volume") << ""
                                            << "Photos"
                                            << "Photos";
    QTest::newRow("a candidate's volume is replaced") << "Photos"
                                                      << "Archive"
                                                      << "Archive";
    QTest::newRow("typed is kept") << "Office"
                                   << "Archive"
                                   << "Office";
    // No candidate is called Travel, so the rule cannot tell this name from a typed one and keeps
    // it.
    QTest::newRow("a volume no longer a candidate counts as typed") << "Travel"
                                                                    << "Photos"
                                                                    << "Travel";
    QTest::newRow("exact match only") << "photos"
                                      << "Archive"
                                      << "photos";
  }
  void nameTaking() {
    QFETCH(QString, name);
    QFETCH(QString, chosen);
    QFETCH(QString, after);
    const QList<DriveRow> c{row("P", "Photos", false, true), row("A", "Archive", false, true)};
    // Any value other than "Photos" picks Archive, so a row for another drive needs a change here
    // as well.
    const DriveRow drive = chosen == "Photos" ? c[0] : c[1];
    QCOMPARE(nameAfterChoosing(name, drive, c), after);
  }

  void trimming() {
    // The no-break space is a Unicode space separator and goes like the others. In this literal it
    // is two UTF-8 bytes, hence `fromUtf8`.
    QCOMPARE(trimmedName(QString::fromUtf8(" \t Office\u00a0 ")), QString("Office"));
    // A line break is not trimmed and also shields whatever lies behind it.
    QCOMPARE(trimmedName("\nOffice\n"), QString("\nOffice\n"));
    QCOMPARE(trimmedName("   "), QString());
  }

  // An empty `selected` stands for no selection, and "Z" for a drive that was chosen and then
  // left. Most rows change one thing from "chosen and named", which shows what alone blocks
  // submitting.
  void sheet_data() {
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("replacedConnected");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("canSubmit");
    QTest::newRow("nothing chosen") << false << true << ""
                                    << "Photos" << false << false;
    QTest::newRow("chosen and named") << false << true << "P"
                                      << "Photos" << false << true;
    QTest::newRow("name of spaces") << false << true << "P"
                                    << " \t " << false << false;
    QTest::newRow("busy") << false << true << "P"
                          << "Photos" << true << false;
    QTest::newRow("chosen drive left") << false << true << "Z"
                                       << "Photos" << false << false;
    QTest::newRow("replacing, old drive connected") << true << true << "P"
                                                    << "Photos" << false << true;
    // The replaced drive is what gets copied, so nothing can be submitted until it is connected
    // again.
    QTest::newRow("replacing, old drive away") << true << false << "P"
                                               << "Photos" << false << false;
  }
  void sheet() {
    QFETCH(bool, replacing);
    QFETCH(bool, replacedConnected);
    QFETCH(QString, selected);
    QFETCH(QString, name);
    QFETCH(bool, busy);
    QFETCH(bool, canSubmit);
    // The old drive is in the list in every row, also when nothing is replaced. It is trusted and
    // so never a candidate, which leaves Photos as the only one.
    const DriveRow old = row("T", "Office", true, replacedConnected, true, true);
    AddDriveInputs in{
        .drives = {old, row("P", "Photos", false, true)},
        .replacing = replacing ? std::optional<DriveRow>(old) : std::nullopt,
        .selected = selected.isEmpty() ? std::nullopt : std::optional<QString>(selected),
        .name = name,
        .copy = true,
        .driveBusy = busy};
    const AddDriveSheetState s = addDriveSheet(in);
    QCOMPARE(s.canSubmit, canSubmit);
    QCOMPARE(s.title, replacing ? QString("Replace Office") : QString("Add a destination drive"));
    QCOMPARE(s.primaryTitle, replacing ? QString("Copy and Add") : QString("Add Drive"));
    QCOMPARE(s.replacedMissing.has_value(), replacing && !replacedConnected);
    QCOMPARE(s.closeTitle, busy ? QString("Working…") : QString("Close"));
    // While replacing, the role is taken over from the old drive, so the sheet must not offer a
    // choice of it.
    QVERIFY(!s.showsRole || !replacing);
  }

  void copySourceAndToggle() {
    const DriveRow office = row("T", "Office", true, true, true, true);
    const DriveRow fresh = row("P", "Photos", false, true);
    const DriveRow holding = row("H", "Holding", false, true, true, true);
    AddDriveInputs in{.drives = {office, fresh, holding},
                      .replacing = std::nullopt,
                      .selected = QString("P"),
                      .name = "Photos",
                      .copy = true,
                      .driveBusy = false};
    AddDriveSheetState s = addDriveSheet(in);
    // Office is trusted, connected and holds a library, and Photos holds none: the toggle is
    // offered only when both sides fit.
    QCOMPARE(s.copyToggle.value_or(""), QString("Copy existing backups from Office (recommended)"));
    QCOMPARE(copyFrom(in)->uuid, QString("T"));
    in.copy = false;
    QVERIFY(!copyFrom(in).has_value());

    // A chosen drive that already holds a library: no toggle, no copy.
    in.copy = true;
    // `copy` is on again here, so the missing copy source can only come from the library on the
    // chosen drive.
    in.selected = QString("H");
    QVERIFY(!addDriveSheet(in).copyToggle.has_value());
    QVERIFY(!copyFrom(in).has_value());

    // No connected trusted drive holds a library.
    AddDriveInputs bare{
        {row("T", "Office", true, true), fresh}, std::nullopt, QString("P"), "Photos", true, false};
    QVERIFY(!addDriveSheet(bare).copyToggle.has_value());
    QVERIFY(!copyFrom(bare).has_value());

    // Replacing copies the replaced drive whatever `copy` holds, with its role.
    DriveRow old = office;
    old.role = "primary";
    // Copying is off and the chosen drive already holds a library. Either would prevent a copy
    // when simply adding, yet replacing must still copy from Office.
    AddDriveInputs replace{{old, holding}, old, QString("H"), "New", false, false};
    QCOMPARE(copyFrom(replace)->uuid, QString("T"));
    // No toggle is shown because the copy is not optional when replacing.
    QVERIFY(!addDriveSheet(replace).copyToggle.has_value());
    QCOMPARE(submittedRole(old, "secondary"), QString("primary"));
    QCOMPARE(submittedRole(std::nullopt, "secondary"), QString("secondary"));
  }
};

// Starts a core application without a GUI, so the rules can be tested on a machine with no
// display.
QTEST_GUILESS_MAIN(ManageRulesTest)
#include "manage_rules_test.moc"
