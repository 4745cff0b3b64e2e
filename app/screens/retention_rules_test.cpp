// The retention tab's space figures and the prune sheet's texts and states.
#include "retention_rules.h"

#include <QJsonArray>
#include <QtTest>
#include <limits>

using namespace RetentionRules;

namespace {

// Each pair is {current, stored}, and the ids run p0, p1 and so on. `latest` is set apart from the
// points, so a test can pass figures that don't agree with each other.
PointsInfo info(qint64 total, qint64 free, qint64 latest,
                const QList<std::pair<bool, qint64>>& points) {
  PointsInfo i;
  i.total = total;
  i.free = free;
  i.latestStored = latest;
  i.drive = QStringLiteral("Office");
  int n = 0;
  for (const auto& [current, stored] : points) {
    PointRow p;
    p.id = QStringLiteral("p%1").arg(n++);
    p.current = current;
    p.stored = stored;
    i.points << p;
  }
  return i;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in `_data` supplies the rows
// for the slot it is named after.
class RetentionRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void figures() {
    // Used is 1000 − 400 = 600. Other is 600 − 300 for the newest point − 150 for the two older
    // ones = 150.
    const PointsInfo i = info(1000, 400, 300, {{true, 300}, {false, 100}, {false, 50}});
    QCOMPARE(other(i), qint64(150));
    QCOMPARE(used(i), qint64(600));
    QCOMPARE(olderCount(i), 2);
    // More free space than the drive holds, and stored sums above the used space.
    const PointsInfo odd = info(100, 150, 80, {{false, 90}});
    // 100 − 150 is −50, and taking off 80 and 90 as well gives −220; both clamp to 0.
    QCOMPARE(used(odd), qint64(0));
    QCOMPARE(other(odd), qint64(0));
    const qint64 max = std::numeric_limits<qint64>::max();
    // The largest 64-bit value must come through unchanged.
    QCOMPARE(used(info(max, 0, 0, {})), max);
    // Zero minus three times the maximum is far outside 64 bits, so this holds only while the sum
    // is worked in a wider type.
    QCOMPARE(other(info(0, max, max, {{false, max}})), qint64(0));
  }

  void olderCountMatchesTheBytes() {
    // No current point: all three are summed and counted.
    const PointsInfo none = info(1000, 100, 0, {{false, 10}, {false, 20}, {false, 30}});
    const SpaceCard card = spaceCard(none, true);
    // Entry 1 of the legend is the older points, so this check depends on the order in which
    // spaceCard adds them.
    QVERIFY(card.legend[1].text.endsWith("(3)"));
    QCOMPARE(olderCount(info(1000, 100, 0, {})), 0);
  }

  void spaceCardStates() {
    QCOMPARE(spaceCard(std::nullopt, false).placeholder.value_or(""),
             QString("Connect a destination drive to see how much space your backups use."));
    QCOMPARE(spaceCard(std::nullopt, true).placeholder.value_or(""), QString("Reading the drive…"));
    // A drive that reports a total of 0 gets the same line as no answer at all.
    QCOMPARE(spaceCard(info(0, 0, 0, {}), false).placeholder.value_or(""),
             QString("Connect a destination drive to see how much space your backups use."));
    // 1000 − 400 − 300 − 100 leaves 200 bytes, enough for the "Other files" entry.
    SpaceCard card = spaceCard(info(1000, 400, 300, {{true, 300}, {false, 100}}), true);
    QVERIFY(!card.placeholder);
    QCOMPARE(card.header, QString("Space on Office"));
    QCOMPARE(card.legend.size(), 4);  // 200 bytes of other files
    QCOMPARE(card.newest, 0.3);
    // One byte less free space than used up: 1000 − 599 − 300 − 100 = 1, the smallest remainder
    // that is listed.
    card = spaceCard(info(1000, 599, 300, {{true, 300}, {false, 100}}), true);
    QCOMPARE(card.legend.size(), 4);  // exactly 1 byte shows the entry
    // Here the remainder is 0, so the entry goes and its share of the bar is 0.
    card = spaceCard(info(1000, 600, 300, {{true, 300}, {false, 100}}), true);
    QCOMPARE(card.legend.size(), 3);
    QCOMPARE(card.otherShare, 0.0);
    QVERIFY(freeUpEnabled(true, false));
    QVERIFY(!freeUpEnabled(true, true));
    QVERIFY(!freeUpEnabled(false, false));
  }

  void keepRange_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("maximum");
    // With no points, count minus one would be −1; both ends of the range are held at 1.
    QTest::newRow("none") << 0 << 1 << 1;
    QTest::newRow("one") << 1 << 1 << 1;
    QTest::newRow("two") << 2 << 1 << 2;
    QTest::newRow("three") << 3 << 2 << 3;
    QTest::newRow("twelve") << 12 << 11 << 12;
  }
  void keepRange() {
    QFETCH(int, count);
    QFETCH(int, keep);
    QFETCH(int, maximum);
    QCOMPARE(initialKeep(count), keep);
    QCOMPARE(keepMaximum(count), maximum);
  }

  void planReading_data() {
    QTest::addColumn<QJsonObject>("plan");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasToken");
    QTest::newRow("two to remove")
        << QJsonObject{{"remove", QJsonArray{"a", "b"}}, {"freed", 2000}, {"token", "t"}} << 2
        << true;
    // The count and the token are read independently, so an unusable "remove" gives 0 while the
    // token is still found.
    QTest::newRow("remove not a list") << QJsonObject{{"remove", "a"}, {"token", "t"}} << 0 << true;
    QTest::newRow("remove not texts")
        << QJsonObject{{"remove", QJsonArray{1, 2}}, {"token", "t"}} << 0 << true;
    // A JSON null is present but is not a text, so it reads as no token.
    QTest::newRow("null token") << QJsonObject{{"remove", QJsonArray{}}, {"token", QJsonValue()}}
                                << 0 << false;
  }
  void planReading() {
    QFETCH(QJsonObject, plan);
    QFETCH(int, count);
    QFETCH(bool, hasToken);
    QCOMPARE(removeCount(plan), count);
    QCOMPARE(token(plan).has_value(), hasToken);
  }

  // Walks one set of inputs through the sheet's life: no plan, a plan, working, done, then an
  // empty plan. Each step changes the inputs left by the step before, so their order matters.
  void sheetTexts() {
    const PointsInfo five =
        info(1000, 100, 300, {{false, 1}, {false, 1}, {false, 1}, {false, 1}, {true, 300}});
    PruneInputs in{
        .points = five, .keep = 4, .plan = std::nullopt, .working = false, .done = false};
    PruneSheetState s = pruneSheet(in);
    QCOMPARE(s.title, QString("Free up space on Office"));
    QCOMPARE(s.intro, QString("You have 5 recovery points. The latest is always kept."));
    QCOMPARE(s.keepLabel, QString("Keep the newest 4 points"));
    QCOMPARE(s.action, std::optional(PruneSheetState::Action::plan));
    QCOMPARE(s.actionTitle, QString("Show What Would Be Removed"));
    QVERIFY(!s.planText);

    // 1000 bytes must read "1 KB", so the sizes use decimal units.
    in.plan = QJsonObject{{"remove", QJsonArray{"a"}}, {"freed", 1000}, {"token", "t"}};
    s = pruneSheet(in);
    QCOMPARE(s.planText.value_or(""),
             QString("This would remove 1 older point and free about 1 KB. Points still used by "
                     "newer ones are kept automatically."));
    QCOMPARE(s.actionTitle, QString("Remove 1 Point…"));
    QCOMPARE(s.confirmTitle, QString("Remove 1 recovery point?"));
    QCOMPARE(s.confirmMessage,
             QString("This can't be undone. Your newest 4 points stay on the drive."));

    // While a request runs, even Cancel is disabled.
    in.working = true;
    s = pruneSheet(in);
    QVERIFY(!s.keepEnabled && !s.firstEnabled && !s.actionEnabled);

    in.working = false;
    // The plan is still set from the earlier step, and its single entry is where "Removed 1
    // point." gets its number.
    in.done = true;
    s = pruneSheet(in);
    QCOMPARE(s.doneText.value_or(""), QString("Removed 1 point."));
    QCOMPARE(s.firstTitle, QString("Done"));
    QVERIFY(!s.action && !s.keepEnabled);

    in.done = false;
    // This plan carries no "note", which is why the expected text ends in a space.
    in.plan = QJsonObject{{"remove", QJsonArray{}}, {"token", QJsonValue()}};
    s = pruneSheet(in);
    QCOMPARE(s.planText.value_or(""), QString("Nothing would be removed. "));
    QVERIFY(s.planMuted);
    QCOMPARE(s.action, std::optional(PruneSheetState::Action::plan));

    // Filled by position: points, keep, plan, working, done. The two fields for a prune cut short
    // keep their defaults.
    s = pruneSheet({std::nullopt, 1, std::nullopt, false, false});
    QCOMPARE(s.title, QString("Free up space on the drive"));
    QCOMPARE(s.intro, QString("You have 0 recovery points. The latest is always kept."));

    // One point, one kept: singular.
    s = pruneSheet({info(1000, 100, 300, {{true, 300}}), 1, std::nullopt, false, false});
    QCOMPARE(s.intro, QString("You have 1 recovery point. The latest is always kept."));
    QCOMPARE(s.keepLabel, QString("Keep the newest 1 point"));
    QCOMPARE(s.confirmMessage,
             QString("This can't be undone. Your newest 1 point stays on the drive."));
  }

  // A prune the drive's unplugging cut short: its plan is spent (the sheet
  // drops it), nothing can be planned or removed while the drive is away,
  // the sheet claims no count of points, and it plans again once the drive
  // is back.
  void sheetAfterAPruneCutShort() {
    const PointsInfo five =
        info(1000, 100, 300, {{false, 1}, {false, 1}, {false, 1}, {false, 1}, {true, 300}});
    // The last two values are `cutShort` true and `driveConnected` false. The points are passed in
    // although the drive is away, to show that the intro leaves them out.
    PruneInputs in{five, 1, std::nullopt, false, false, true, false};
    PruneSheetState s = pruneSheet(in);
    QCOMPARE(s.intro, QString("Connect the drive again to see its recovery points."));
    QCOMPARE(s.action, std::optional(PruneSheetState::Action::plan));
    // Cancel stays enabled, so the sheet can be closed without the drive.
    QVERIFY(!s.actionEnabled && !s.keepEnabled && s.firstEnabled);
    QVERIFY(!s.planAgain);

    in.driveConnected = true;
    s = pruneSheet(in);
    QVERIFY(s.planAgain && s.actionEnabled && s.keepEnabled);
    QCOMPARE(s.intro, QString("You have 5 recovery points. The latest is always kept."));
    // With the new request under way, the sheet must not be told to plan again.
    in.working = true;
    QVERIFY(!pruneSheet(in).planAgain);
  }
};

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RetentionRulesTest)
#include "retention_rules_test.moc"
