// Trusted and marked drives from the configuration, trust markers on demand
// and in the background, the trust-marker step before a run, and the drive
// actions with their texts. The stand-in engine answers as the cases need;
// the real engine's drive actions are in model_long_runs_e2e_test.cpp.
#include "testing/engine_children.h"
#include "testing/stand_in_engine.h"

namespace {

const QString uuid = StandInEngine::uuid;
const QString other = QStringLiteral("7C2F0B9E-1D3A-4E5B-8F60-A1B2C3D4E5F6");

// One drive as the engine lists it, also used to build a DriveRow directly. Connected and eligible
// are fixed to true, so only `trusted` and `marked` decide whether a row is due for background
// marking. The parameter `uuid` hides the constant above.
QJsonObject driveRow(const QString& uuid, const QString& name, bool trusted = true,
                     bool marked = false) {
  return {{"uuid", uuid},     {"name", name},     {"trusted", trusted},       {"connected", true},
          {"eligible", true}, {"marked", marked}, {"mount", "/media/" + name}};
}

}  // namespace

class ModelDrivesTest : public QObject {
  Q_OBJECT

 private slots:
  void trustedAndMarked_data() {
    QTest::addColumn<QByteArray>("settings");  // empty: no file
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QStringList>("trusted");
    QTest::addColumn<QStringList>("marked");
    // Three entries for three outcomes: the first is trusted and marked, the second has an empty
    // marker and is only trusted, and the third has a number for its UUID and is dropped. The
    // expected sets are in upper case.
    const QByteArray one =
        R"({"drives": [{"uuid": "abc-1", "markerSHA256": "ff"}, {"uuid": "abc-2", "markerSHA256": ""}, {"uuid": 7}]})";
    QTest::newRow("settings") << one << QByteArray() << QStringList{"ABC-1", "ABC-2"}
                              << QStringList{"ABC-1"};
    QTest::newRow("preset only: trusted, never marked")
        << QByteArray() << one << QStringList{"ABC-1", "ABC-2"} << QStringList{};
    QTest::newRow("settings, even unreadable, hide the preset")
        << QByteArray("{") << one << QStringList{} << QStringList{};
    // Even an empty "drives" list counts as a list, so the single "drive" beside it isn't read.
    QTest::newRow("legacy drive ignored beside a drives list")
        << QByteArray(R"({"drives": [], "drive": {"uuid": "x"}})") << QByteArray() << QStringList{}
        << QStringList{};
    // A list holding something other than objects counts as no list, so the single drive is
    // trusted. Its marker is still not taken, so it isn't marked.
    QTest::newRow("legacy drive without a drives list")
        << QByteArray(R"({"drives": [1], "drive": {"uuid": "x", "markerSHA256": "ff"}})")
        << QByteArray() << QStringList{"X"} << QStringList{};
    QTest::newRow("not an object")
        << QByteArray("[]") << QByteArray() << QStringList{} << QStringList{};
  }
  void trustedAndMarked() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, preset);
    StandInEngine s;
    // Removed first so that an empty `settings` cell means no file, whatever the fixture has set
    // up.
    QFile::remove(s.f.state + "/settings.json");
    if (!settings.isEmpty()) ModelFixture::write(s.f.state + "/settings.json", settings);
    if (!preset.isEmpty()) ModelFixture::write(s.resources.filePath("config.json"), preset);
    const auto model = s.f.model();
    QFETCH(QStringList, trusted);
    QFETCH(QStringList, marked);
    QCOMPARE(model->trustedUUIDs(), QSet<QString>(trusted.begin(), trusted.end()));
    QCOMPARE(model->markedUUIDs(), QSet<QString>(marked.begin(), marked.end()));
  }

  // Two requests for one drive, the second in lower case, must lead to a single engine action
  // whose outcome reaches both completions in the order they asked.
  void ensureMarkedCoalescesOneAction() {
    StandInEngine s;
    s.settings({{{"uuid", uuid}, {"name", "Office"}}});
    s.settingsAfter("mark", {{{"uuid", uuid}, {"name", "Office"}, {"markerSHA256", "ab"}}});
    const auto model = s.f.model();
    QStringList calls;
    model->ensureMarked(uuid, [&](bool ok, const std::optional<QString>& failure) {
      calls.append(QString("first %1 %2").arg(ok).arg(failure.value_or("-")));
    });
    model->ensureMarked(uuid.toLower(), [&](bool ok, const std::optional<QString>& failure) {
      calls.append(QString("second %1 %2").arg(ok).arg(failure.value_or("-")));
    });
    QTRY_COMPARE(calls, (QStringList{"first 1 -", "second 1 -"}));
    QCOMPARE(s.actions(), QStringList{"mark --uuid " + uuid});

    // Recorded now: answered before the call returns, no action.
    bool answered = false;
    model->ensureMarked(uuid, [&](bool ok, const std::optional<QString>&) { answered = ok; });
    // No event loop has run since the call, so this passes only if the completion was called
    // directly.
    QVERIFY(answered);
    QCOMPARE(s.actions().size(), 1);
  }

  // `failure` is the text the completion receives, invalid when there is none; `startError` is the
  // sentence shown when the same failure stops a backup.
  void markFailures_data() {
    QTest::addColumn<int>("exit");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QVariant>("failure");
    QTest::addColumn<QString>("startError");
    const QString tail =
        " Nothing was started. Check that the drive is unlocked and writable, then try again.";
    // The exit status and the answer both report success, but the settings still hold no marker,
    // so it counts as a failure.
    QTest::newRow("ok but nothing recorded")
        << 0 << QByteArray(R"({"ok": true})") << QVariant("The trust marker wasn't saved.")
        << "Couldn't add the trust marker: The trust marker wasn't saved." + tail;
    // Without any text from the engine the completion gets none, and the start of a backup
    // supplies its own wording.
    QTest::newRow("failed without a text")
        << 1 << QByteArray() << QVariant()
        << "Couldn't add the trust marker: The trust marker couldn't be added to the drive." + tail;
    // The completion gets the engine's text unchanged, while the start sentence adds the full stop
    // it lacks.
    QTest::newRow("the engine's text")
        << 1 << QByteArray(R"({"ok": false, "error": "This drive is locked"})")
        << QVariant("This drive is locked")
        << "Couldn't add the trust marker: This drive is locked." + tail;
  }
  void markFailures() {
    QFETCH(int, exit);
    QFETCH(QByteArray, answer);
    QFETCH(QVariant, failure);
    StandInEngine s;
    s.settings({{{"uuid", uuid}, {"name", "Office"}}});
    s.plan("mark", exit);
    if (!answer.isEmpty()) s.answer("mark", QJsonDocument::fromJson(answer).object());
    // A run would succeed if it were started, so only the failed marking can be what holds the
    // backup back.
    s.plan("run", 0, "completed");
    const auto model = s.f.model();
    // The outer optional tells whether the completion has been called, the inner one whether it
    // came with a text.
    std::optional<std::optional<QString>> got;
    model->ensureMarked(uuid, [&](bool ok, const std::optional<QString>& text) {
      QVERIFY(!ok);
      got = text;
    });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->has_value(), failure.isValid());
    if (*got) QCOMPARE(**got, failure.toString());

    // Before a backup: nothing is started, and the message says why.
    model->startBackup();
    // The model counts as launching from the moment of the call, while the marker is still being
    // added.
    QVERIFY(model->launching());
    QTRY_VERIFY(!model->launching());
    QTEST(model->error().value_or(""), "startError");
    // One "mark" for the direct call and one for the backup: a failed marking is tried again on
    // request, unlike in the background.
    QCOMPARE(s.actions(), (QStringList{"mark --uuid " + uuid, "mark --uuid " + uuid}));
    QVERIFY(!model->currentAction());
  }

  // Of the four drives only One and Two are due for a marker: Three has one already and Loose
  // isn't trusted.
  void backgroundAdoption() {
    StandInEngine s;
    const QString third = "11111111-2222-3333-4444-555555555555";
    s.settings({{{"uuid", uuid}, {"name", "One"}},
                {{"uuid", other}, {"name", "Two"}},
                {{"uuid", third}, {"name", "Three"}}});
    s.answer(
        "drives",
        {{"drives", QJsonArray{driveRow(uuid, "One"), driveRow(other, "Two"),
                               driveRow(third, "Three", true, true),
                               driveRow("99999999-0000-0000-0000-000000000000", "Loose", false)}}});
    // Each marking fails and the drive list keeps saying unmarked, so only the model's memory of
    // failures can stop it from trying again and again.
    s.plan("mark", 1);
    // Created before the model so that the answers to the model's first calls are counted too; the
    // comparison with the number of calls below needs that.
    EngineAnswers answers(s.resources.filePath("halvorn-engine"));
    const auto model = s.f.model();
    // Each failure refreshes the list, which starts the next drive; a failed
    // drive is not tried again.
    QTRY_COMPARE(s.actions(), (QStringList{"mark --uuid " + uuid, "mark --uuid " + other}));
    // The error of the second drive replaces that of the first, so only Two is named at the end.
    QTRY_COMPARE(model->driveError(),
                 std::optional<QString>("Could not add a trust marker to Two."));
    // Every call the stand-in noted has been answered and no child runs: a
    // marking started by an answer would still run, or be unanswered.
    model->refreshDrives();
    QTRY_VERIFY2(liveChildren() == 0 && answers.count() == s.calls(),
                 qPrintable(QString("%1 answers, %2 calls, %3 children")
                                .arg(answers.count())
                                .arg(s.calls())
                                .arg(liveChildren())));
    // Still the two markings from before: the extra refresh found nothing left to adopt.
    QCOMPARE(s.actions().size(), 2);
  }

  // `actions` tells how far the sequence got: a failed copy must end it before "trust", so those
  // rows expect only the first entry of `both`.
  void copyAndTrustTexts_data() {
    QTest::addColumn<int>("copyExit");
    QTest::addColumn<QByteArray>("copyAnswer");
    QTest::addColumn<QByteArray>("trustAnswer");
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<QVariant>("error");
    QTest::addColumn<QStringList>("actions");
    const QStringList both{"copy-library --source-uuid " + uuid, "trust --uuid " + other};
    QTest::newRow("copied and trusted")
        << 0 << QByteArray(R"({"ok": true, "files": 1204})") << QByteArray(R"({"ok": true})")
        << QVariant(
               "Copied and checked 1204 files. Home is now a trusted drive. Eject one drive before "
               "backing up.")
        << QVariant() << both;
    QTest::newRow("copy failed without a text")
        << 1 << QByteArray() << QByteArray() << QVariant()
        << QVariant("Copy failed. The drive was not added.") << both.mid(0, 1);
    QTest::newRow("copy refused") << 1
                                  << QByteArray(R"({"ok": false, "error": "Not enough space."})")
                                  << QByteArray() << QVariant()
                                  << QVariant("Not enough space. The drive was not added.")
                                  << both.mid(0, 1);
    // The copy succeeds with a file count that isn't whole, and the trust step still follows. Its
    // failure clears the message, so the success of the copy isn't mentioned.
    QTest::newRow("trust failed without a text")
        << 0 << QByteArray(R"({"ok": true, "files": 2.5})") << QByteArray(R"({"ok": false})")
        << QVariant() << QVariant("The drive change could not be completed.") << both;
  }
  void copyAndTrustTexts() {
    QFETCH(int, copyExit);
    QFETCH(QByteArray, copyAnswer);
    QFETCH(QByteArray, trustAnswer);
    QFETCH(QVariant, message);
    QFETCH(QVariant, error);
    StandInEngine s;
    s.plan("copy-library", copyExit);
    if (!copyAnswer.isEmpty())
      s.answer("copy-library", QJsonDocument::fromJson(copyAnswer).object());
    if (!trustAnswer.isEmpty()) s.answer("trust", QJsonDocument::fromJson(trustAnswer).object());
    const auto model = s.f.model();
    DriveRow from(driveRow(uuid, "Office", true, true));
    // The row is called "Backup B" but is added as "Home", so the expected texts show which of the
    // two names is used.
    DriveRow to(driveRow(other, "Backup B", false));
    // Points at the fixture's drive folder instead of the made-up path, so the listing before the
    // copy has a real folder to read.
    to.mount = s.f.drive;
    QStringList messages;
    // Collects each change, because the copying text has already been replaced by the time the
    // wait below ends.
    connect(model.get(), &BackupModel::driveMessageChanged, model.get(),
            [&] { messages.append(model->driveMessage().value_or("-")); });
    model->addDrive(to, "Home", "secondary", from);
    QFETCH(QStringList, actions);
    // Both conditions are needed. The model isn't busy yet while the drive is being listed, so
    // idleness alone could pass too early, and the last action is noted before its answer has been
    // handled.
    QTRY_VERIFY(s.actions() == actions && !model->driveBusy());
    QCOMPARE(messages.first(),
             "Copying backups from Office and checking every file. This can take several minutes…");
    // An unset message becomes an invalid variant, so a row can tell "no message" from an empty
    // one.
    QCOMPARE(model->driveMessage() ? QVariant(*model->driveMessage()) : QVariant(), message);
    QCOMPARE(model->driveError() ? QVariant(*model->driveError()) : QVariant(), error);
  }

  // Drive changes must be refused during a run, whether they are refused at once or only after the
  // drive has been listed.
  void driveActionsWaitForRuns() {
    StandInEngine s;
    // The status file names process 424242, so that process is entered in the scripted table as
    // alive; the model then takes the run for a real one.
    s.f.platform.processes->table.insert(424242, true);
    ModelFixture::write(s.f.state + "/status.json",
                        runRecord("r", 100, "running", {{"pid", 424242}}));
    const auto model = s.f.model();
    QVERIFY(model->isRunning());
    const DriveRow office(driveRow(uuid, "Office"));
    // The drive has a mount, so the refusal comes only after the listing thread has finished,
    // hence the waiting comparison. `setRole` below refuses within the call and is compared
    // directly.
    model->addDrive(DriveRow(driveRow(other, "B", false)), "Home", "secondary", office);
    QTRY_COMPARE(model->driveError(),
                 std::optional<QString>("Wait for the current backup to finish."));
    // Cleared so that the same sentence, seen again below, can only come from `setRole`.
    model->setDriveError(std::nullopt);
    model->setRole(office, "primary");
    QCOMPARE(model->driveError(), std::optional<QString>("Wait for the current backup to finish."));
    QVERIFY(!model->driveBusy());
    QVERIFY(s.actions().isEmpty());
  }

  void roleAndRemovalTexts() {
    StandInEngine s;
    s.answer("set-role", {{"ok", true}});
    s.answer("untrust", {{"ok", false}, {"error", "This drive is not trusted"}});
    const auto model = s.f.model();
    const DriveRow office(driveRow(uuid, "Office"));
    model->setRole(office, "primary");
    // Read before the event loop runs, so the engine's answer can't have replaced the working text
    // yet.
    QCOMPARE(model->driveMessage(), std::optional<QString>("Saving…"));
    QTRY_COMPARE(model->driveMessage(), std::optional<QString>("Office is now primary."));
    model->removeDrive(office);
    QCOMPARE(model->driveMessage(), std::optional<QString>("Removing Office…"));
    // The engine's own text is shown as it stands in place of the general sentence about a drive
    // change.
    QTRY_COMPARE(model->driveError(), std::optional<QString>("This drive is not trusted"));
    // The refused removal also takes its "Removing" text away, so no progress is left on show.
    QVERIFY(!model->driveMessage());
    QCOMPARE(s.actions(), (QStringList{"set-role --uuid " + uuid, "untrust --uuid " + uuid}));
  }
};

QTEST_GUILESS_MAIN(ModelDrivesTest)
#include "model_drives_test.moc"
