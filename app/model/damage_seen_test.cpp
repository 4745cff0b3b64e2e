// The rules of damage_seen.h: which records are a restore test's verdict on
// its point, which damage keeps the current point from counting as safe, and
// how a restored copy's difference is told.
#include "damage_seen.h"

#include <QTest>

namespace {

// Sets just the fields that the rules read, with an ordinary end as the default stage.
RunStatus record(const QString& id, const QString& status, const QString& stage = "Done",
                 const QString& detail = "") {
  RunStatus r;
  r.runID = id;
  // Goes through setStatus because the rules compare the state made from the text, not the text
  // itself.
  r.setStatus(status);
  r.stage = stage;
  r.detail = detail;
  return r;
}

// A record that testVerdict takes for damage, as long as the detail passed in names an item.
RunStatus damaged(const QString& id,
                  const QString& detail = "Documents backup verification failed") {
  return record(id, "failed", "Backup incomplete", detail);
}

}  // namespace

// Lets the test tables carry the verdict as a column of its own type.
Q_DECLARE_METATYPE(TestVerdict)

class DamageSeenTest : public QObject {
  Q_OBJECT

 private slots:
  void verdicts_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<TestVerdict>("verdict");
    const QString incomplete = "Backup incomplete";
    QTest::newRow("passed") << "verified"
                            << "Restore checks passed"
                            << "" << TestVerdict::passed;
    QTest::newRow("damaged on the drive")
        << "failed" << incomplete << "Documents backup verification failed" << TestVerdict::damaged;
    QTest::newRow("damaged, where it differs") << "failed" << incomplete
                                               << "Documents backup verification failed: the "
                                                  "restored copy differs at Docs/one.txt (content)"
                                               << TestVerdict::damaged;
    // "partial" counts like "failed", provided that the stage and the detail fit as well.
    QTest::newRow("restored copy differs after an item passed")
        << "partial" << incomplete << "Vault restoration mismatch" << TestVerdict::damaged;
    // The semicolon right after the text ends the match, so the note behind it doesn't matter.
    QTest::newRow("with a cleanup note")
        << "failed" << incomplete
        << "Vault restoration mismatch; Local cleanup incomplete: OSError (errno 13)"
        << TestVerdict::damaged;
    // The name may hold a colon: the separator is looked for after the failure text, not before
    // it.
    QTest::newRow("a name that holds a colon")
        << "failed" << incomplete << "Work: 2026 backup verification failed"
        << TestVerdict::damaged;
    // Ends that say nothing of the point.
    QTest::newRow("no item named")
        << "failed" << incomplete << " backup verification failed" << TestVerdict::none;
    // The text is followed by "l", which is neither the end of the detail nor a colon or
    // semicolon.
    QTest::newRow("the text inside a longer word")
        << "failed" << incomplete << "Documents backup verification failedly" << TestVerdict::none;
    QTest::newRow("a source missing from the point")
        << "failed" << incomplete
        << "The latest recovery point does not include Photos; run a backup before testing "
           "restoration"
        << TestVerdict::none;
    QTest::newRow("a system error")
        << "failed" << incomplete << "[Errno 5] Input/output error" << TestVerdict::none;
    // The words are alike but in another order, so neither failure text occurs in the detail.
    QTest::newRow("a backup's copy that failed verification")
        << "partial" << incomplete << "Final USB copy failed verification: Documents"
        << TestVerdict::none;
    // "backup or verification failed" comes close to the failure text, but the "or" breaks the
    // match.
    QTest::newRow("a backup's source that changed")
        << "failed" << incomplete << "Documents changed during backup or verification failed: a.txt"
        << TestVerdict::none;
    // The detail alone would fit; the state, neither failed nor partial, rules it out.
    QTest::newRow("the drive went away")
        << "disconnected"
        << "Drive unavailable"
        << "Documents backup verification failed" << TestVerdict::none;
    QTest::newRow("interrupted") << "interrupted"
                                 << "Previous attempt was interrupted"
                                 << "No successful completion was recorded" << TestVerdict::none;
    QTest::newRow("cancelled") << "cancelled"
                               << "Backup cancelled"
                               << "" << TestVerdict::none;
    // State and detail both fit here, which shows that the stage is needed too.
    QTest::newRow("another stage") << "failed"
                                   << "Restoring Documents"
                                   << "Documents restoration mismatch" << TestVerdict::none;
    QTest::newRow("a backup") << "completed"
                              << "Backup verified"
                              << "New recovery point published" << TestVerdict::none;
  }
  void verdicts() {
    QFETCH(QString, status);
    QFETCH(QString, stage);
    QFETCH(QString, detail);
    QFETCH(TestVerdict, verdict);
    QCOMPARE(testVerdict(record("r", status, stage, detail)), verdict);
  }

  void damageKeptUntilATestPassesOrAPointIsPublished_data() {
    QTest::addColumn<QList<RunStatus>>("history");  // newest first
    QTest::addColumn<bool>("sighting");             // seen by the app after the runs "r1" and "r2"
    QTest::addColumn<QString>("seen");  // "test: <detail>", "restore: <detail>", or empty for none
    const RunStatus cancelled = record("c", "cancelled"), unchanged = record("u", "unchanged");
    using H = QList<RunStatus>;
    QTest::newRow("nothing") << H{} << false << "";
    QTest::newRow("a failed test of the current point")
        << H{damaged("t"), record("b", "completed")} << false
        << "test: Documents backup verification failed";
    // The three newer records give no verdict and none of them is completed, so the walk goes on
    // to t, which decides.
    QTest::newRow("runs after it that publish nothing")
        << H{cancelled, unchanged,
             record("f", "failed", "Backup incomplete", "[Errno 5] Input/output error"),
             damaged("t"), record("b", "completed")}
        << false << "test: Documents backup verification failed";
    QTest::newRow("a later test passed") << H{record("v", "verified"), damaged("t")} << false << "";
    // b2 ends the walk before t is reached, because the damage belonged to the point that b2
    // replaced.
    QTest::newRow("a new point published")
        << H{record("b2", "completed"), damaged("t")} << false << "";
    // The newest verdict counts: t is met first, and the older pass behind it is not looked at.
    QTest::newRow("a passed test before the failed one")
        << H{damaged("t"), record("v", "verified")} << false
        << "test: Documents backup verification failed";
    // r1 is among the runs known at the sighting, so the walk stops there at once, and its older
    // pass doesn't clear the damage.
    QTest::newRow("the app's sighting")
        << H{record("r1", "verified"), record("r2", "completed")} << true
        << "restore: b.txt in Documents didn't match the latest recovery point.";
    // The two new runs are walked over without a result, then r1 stops the walk and the sighting
    // stands.
    QTest::newRow("the sighting outlives runs that publish nothing")
        << H{cancelled, unchanged, record("r1", "verified")} << true
        << "restore: b.txt in Documents didn't match the latest recovery point.";
    // v isn't among the runs known at the sighting, so it is newer and its pass clears the damage.
    QTest::newRow("a test after the sighting passed")
        << H{record("v", "verified"), record("r1", "verified")} << true << "";
    QTest::newRow("a point published after the sighting")
        << H{record("b", "completed"), record("r1", "verified")} << true << "";
    // Both sources report damage here; t comes before r1 in the list, so its detail is the one
    // shown.
    QTest::newRow("a failed test after the sighting is newer")
        << H{damaged("t", "Vault restoration mismatch"), record("r1", "verified")} << true
        << "test: Vault restoration mismatch";
    // The failed test is one of the runs known at the sighting, so its detail gives way to the
    // newer one.
    QTest::newRow("the sighting is newer than a failed test")
        << H{record("r1", "failed", "Backup incomplete", "Documents restoration mismatch")} << true
        << "restore: b.txt in Documents didn't match the latest recovery point.";
  }
  void damageKeptUntilATestPassesOrAPointIsPublished() {
    QFETCH(QList<RunStatus>, history);
    QFETCH(bool, sighting);
    QFETCH(QString, seen);
    std::optional<RestoreSighting> restore;
    // The ids r1 and r2 mark what is older than the sighting; a row dates a run by giving it one
    // of these ids or another.
    if (sighting)
      restore = RestoreSighting{"b.txt in Documents didn't match the latest recovery point.",
                                {"r1", "r2"}};
    const std::optional<DamageSeen> found = damageSeen(history, restore);
    // Puts the source and the detail into one string, so a row can state both. No damage gives a
    // null string, which Qt compares as equal to the empty text in the table.
    const QString shown =
        found ? (found->restoredCopy ? QString("restore: ") : QString("test: ")) + found->detail
              : QString();
    QCOMPARE(shown, seen);
  }

  void aRestoredCopysDifferenceNamesTheFile() {
    QCOMPARE(restoreDamageDetail("Documents", "sub/b.txt", "documents", 1),
             "sub/b.txt in Documents didn't match the latest recovery point.");
    // The count includes the file that is named, so 3 differences leave 2 more.
    QCOMPARE(restoreDamageDetail("Documents", "a.txt", "documents", 3),
             "a.txt in Documents and 2 more didn't match the latest recovery point.");
    // An empty path means that the item itself differs, and its file on the drive is named in
    // place of a path.
    QCOMPARE(restoreDamageDetail("Vault", "", "Vault.dmg", 1),
             "Vault.dmg in Vault didn't match the latest recovery point.");
  }
};

// These rules need no window, so the test runs without a display.
QTEST_GUILESS_MAIN(DamageSeenTest)
#include "damage_seen_test.moc"
