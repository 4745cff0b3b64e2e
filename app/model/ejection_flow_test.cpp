// The ejection flow: which drive it waits for, how long, and what the user
// and the decision log are told at the end.
#include <QTest>

#include "ejection_flow.h"
#include "exit_status.h"

namespace {

// Upper case, so that the lower-cased copy in the first row really tests the comparison.
const QString drive = "AAAAAAAA-0000-0000-0000-000000000001";

}  // namespace

class EjectionFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows cover both ways of finding the target: by uuid when a drive was named, by the trusted
  // flag when none was.
  void targetMounted_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("mounted");
    QTest::addColumn<bool>("trustedMounted");
    QTest::addColumn<bool>("expected");
    // The flag is false here, so the match can come from the uuid alone.
    QTest::newRow("named drive mounted, any case")
        << drive.toLower() << QStringList{"X", drive} << false << true;
    // The flag is true here and must be ignored: another trusted drive staying connected must not
    // keep a named ejection waiting.
    QTest::newRow("named drive gone, another trusted one stays")
        << drive << QStringList{"X"} << true << false;
    QTest::newRow("none named: any trusted drive") << QString() << QStringList{} << true << true;
    // A mounted volume does not count by itself when no drive was named; the flag alone answers.
    QTest::newRow("none named, no trusted drive")
        << QString() << QStringList{drive} << false << false;
  }
  void targetMounted() {
    QFETCH(QString, target);
    QFETCH(QStringList, mounted);
    QFETCH(bool, trustedMounted);
    QList<MountedVolume> volumes;
    // `targetMounted` compares just the uuid, so the mount path is mere filler.
    for (const QString& uuid : mounted) volumes.append({"/Volumes/" + uuid.left(4), uuid});
    EjectionFlow flow;
    flow.begin(target);
    QTEST(flow.targetMounted(volumes, trustedMounted), "expected");
  }

  // `mounted`: whether the drive is still mounted at the exit and after each
  // wait, as long as the flow waits; `waits`: how many waits it asked for.
  void flow_data() {
    QTest::addColumn<int>("exit");
    QTest::addColumn<QList<bool>>("mounted");
    QTest::addColumn<QVariant>("reason");  // the engine's reason of the last failure; invalid: none
    QTest::addColumn<int>("waits");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<QVariant>("error");
    const QVariant none;
    const QVariant ejected("Recovery drive ejected. Safe to unplug.");
    const QVariant unconfirmed("USB ejection could not be confirmed. Do not unplug.");
    // One look at the exit plus one after each of the ten waits makes eleven entries.
    QList<bool> alwaysMounted(EjectionFlow::pollLimit + 1, true);
    QTest::newRow("gone at once") << 0 << QList<bool>{false} << none << 0
                                  << "Ejection engine exited: 0; USB mounted: false" << ejected
                                  << none;
    // The third look finds the drive gone after two waits, 2 × 300 = 600 ms. The "stale" reason is
    // there to show that a success does not bring up an old failure.
    QTest::newRow("gone after two waits")
        << 0 << QList<bool>{true, true, false} << QVariant("stale") << 2
        << "Ejection engine exited: 0; USB mounted: false (after 600 ms)" << ejected << none;
    // Ten waits of 300 ms give the 3000 ms in the line; the drive is still mounted, so a zero exit
    // ends in the engine's reason.
    QTest::newRow("never gone: the engine's reason")
        << 0 << alwaysMounted << QVariant("Disk busy") << EjectionFlow::pollLimit
        << "Ejection engine exited: 0; USB mounted: true (after 3000 ms)" << none
        << QVariant("Disk busy");
    QTest::newRow("never gone, no reason")
        << 0 << alwaysMounted << none << EjectionFlow::pollLimit
        << "Ejection engine exited: 0; USB mounted: true (after 3000 ms)" << none << unconfirmed;
    // A single look is supplied, so a flow that asked to wait would fail the bounds check in
    // `flow`.
    QTest::newRow("failed: no wait, even while mounted")
        << 1 << QList<bool>{true} << QVariant("Disk busy") << 0
        << "Ejection engine exited: 1; USB mounted: true" << none << QVariant("Disk busy");
    QTest::newRow("failed although gone is not a success")
        << 1 << QList<bool>{false} << none << 0 << "Ejection engine exited: 1; USB mounted: false"
        << none << unconfirmed;
    // The busy exit has its own text, and the "Disk busy" reason given here must not replace it.
    QTest::newRow("another operation active")
        << int(ExitStatus::busy) << QList<bool>{true} << QVariant("Disk busy") << 0
        << "Ejection engine exited: 75; USB mounted: true" << none
        << QVariant("Cannot eject while another operation is active.");
  }
  // Plays the model's part: reports the exit, then feeds one look per requested wait until the
  // flow decides, with no real time passing.
  void flow() {
    QFETCH(int, exit);
    QFETCH(QList<bool>, mounted);
    QFETCH(QVariant, reason);
    QFETCH(int, waits);
    EjectionFlow flow;
    flow.begin(drive);
    int waited = 0;
    EjectionFlow::Step step = flow.exited(exit, mounted.value(0));
    while (step == EjectionFlow::Step::wait) {
      ++waited;
      // Stops the test before reading past the supplied looks, which also ends the loop if the
      // flow never stops asking.
      QVERIFY(waited < mounted.size());
      step = flow.polled(mounted.at(waited));
    }
    QCOMPARE(waited, waits);
    // Set by the callback, to prove below whether `decide` asked for the reason at all.
    bool asked = false;
    const EjectionFlow::Decision decision =
        flow.decide(mounted.at(waited), [&]() -> std::optional<QString> {
          asked = true;
          return reason.isValid() ? std::optional<QString>(reason.toString()) : std::nullopt;
        });
    QTEST(decision.line, "line");
    QFETCH(QVariant, message);
    QFETCH(QVariant, error);
    // An absent text and an invalid variant both turn into an empty string, so "none" in a row
    // matches an unset message or error.
    QCOMPARE(decision.message.value_or(QString()), message.toString());
    QCOMPARE(decision.error.value_or(QString()), error.toString());
    // The engine's log is read only when the ejection was not confirmed.
    QCOMPARE(asked,
             exit != ExitStatus::busy && (exit != ExitStatus::success || mounted.at(waited)));
  }

  // The first ejection is left in the middle of its waits, with a named target and one poll
  // counted. The second must show neither: its line has no waiting time, and an empty volume list
  // with the trusted flag set counts as mounted.
  void nextEjectionStartsAfresh() {
    EjectionFlow flow;
    flow.begin(drive);
    QCOMPARE(flow.exited(0, true), EjectionFlow::Step::wait);
    QCOMPARE(flow.polled(true), EjectionFlow::Step::wait);
    flow.begin(QString());
    QCOMPARE(flow.exited(0, false), EjectionFlow::Step::decide);
    QCOMPARE(flow.decide(false, [] { return std::nullopt; }).line,
             "Ejection engine exited: 0; USB mounted: false");
    QVERIFY(flow.targetMounted({}, true));
  }

  // The success text names the drive the ejection was for, when known; the
  // next ejection forgets it.
  void theSuccessNamesTheDrive() {
    // Goes through two ejections with one flow: the first is given a drive row, the second none,
    // so the text must fall back to the general name.
    EjectionFlow flow;
    DriveRow travel;
    travel.uuid = drive;
    travel.name = "Travel";
    flow.begin(drive, travel);
    QCOMPARE(flow.drive().value_or(DriveRow()).name, "Travel");
    flow.exited(0, false);
    QCOMPARE(flow.decide(false, [] { return std::nullopt; }).message,
             std::optional<QString>("Travel ejected. Safe to unplug."));
    // Leaving out the drive clears the stored one; otherwise "Travel" would be announced for an
    // ejection that was not for it.
    flow.begin(QString());
    QVERIFY(!flow.drive());
    flow.exited(0, false);
    QCOMPARE(flow.decide(false, [] { return std::nullopt; }).message,
             std::optional<QString>("Recovery drive ejected. Safe to unplug."));
  }
};

// A core application without a GUI is enough, as the flow holds no Qt objects and the waits are
// simulated.
QTEST_GUILESS_MAIN(EjectionFlowTest)
#include "ejection_flow_test.moc"
