// The run progress rules: items, kind, saving, the step text of each engine
// stage, the step fraction and the overall fraction with its clamp.
#include "run_progress.h"

#include <QTest>
#include <cmath>

namespace {

using Kind = RunProgress::Kind;
using State = RunProgress::ItemState;
using C = RunStatus::ComponentState;
using Components = QMap<QString, C>;

// Going through setStatus fills both the word and the decoded state; assigning status alone would
// leave state at other, and the record would not count as running.
RunStatus running(const Components& components, const QString& status = "running") {
  RunStatus r;
  r.runID = "20261216T100000Z-abcdef0123";
  r.setStatus(status);
  r.components = components;
  return r;
}

// Times rise by one from 100, so the last pair in the list is the newest event, matching the
// oldest-first order that runProgress expects.
QList<LogEvent> events(const QList<QPair<QString, QString>>& stagesAndDetails) {
  QList<LogEvent> out;
  double t = 100;
  for (const auto& [stage, detail] : stagesAndDetails) out.append({t++, stage, detail});
  return out;
}

// For 30 and 120 this gives "Copying: 30.0 / 120.0 MB processed; 30.0 MB written; 3 seconds". The
// fraction has to come from the pair around the slash, not from the later numbers.
QString copyDetail(double done, double all) {
  return QString::asprintf("Copying: %.1f / %.1f MB processed; %.1f MB written; %.0f seconds", done,
                           all, done, 3.0);
}

}  // namespace

class RunProgressTest : public QObject {
  Q_OBJECT

 private slots:
  // A launched kind is passed in both cases, so these checks also show that having started a
  // backup is not enough to report progress without a running record.
  void absentUnlessRunning() {
    QVERIFY(!runProgress(std::nullopt, {}, {}, RunKind::backup));
    for (const QString status : {"completed", "failed", "cancelled", "interrupted"})
      QVERIFY(!runProgress(running({}, status), {}, {}, RunKind::backup));
  }

  // The expected overall fractions of a backup follow 0.9 * (finished items + step fraction) /
  // items until saving begins, which leaves the last tenth for the drive. A restore test uses the
  // whole range. Each row must stream its values in the order of these columns.
  void itemsKindAndFraction_data() {
    QTest::addColumn<Components>("components");
    QTest::addColumn<QList<LogEvent>>("log");
    QTest::addColumn<QVariant>("action");  // invalid: no run started by this app
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("step");
    QTest::addColumn<double>("stepFraction");  // NaN: absent
    QTest::addColumn<double>("fraction");
    const double none = std::nan("");
    const QList<int> abc = {int(State::copied), int(State::working), int(State::waiting)};

    // Empty components make the test body pass no names either, so this row also covers the
    // overall fraction with zero items, where a plain division by the item count would fail.
    QTest::newRow("nothing known yet")
        << Components{} << QList<LogEvent>{} << QVariant::fromValue(RunKind::backup)
        << int(Kind::backup) << QList<int>{} << false << "Starting…" << none << 0.0;
    // The step is 30 / 120 = 0.25, and the overall value is 0.9 * (1 + 0.25) / 3 = 0.375.
    QTest::newRow("second of three being copied")
        << Components{{"a", C::staged}} << events({{"Copying b", copyDetail(30, 120)}})
        << QVariant::fromValue(RunKind::backup) << int(Kind::backup) << abc << false << "Copying b"
        << 0.25 << 0.375;
    // Without a usable step fraction only the finished item counts: 0.9 * 1 / 3 = 0.3.
    QTest::newRow("progress detail with a zero total gives no fraction")
        << Components{{"a", C::staged}} << events({{"Copying b", copyDetail(30, 0)}})
        << QVariant::fromValue(RunKind::backup) << int(Kind::backup) << abc << false << "Copying b"
        << none << 0.3;
    QTest::newRow("one number only gives no fraction")
        << Components{{"a", C::staged}} << events({{"Copying b", "Copying: 30.0 MB processed"}})
        << QVariant::fromValue(RunKind::backup) << int(Kind::backup) << abc << false << "Copying b"
        << none << 0.3;
    // The clamp applies to the total, not to the step: 0.9 * (2 + 9) / 3 = 3.3 becomes 1.0.
    // Cutting the step to 1 first would give 0.9 instead.
    QTest::newRow("step fraction above 1 is kept, overall clamped")
        << Components{{"a", C::staged}, {"b", C::staged}}
        << events({{"Copying c", copyDetail(900, 100)}}) << QVariant::fromValue(RunKind::backup)
        << int(Kind::backup)
        << QList<int>{int(State::copied), int(State::copied), int(State::working)} << false
        << "Copying c" << 9.0 << 1.0;
    // A component recorded as verified shows as copied here, because only a restore test uses the
    // verified item state. The log offers 1 / 2, yet no step fraction is expected, since no item
    // is being worked on while saving.
    QTest::newRow("saving: unchanged, staged, verified")
        << Components{{"a", C::unchanged}, {"b", C::staged}, {"c", C::verified}}
        << events({{"Writing verified c to USB", copyDetail(1, 2)}})
        << QVariant::fromValue(RunKind::backup) << int(Kind::backup)
        << QList<int>{int(State::unchanged), int(State::copied), int(State::copied)} << true
        << "Writing c to the drive" << none << 0.95;
    // With an empty log the saving flag alone has to supply the step text, in place of
    // "Starting…".
    QTest::newRow("saving: all unchanged")
        << Components{{"a", C::unchanged}, {"b", C::unchanged}, {"c", C::unchanged}}
        << QList<LogEvent>{} << QVariant::fromValue(RunKind::backup) << int(Kind::backup)
        << QList<int>{int(State::unchanged), int(State::unchanged), int(State::unchanged)} << true
        << "Saving the new recovery point" << none << 1.0;
    // The full range applies to a test: (1 + 0.5) / 3 = 0.5, where a backup would show 0.45. The
    // recorded verified state now maps to the verified item state.
    QTest::newRow("restore test started here")
        << Components{{"a", C::verified}} << events({{"Restoring b", copyDetail(5, 10)}})
        << QVariant::fromValue(RunKind::test) << int(Kind::test)
        << QList<int>{int(State::verified), int(State::working), int(State::waiting)} << false
        << "Restoring b to a test folder" << 0.5 << 0.5;
    // The invalid action leaves the kind to the log, where "Verifying " followed by a component
    // name marks a restore test.
    QTest::newRow("restore test seen by an app that started nothing")
        << Components{{"a", C::verified}} << events({{"Verifying a", ""}, {"Verifying b", ""}})
        << QVariant() << int(Kind::test)
        << QList<int>{int(State::verified), int(State::working), int(State::waiting)} << false
        << "Checking b on the drive" << none << 1.0 / 3;
    // "Restoring b" does not decide the kind, as a backup also restores its new copy to check it.
    // The run therefore counts as a backup: 0.9 * (1 + 0.5) / 3 = 0.45.
    QTest::newRow("backup seen by an app that started nothing")
        << Components{{"a", C::verified}} << events({{"Restoring b", copyDetail(5, 10)}})
        << QVariant() << int(Kind::backup) << abc << false << "Testing the new copy of b" << 0.5
        << 0.45;
  }
  void itemsKindAndFraction() {
    QFETCH(Components, components);
    QFETCH(QList<LogEvent>, log);
    QFETCH(QVariant, action);
    const QStringList names = components.isEmpty() ? QStringList{} : QStringList{"a", "b", "c"};
    const std::optional<RunKind> current =
        action.isValid() ? std::optional(action.value<RunKind>()) : std::nullopt;
    const auto p = runProgress(running(components), names, log, current);
    // QVERIFY leaves the function on failure, so the dereferences below are reached only when
    // there is a progress value.
    QVERIFY(p);
    QTEST(int(p->kind), "kind");
    QList<int> states;
    for (const auto& item : p->items) states.append(int(item.state));
    QTEST(states, "states");
    QTEST(p->saving, "saving");
    QTEST(p->step, "step");
    QFETCH(double, stepFraction);
    // NaN in the column stands for an absent fraction, so presence is compared first and the
    // number only when there is one.
    QCOMPARE(p->stepFraction.has_value(), !std::isnan(stepFraction));
    if (p->stepFraction) QCOMPARE(*p->stepFraction, stepFraction);
    QFETCH(double, fraction);
    // qFuzzyCompare is relative and does not work against 0, which the first row expects; adding 1
    // to both sides moves the comparison away from zero.
    QVERIFY2(qFuzzyCompare(1 + p->fraction, 1 + fraction),
             qPrintable(QString::number(p->fraction)));
  }

  void fractionIsAlwaysFiniteWithinZeroAndOne() {
    // Numbers too long for a double read as infinite; their quotient is NaN.
    const QString huge(400, '9');
    // The four details aim at NaN, infinity, division by a zero written with decimals, and a value
    // below 0. A comparison with NaN is false, so a plain upper and lower limit may let it
    // through.
    for (const QString& detail : QStringList{huge + " / " + huge + " MB", huge + " / 1 MB",
                                             "1 / 0.0000 MB", "-5 / 10 MB"}) {
      const auto p =
          runProgress(running({}), {"a"}, events({{"Copying a", detail}}), RunKind::backup);
      QVERIFY(p);
      QVERIFY2(std::isfinite(p->fraction) && p->fraction >= 0 && p->fraction <= 1,
               qPrintable(detail));
    }
  }

  // These rows go straight to friendlyStep with saving false, so they pin the wording and the
  // fraction of each stage apart from the item states.
  void stepTexts_data() {
    QTest::addColumn<QList<LogEvent>>("log");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("fraction");  // NaN: none
    const double none = std::nan("");
    const int backup = int(Kind::backup), test = int(Kind::test);
    const auto row = [&](const char* name, QList<QPair<QString, QString>> log, int kind,
                         QString text,
                         double f) { QTest::newRow(name) << events(log) << kind << text << f; };
    row("checking the drive", {{"Checking approved drive", "x"}}, backup, "Checking the drive",
        none);
    row("reading origin", {{"Reading Tools.git origin", ""}}, backup, "Updating Tools", none);
    // No name stands between "Reading " and "origin", so the text keeps its trailing space; the
    // row pins that result.
    row("reading bare origin", {{"Reading origin", ""}}, backup, "Updating ", none);
    row("staging", {{"Staging Tools.git", ""}}, backup, "Updating Tools", none);
    row("updating", {{"Updating Site", ""}}, backup, "Updating Site", none);
    row("compressing", {{"Compressing Repositories on internal storage", ""}}, backup,
        "Packing Repositories", none);
    row("compressing without on", {{"Compressing Repositories", ""}}, backup,
        "Packing Repositories", none);
    // "Verifying restored " has to be recognised before the plain "Verifying " rule, which would
    // otherwise take "restored Tools" as the name and say it is on the drive.
    row("verifying restored", {{"Verifying restored Tools.git", ""}}, backup, "Checking Tools",
        none);
    // The same "Restoring " stage reads differently by kind: this row and the next differ in the
    // kind passed, and the text follows it.
    row("restoring in a test", {{"Restoring Tools.git", copyDetail(1, 4)}}, test,
        "Restoring Tools to a test folder", 0.25);
    row("restoring in a backup", {{"Restoring Repos", ""}}, backup, "Testing the new copy of Repos",
        none);
    // The detail holds 1 / 4 but no fraction is expected: this stage's rule takes none, unlike
    // restoring and writing.
    row("verifying", {{"Verifying Docs", copyDetail(1, 4)}}, test, "Checking Docs on the drive",
        none);
    row("writing", {{"Writing verified Photos to USB", copyDetail(3, 4)}}, backup,
        "Writing Photos to the drive", 0.75);
    // The newest event, the flush, does not decide the text. The one before it does, and its
    // component name comes from the detail rather than the stage.
    row("copy verified under a flush",
        {{"USB copy verified", "Documents"}, {"Flushing verified USB writes", ""}}, backup,
        "Checked Documents on the drive", none);
    row("publishing", {{"Publishing recovery point", ""}}, backup, "Saving the new recovery point",
        none);
    // The stage begins with "Checking " but matches no special wording, so it is shown unchanged
    // and its detail still yields 1 / 2 = 0.5.
    row("anything else", {{"Checking Docs archive", copyDetail(1, 2)}}, backup,
        "Checking Docs archive", 0.5);
    // A stage that equals a component name is joined with its detail, whose first letter becomes
    // lower case. This depends on "Documents" being among the names passed by the test body.
    row("component check text", {{"Documents", "Checking contents and metadata"}}, backup,
        "Documents: checking contents and metadata", none);
    row("component done is skipped", {{"Copying Documents", ""}, {"Documents", "staged"}}, backup,
        "Copying Documents", none);
    // Four newer events are passed over before "Copying Site" decides, so the search must go on
    // past several skipped stages in a row.
    row("skipped stages",
        {{"Copying Site", ""},
         {"Configuring Site", ""},
         {"Reading repository HEAD", ""},
         {"Metadata notice", "x"},
         {"Extracting Site recovery test", ""}},
        backup, "Copying Site", none);
    row("only skipped stages", {{"Metadata notice", "x"}}, backup, "Starting…", none);
  }
  void stepTexts() {
    QFETCH(QList<LogEvent>, log);
    QFETCH(int, kind);
    QFETCH(double, fraction);
    const FriendlyStep step = friendlyStep({"Documents", "Docs"}, Kind(kind), false, log);
    QTEST(step.text, "text");
    QCOMPARE(step.fraction.has_value(), !std::isnan(fraction));
    if (step.fraction) QCOMPARE(*step.fraction, fraction);
  }

  // The strings follow the declaration order of the item states, because the index is cast to the
  // enum. The loop runs over the strings, so a new state needs an entry here to be covered.
  void labels() {
    const QStringList expected{"Waiting", "Working on it", "Unchanged", "Copied and checked",
                               "Restore checked"};
    for (int s = 0; s < expected.size(); ++s)
      QCOMPARE((RunProgress::Item{"x", State(s)}.label()), expected[s]);
  }
};

// The macro supplies a main with a QCoreApplication and no GUI. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RunProgressTest)
#include "run_progress_test.moc"
