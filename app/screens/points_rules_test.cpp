// The points page's decisions as tables: order and day groups of the list,
// labels and summaries, the card's texts, the "~" rule, the drive check of a
// restore target and the restore sheet's controls.
#include "points_rules.h"

#include "format.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace PointsRules;

namespace {
// Locale, zone and the "now" below are all fixed, so the expected texts don't depend on the
// language, time zone or clock of the machine that runs the tests.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
const QTimeZone kZone = QTimeZone::utc();
// 2026-12-16 15:00 UTC
const double kNow =
    QDateTime(QDate(2026, 12, 16), QTime(15, 0), QTimeZone::utc()).toSecsSinceEpoch();

// Builds a row with only these three fields set. Leaving `created` out doesn't make a point
// undated by itself, since an id such as "20261214T090000Z" still supplies a date; a test that
// needs an undated point also needs an id that is no stamp.
PointRow point(const QString& id, std::optional<double> created = std::nullopt,
               bool current = false) {
  PointRow row;
  row.id = id;
  row.created = created;
  row.current = current;
  return row;
}
// Turns an order of rows into one string, so that a single comparison checks both which rows are
// there and their sequence.
QString ids(const QList<PointRow>& rows) {
  QStringList parts;
  for (const PointRow& r : rows) parts << r.id;
  return parts.join(' ');
}
}  // namespace

// Each private slot is run by Qt Test as a test of its own. A slot ending in `_data` fills the
// table for the slot of the same name, which then runs once per row and fetches its columns by
// name; a column's name and type must therefore agree in both.
class PointsRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void newestFirstStableUndatedLast() {
    // The input mixes the three cases: x is from 14:59, same1 and same2 tie at 14:00 and must keep
    // their input order, and the stamp id has no `created`, so its date comes from the id. old-a
    // and old-b have no date at all and go last, again in input order.
    const QList<PointRow> rows{point("old-a"),        point("20261214T090000Z"),
                               point("x", kNow - 60), point("same1", kNow - 3600),
                               point("old-b"),        point("same2", kNow - 3600)};
    const QList<PointRow> order = sorted(rows);
    QCOMPARE(ids(order), QString("x same1 same2 20261214T090000Z old-a old-b"));
    QCOMPARE(shownIndex(order, std::nullopt), 0);
    QCOMPARE(shownIndex(order, QString("same2")), 2);
    QCOMPARE(shownIndex(order, QString("pruned")), 0);  // falls back to the first
    QCOMPARE(shownIndex({}, QString("x")), -1);
    QCOMPARE(latestIndex(order), 0);
    QList<PointRow> withCurrent = order;
    // The current flag outranks the date: index 3 is the older stamp point, yet it is taken over
    // the three newer ones.
    withCurrent[3].current = true;
    QCOMPARE(latestIndex(withCurrent), 3);
    QCOMPARE(latestIndex({}), -1);
  }

  void dayGroupsAndHeaders() {
    // 20261215T230000Z is only 16 hours before `kNow`, yet belongs under "Yesterday": groups
    // follow calendar days in the zone, not spans of 24 hours. The undated point lands on 1
    // January of year 1, a Monday, which explains its header.
    const QList<PointRow> rows =
        sorted({point("t1", kNow - 60), point("undated"), point("t2", kNow - 7200),
                point("20261215T230000Z"), point("20261201T080000Z")});
    const QList<DayGroup> groups = dayGroups(rows, kNow, kLocale, kZone);
    QStringList shape;
    for (const DayGroup& g : groups) shape << g.header + ": " + ids(g.points);
    QCOMPARE(shape, (QStringList{"TODAY: t1 t2", "YESTERDAY: 20261215T230000Z",
                                 "TUESDAY, DEC 1: 20261201T080000Z", "MONDAY, JAN 1: undated"}));
    QCOMPARE(groups.last().day, QDate(1, 1, 1));
  }

  void labelsAndTitles_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("created");  // < 0: none
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    QTest::newRow("today, latest") << "a" << kNow - 3600 << true << "Today at 2:00\u202FPM"
                                   << "2:00\u202FPM \u00B7 Latest";
    // The date is read from the id although "-x" follows the stamp.
    QTest::newRow("stamp in the id")
        << "20261215T083000Z-x" << -1.0 << false << "Yesterday at 8:30\u202FAM"
        << "8:30\u202FAM";
    QTest::newRow("no date") << "legacy" << -1.0 << false << "legacy"
                             << "Older point";
    QTest::newRow("no date, current") << "legacy" << -1.0 << true << "legacy"
                                      << "Older point \u00B7 Latest";
  }
  void labelsAndTitles() {
    QFETCH(QString, id);
    QFETCH(double, created);
    QFETCH(bool, current);
    // This local hides the function of the same name, so the call below has to be written
    // `PointsRules::label`.
    QFETCH(QString, label);
    QFETCH(QString, title);
    const PointRow row =
        point(id, created < 0 ? std::nullopt : std::optional<double>(created), current);
    // The locale's own space before AM/PM differs between ICU versions.
    QCOMPARE(PointsRules::label(row, kNow, kLocale, kZone).replace(' ', QChar(0x202F)),
             QString(label).replace(' ', QChar(0x202F)));
    QCOMPARE(rowTitle(row, kLocale, kZone).replace(QChar(0x202F), ' '),
             QString(title).replace(QChar(0x202F), ' '));
  }

  // The list's row and the card's label tell a point's time on one clock,
  // also in the C locale that a session without a language setting has.
  void rowTitleAndLabelShareTheClock() {
    // The extra 22 seconds keep the time off a full minute; a title with seconds and a label
    // without them would then differ.
    const PointRow row = point("a", kNow - 3600 + 22, true);
    const QLocale c = QLocale::c();
    const QString title = rowTitle(row, c, kZone);
    QVERIFY(title.endsWith(" \u00B7 Latest"));
    QCOMPARE(PointsRules::label(row, kNow, c, kZone),
             "Today at " + title.chopped(QString(" \u00B7 Latest").size()));
  }

  void emptyTexts() {
    // The arguments are loading, answered, failed. A running query wins over a failure, and an
    // answer wins over a failure too, so the "couldn't be read" text needs a failure with neither
    // of them.
    QCOMPARE(emptyText(true, false, false, "Office"), QString("Reading the drive\u2026"));
    QCOMPARE(emptyText(true, false, true, "Office"), QString("Reading the drive\u2026"));
    QCOMPARE(emptyText(false, false, false, "Office"), QString("Reading the drive\u2026"));
    QCOMPARE(emptyText(false, false, true, "Office"),
             QString("The recovery points on Office couldn't be read."));
    QCOMPARE(emptyText(false, true, false, "Office"),
             QString("No recovery points on this drive yet."));
    QCOMPARE(emptyText(false, true, true, "Office"),
             QString("No recovery points on this drive yet."));
  }

  void texts() {
    using C = RunStatus::ComponentState;
    // One component per case: only the verified one counts as changed, giving 1 of 3, while
    // `other` counts as unchanged both here and in `changeNote`.
    const ComponentStates run{{"Docs", C::verified}, {"Repos", C::unchanged}, {"Vault", C::other}};
    QCOMPARE(summary(run, TestVerdict::passed), QString("1 of 3 changed \u00B7 tested \u2713"));
    QCOMPARE(summary(run, TestVerdict::damaged), QString("1 of 3 changed \u00B7 test failed"));
    QCOMPARE(summary(std::nullopt, TestVerdict::none), QString("not tested"));
    QCOMPARE(summary(std::nullopt, TestVerdict::copyDiffered), QString("copy didn't match"));
    QCOMPARE(subtitle(2, "Office"),
             QString("2 points on Office \u00B7 nothing is ever overwritten"));
    QCOMPARE(subtitle(1, "Office"),
             QString("1 point on Office \u00B7 nothing is ever overwritten"));
    QCOMPARE(subtitle(0, "Office"),
             QString("0 points on Office \u00B7 nothing is ever overwritten"));
    QCOMPARE(subtitle(std::nullopt, ""),
             QString("Backups are listed from the connected destination drive"));
    QCOMPARE(detailLine("Office", 1500000, TestVerdict::passed, kLocale),
             QString("Office \u00B7 1.5 MB stored here \u00B7 restore test passed"));
    QCOMPARE(detailLine("Office", 1500000, TestVerdict::damaged, kLocale),
             QString("Office \u00B7 1.5 MB stored here \u00B7 restore test failed"));
    // An empty drive name drops out together with its separator, but zero bytes is still a part of
    // the line.
    QCOMPARE(detailLine("", 0, TestVerdict::none, kLocale),
             Format::bytes(0, kLocale) + " stored here \u00B7 not tested yet");
    QCOMPARE(changeNote(run, "Docs"), QString(" \u00B7 changed in this backup"));
    QCOMPARE(changeNote(run, "Vault"), QString(" \u00B7 unchanged"));
    // A name that the run doesn't list gets no note at all, not "unchanged".
    QCOMPARE(changeNote(run, "Other"), QString());
    QCOMPARE(changeNote(std::nullopt, "Docs"), QString());
    QCOMPARE(emptyManifestText(true), QString("This point's contents couldn't be read."));
    QVERIFY(emptyManifestText(false).startsWith("This is an older recovery point"));
    QCOMPARE(breadcrumb("Today at 9:00 AM", "Docs", {"a", "b"}),
             QString("Today at 9:00 AM \u203A Docs \u203A a \u203A b"));
    QCOMPARE(sheetSource("Today at 9:00 AM", std::nullopt),
             QString("From the Today at 9:00 AM backup on your drive."));
    QCOMPARE(sheetSource("X", QString("Office")), QString("From the X backup on Office."));
  }

  void homeAsTilde_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("home itself") << "/home/ann"
                                 << "~";
    QTest::newRow("below home") << "/home/ann/Desktop/Restored"
                                << "~/Desktop/Restored";
    // "/home/anna" begins with the text "/home/ann", so a plain prefix comparison would wrongly
    // shorten it; the match has to end at a folder boundary.
    QTest::newRow("a sibling sharing the prefix") << "/home/anna/x"
                                                  << "/home/anna/x";
    QTest::newRow("home's path further in") << "/media/home/ann/x"
                                            << "/media/home/ann/x";
    QTest::newRow("elsewhere") << "/srv/restore"
                               << "/srv/restore";
  }
  void homeAsTilde() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(homeTilde(path, "/home/ann"), shown);
    // A trailing slash on the home folder makes no difference, and an empty home leaves every path
    // in the table as it is.
    QCOMPARE(homeTilde(path, "/home/ann/"), shown);
    QCOMPARE(homeTilde(path, ""), path);
  }

  void targetOnADrive() {
    QTemporaryDir tmp;
    QDir base(tmp.path());
    QVERIFY(base.mkpath("Drive/Halvorn Backup/Points"));
    QVERIFY(base.mkpath("Home/Desktop"));
    // `QFile::link` takes the existing target first and the new link's name second. Both folders
    // are made beforehand, so the link has a parent and leads somewhere real.
    QVERIFY(QFile::link(tmp.filePath("Drive"), tmp.filePath("Home/drive-link")));
    // The empty entry must match nothing: the refusals below would fail if it counted as a parent
    // of other paths, or as equal to the empty target.
    const QStringList mounts{tmp.filePath("Drive"), QString()};
    QVERIFY(onDrive(tmp.filePath("Drive"), mounts));
    // Points exists but p1 and what follows do not, so the check has to work from the part of the
    // path that is there.
    QVERIFY(onDrive(tmp.filePath("Drive/Halvorn Backup/Points/p1/Docs 2026-12-16 1500"), mounts));
    QVERIFY(onDrive(tmp.filePath("Home/drive-link/new folder"), mounts));    // through a link
    QVERIFY(onDrive(tmp.filePath("Home/Desktop/../../Drive/new"), mounts));  // through ".."
    QVERIFY(!onDrive(tmp.filePath("Home/Desktop/Restored/Docs"), mounts));
    QVERIFY(!onDrive(tmp.filePath("Drive2/x"), mounts));  // a sibling sharing the prefix
    QVERIFY(!onDrive(tmp.filePath("Drive/x"), {}));
    QVERIFY(!onDrive(QString(), mounts));
  }

  void sheetControlStates_data() {
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("controls");  // choose, progress, messages, close, restore
    QTest::newRow("ready") << false << false << false << "choose, -, -, Cancel, Restore";
    // Busy without started means the restore was begun elsewhere: this sheet shows progress and
    // locks closing and restoring, but shows no messages.
    QTest::newRow("another restore runs")
        << false << true << false << "choose, progress, -, Cancel (off), Restore (off)";
    QTest::newRow("restoring") << true << true << false << "-, progress, messages, Cancel (off), -";
    QTest::newRow("restored") << true << false << false << "-, -, messages, Done, -";
    // After a failure the place can be chosen again and "Restore" is back, unlike after a success,
    // where only "Done" remains.
    QTest::newRow("failed: choose again")
        << true << false << true << "choose, -, messages, Done, Restore";
  }
  void sheetControlStates() {
    QFETCH(bool, started);
    QFETCH(bool, busy);
    QFETCH(bool, failed);
    QFETCH(QString, controls);
    const SheetControls c = sheetControls(started, busy, failed);
    // Writes the controls in the order of the table's strings. For choose "-" means disabled, for
    // restore it means hidden; `restoreEnabled` is therefore not checked in rows where the button
    // is hidden.
    const QStringList parts{
        c.chooseEnabled ? "choose" : "-", c.progress ? "progress" : "-",
        c.messages ? "messages" : "-", c.closeTitle + (c.closeEnabled ? "" : " (off)"),
        c.restoreShown ? QString("Restore") + (c.restoreEnabled ? "" : " (off)") : "-"};
    QCOMPARE(parts.join(", "), controls);
  }
};

QTEST_GUILESS_MAIN(PointsRulesTest)
#include "points_rules_test.moc"
