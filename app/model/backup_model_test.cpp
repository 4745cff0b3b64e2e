// BackupModel's start-up, refresh and derived members, on state folders
// written by hand where the engine cannot produce the case (damaged records,
// stray files, huge histories) and by the real simulated engine elsewhere.
#include "display_format.h"
#include "history_reader.h"
#include "model_fixture.h"
#include "testing/engine_children.h"

#include <QSignalSpy>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Seconds, the unit of the fake clock's time and of the start and finish times in records.
constexpr double day = 86400;

void writeRecord(const QString& path, const QByteArray& doc) {
  ModelFixture::write(path, doc);
}

// Turns a history into "id:status" strings in list order, so that one comparison checks which runs
// are there, how they are sorted and what status they show.
QStringList statuses(const QList<RunStatus>& list) {
  QStringList out;
  for (const RunStatus& r : list) out.append(r.runID + ":" + r.status);
  return out;
}

// The names of a folder in the order the system lists them.
QStringList listingOrder(const QString& folder) {
  // readdir promises no order: it is neither sorted nor the order of creation, so a test whose
  // result depends on the listing has to look the order up.
  QStringList names;
  DIR* d = ::opendir(QFile::encodeName(folder).constData());
  while (const dirent* e = ::readdir(d)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name != "." && name != "..") names.append(name);
  }
  ::closedir(d);
  return names;
}

// Gives one event as one line with its newline, so lines can be joined with + into a log. The
// compact form matters: indented JSON would spread an event over several lines.
QByteArray eventLine(double time, const QString& stage, const QString& detail) {
  return QJsonDocument(QJsonObject{{"time", time}, {"stage", stage}, {"detail", detail}})
             .toJson(QJsonDocument::Compact) +
         "\n";
}

}  // namespace

class BackupModelTest : public QObject {
  Q_OBJECT

 private slots:
  // Pins the default locale, so that text formatted through QLocale doesn't depend on the
  // machine's settings.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void stateFolderFromArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("state");
    // A relative folder is expected to be resolved against the working folder of the process, so
    // the rows build their expectation from it.
    const QString cwd = QDir::currentPath();
    QTest::newRow("absolute") << QStringList{"app", "--state", "/tmp/s"} << "/tmp/s";
    QTest::newRow("relative to the working folder")
        << QStringList{"app", "--state", "rel/s"} << cwd + "/rel/s";
    // The first --state wins over a later one, in either spelling.
    QTest::newRow("first of two") << QStringList{"app", "--state", "/a", "--state", "/b"} << "/a";
    QTest::newRow("joined by =") << QStringList{"app", "--state=rel/s"} << cwd + "/rel/s";
    QTest::newRow("first of two, joined by =")
        << QStringList{"app", "--state=/a", "--state", "/b"} << "/a";
    // A --state with no value after it counts as absent, not as an empty path.
    QTest::newRow("last argument") << QStringList{"app", "--state"} << "<default>";
    QTest::newRow("absent") << QStringList{"app", "-x"} << "<default>";
  }
  void stateFolderFromArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, state);
    ModelFixture f;
    const auto model = f.model(arguments);
    // "<default>" is a marker because the fixture, and with it the default folder's path, doesn't
    // exist yet when the rows are built.
    QCOMPARE(model->state(), state == "<default>" ? f.root.filePath("default-state") : state);
  }

  void startedEmpty() {
    ModelFixture f;
    QVERIFY(f.model()->startedEmpty());
    ModelFixture settings;
    // An empty JSON object is enough: a settings.json in the state folder already ends the empty
    // start, and so does a config.json in the resources below.
    settings.write(settings.state + "/settings.json", "{}");
    QVERIFY(!settings.model()->startedEmpty());

    ModelFixture g;
    QTemporaryDir preset;
    ModelFixture::write(preset.filePath("config.json"), "{}");
    g.resources = preset.path();
    QVERIFY(!g.model()->startedEmpty());
  }

  void startUpReadsOnceThenEverySecond() {
    ModelFixture f;
    writeRecord(f.state + "/status.json", runRecord("r1", 100, "completed"));
    const auto model = f.model();
    QVERIFY(model->run());
    // The interval is in milliseconds, so 1000 is one refresh a second.
    QCOMPARE(f.platform.clock->interval, 1000);
    QCOMPARE(model->nowSeconds(), f.platform.clock->time);

    f.platform.clock->time += 5;
    f.platform.clock->fire();
    QCOMPARE(model->nowSeconds(), f.platform.clock->time - 5);  // handed over, not run inline
    // Waiting here runs the event loop, which delivers the refresh that the timer handed over.
    QTRY_COMPARE(model->nowSeconds(), f.platform.clock->time);
  }

  // The app's start-up reads what the first view shows and leaves the timer,
  // the volume observers and the drive query until the window has drawn.
  void stateOnlyStartUpLeavesTheRestForLater() {
    ModelFixture f;
    // Gives the drive query something to find, so that the empty list after construction shows
    // that the query hasn't been answered, not that there is no drive.
    f.trustDrive();
    writeRecord(f.state + "/status.json", runRecord("r1", 100, "completed"));
    // Built by hand because this test needs the start-up mode as a second constructor argument.
    BackupModel model(f.platform.make({"halvorn-backup-sim", "--state", f.state}, f.resources,
                                      f.root.filePath("default-state")),
                      BackupModel::StartUp::stateOnly);
    QCOMPARE(model.run()->runID, "r1");
    // The fake clock's interval stays 0 until somebody starts the timer.
    QCOMPARE(f.platform.clock->interval, 0);
    QVERIFY(model.drives().isEmpty());

    // Called twice to show that repeating it does no harm: the interval stays 1000 and the drive
    // is listed once.
    model.startWatching();
    model.startWatching();
    QCOMPARE(f.platform.clock->interval, 1000);
    QTRY_COMPARE(model.drives().size(), 1);
    QVERIFY(model.drives().first().trusted);
  }

  // Every assignment emits its own signal; the content as a whole is
  // announced once per refresh, and only when it differs.
  void everyAssignmentIsAnnounced() {
    ModelFixture f;
    writeRecord(f.state + "/status.json", runRecord("r1", 100, "completed"));
    writeRecord(f.state + "/history/r1.json", runRecord("r1", 100, "completed"));
    f.write(f.state + "/logs/r1.jsonl", eventLine(101, "Docs", "staged"));
    const auto model = f.model();
    // The spies are attached after the start-up read, so the counts below cover the explicit
    // refreshes alone.
    QSignalSpy run(model.get(), &BackupModel::runChanged),
        history(model.get(), &BackupModel::historyChanged),
        activity(model.get(), &BackupModel::activityChanged),
        now(model.get(), &BackupModel::nowChanged),
        events(model.get(), &BackupModel::eventsChanged),
        content(model.get(), &BackupModel::contentChanged);
    model->refresh();
    model->refresh();
    // Two refreshes give two signals here although the record is the same: these members are
    // assigned on each refresh without comparing. Events and content are compared first, so they
    // stay at 0.
    QCOMPARE(run.count(), 2);
    QCOMPARE(history.count(), 2);
    QCOMPARE(activity.count(), 2);
    QCOMPARE(now.count(), 2);
    QCOMPARE(events.count(), 0);   // unchanged since start-up
    QCOMPARE(content.count(), 0);  // nothing new, though the clock moved on

    // The added line changes both the event list and the activity text made from it, which is what
    // lets the test tell one content signal from two.
    f.write(f.state + "/logs/r1.jsonl",
            eventLine(101, "Docs", "staged") + eventLine(102, "Vault", "x"));
    model->refresh();
    QCOMPARE(events.count(), 1);
    // Two from the earlier refreshes and one from this one.
    QCOMPARE(activity.count(), 3);
    QCOMPARE(content.count(), 1);  // two members changed, one announcement
    QCOMPARE(model->events().size(), 2);
  }

  void runKeepsTheLastReadableRecord() {
    ModelFixture f;
    const QString status = f.state + "/status.json";
    const auto model = f.model();
    // With no status.json there is no run at all; the rule of keeping the last one applies once a
    // record has been read.
    QVERIFY(!model->run());
    writeRecord(status, runRecord("r1", 100, "completed"));
    model->refresh();
    QCOMPARE(model->run()->runID, "r1");

    // Attached after r1 was read, so the count of 0 covers all three unreadable cases that follow.
    QSignalSpy run(model.get(), &BackupModel::runChanged);
    // Valid JSON, but the start is text instead of a number, so the record as a whole is refused
    // and r2 must not show.
    writeRecord(status, R"({"runID":"r2","started":"soon"})");
    model->refresh();
    // This tests a missing file and also frees the name, since mkfifo fails when the path exists.
    QFile::remove(status);
    model->refresh();
    // An ordinary open of a FIFO for reading waits until a writer appears. There is none here, so
    // a model that opened it that way would hang the test.
    QVERIFY(::mkfifo(QFile::encodeName(status).constData(), 0600) == 0);
    model->refresh();  // a FIFO is not read, and does not block
    QCOMPARE(run.count(), 0);
    QCOMPARE(model->run()->runID, "r1");
  }

  void interruptedRule_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<QString>("shown");
    QTest::newRow("running, engine gone") << "running" << false << "interrupted";
    QTest::newRow("running, engine alive") << "running" << true << "running";
    QTest::newRow("finished, engine gone") << "completed" << false << "completed";
  }
  void interruptedRule() {
    QFETCH(QString, status);
    QFETCH(bool, alive);
    QFETCH(QString, shown);
    ModelFixture f;
    // The same document serves all rows; the status and the answer about process 4242 are what
    // differ.
    const QByteArray doc = runRecord(
        "r1", 1234.5, status,
        {{"pid", 4242}, {"canCancel", true}, {"components", QJsonObject{{"Docs", "staged"}}}});
    writeRecord(f.state + "/status.json", doc);
    // The fake process table answers for the pid, so no real process is needed to play a live or
    // dead engine.
    f.platform.processes->table.insert(4242, alive);
    const auto model = f.model();
    const RunStatus& run = *model->run();
    QCOMPARE(run.status, shown);
    // A finished record need not ask about its process, and last() must not be called on an empty
    // list. The question carries the start time as well as the pid, because the system can give a
    // pid to another process later.
    if (status == "running")
      QCOMPARE(f.platform.processes->asked.last(), qMakePair(qint64(4242), 1234.5));
    const bool interrupted = shown == "interrupted";
    QCOMPARE(run.stage, interrupted ? "Previous run was interrupted" : "Docs");
    // The finished row keeps canCancel as its record has it; the interrupted one is where it is
    // cleared.
    QCOMPARE(run.canCancel, !interrupted);
    if (interrupted) {
      QCOMPARE(run.detail,
               "No successful completion was recorded. Previous published backups are retained.");
      // The states of the components survive the change to "interrupted", so what had been done
      // before the engine went away can still be shown.
      QCOMPARE(run.components.value("Docs"), RunStatus::ComponentState::staged);
      QCOMPARE(model->problemRun()->runID, "r1");
    }
    QCOMPARE(model->isRunning(), shown == "running");
    QFile file(f.state + "/status.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares the bytes on disk: "interrupted" exists in the model's copy alone and must not be
    // written back.
    QCOMPARE(file.readAll(), doc);  // the file is the engine's
  }

  void historyHoldsTheNewestHundred() {
    ModelFixture f;
    const QString folder = f.state + "/history";
    // The starts run from 1000 to 1149, so a higher number is a newer run, and all of them are
    // older than the linked record and the two tied ones.
    for (int i = 0; i < 150; ++i)
      writeRecord(folder + QString("/r%1.json").arg(i),
                  runRecord(QString("r%1").arg(i), 1000 + i, "completed"));
    // Two records started at the same moment keep the listing's order.
    writeRecord(folder + "/tieA.json", runRecord("tieA", 5000, "completed"));
    writeRecord(folder + "/tieB.json", runRecord("tieB", 5000, "verified"));
    // Entries that are no record are skipped: a damaged file, a folder, a FIFO.
    writeRecord(folder + "/damaged.json", R"({"runID":"x"})");
    // A folder whose name ends in .json passes a filter on names, so it has to be told apart by
    // its kind.
    QDir().mkpath(folder + "/sub.json");
    QVERIFY(::mkfifo(QFile::encodeName(folder + "/fifo.json").constData(), 0600) == 0);
    // A link to a record is read like the record.
    writeRecord(f.root.filePath("linked.json"), runRecord("linked", 4000, "completed"));
    QVERIFY(QFile::link(f.root.filePath("linked.json"), folder + "/linked.json"));

    const auto model = f.model();
    const QList<RunStatus>& history = model->history();
    // There are 153 readable records: 150 numbered ones, two tied and one linked. The oldest 53
    // fall off.
    QCOMPARE(history.size(), 100);
    const QStringList order = listingOrder(folder);
    // Which of the tied records leads depends on the file system, so the expectation follows the
    // order in which this folder is listed.
    const bool aFirst = order.indexOf("tieA.json") < order.indexOf("tieB.json");
    QCOMPARE(history[0].runID, aFirst ? "tieA" : "tieB");
    QCOMPARE(history[1].runID, aFirst ? "tieB" : "tieA");
    QCOMPARE(history[2].runID, "linked");
    QCOMPARE(history[3].runID, "r149");
    // Three places go to the ties and the link, which leaves 97 for the numbered records: r149
    // down to r53.
    QCOMPARE(history[99].runID, "r53");
  }

  void historyFollowsChangedFiles() {
    ModelFixture f;
    const QString a = f.state + "/history/a.json";
    writeRecord(a, runRecord("a", 100, "completed"));
    writeRecord(f.state + "/history/b.json", runRecord("b", 200, "completed"));
    const auto model = f.model();
    QCOMPARE(statuses(model->history()), QStringList({"b:completed", "a:completed"}));

    // Rewritten in place, same size, right after a read: the folder changed
    // too recently to be trusted, so it is listed again and the new time tells.
    QFile file(a);
    // ReadWrite doesn't truncate, so the new text overwrites the old. 100 and 300 have the same
    // number of digits, so the size can't give the change away.
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.write(runRecord("a", 300, "completed"));
    file.close();
    // UTIME_NOW in the nanoseconds field sets the access and change times to the present, whatever
    // the seconds field holds.
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0);
    model->refresh();
    // The start of a moved from 100 to 300, past b at 200, so the order must turn as well.
    QCOMPARE(statuses(model->history()), QStringList({"a:completed", "b:completed"}));

    // Replaced by rename, as the engine does.
    writeRecord(a + ".tmp", runRecord("a", 300, "failed"));
    // The rename swaps the record in one step and also changes the folder's own time, unlike the
    // rewrite in place above.
    QVERIFY(::rename(QFile::encodeName(a + ".tmp").constData(), QFile::encodeName(a).constData()) ==
            0);
    model->refresh();
    QCOMPARE(statuses(model->history()), QStringList({"a:failed", "b:completed"}));

    QFile::remove(a);
    model->refresh();
    QCOMPARE(statuses(model->history()), QStringList({"b:completed"}));
    // A missing folder gives an empty history. Unlike run(), the history doesn't hold on to what
    // was read last.
    QDir(f.state + "/history").removeRecursively();
    model->refresh();
    QVERIFY(model->history().isEmpty());
  }

  // Past the file system's time granularity the folder's own stamp is
  // trusted: the same answer without listing it, so a record rewritten in
  // place shows only once a rename changes the folder. The reader's clock
  // runs ahead instead of the test waiting for that time to pass.
  void historyOfAnUntouchedFolderIsKeptUntilARename() {
    ModelFixture f;
    const QString folder = f.state + "/history";
    const QString a = folder + "/a.json";
    writeRecord(a, runRecord("a", 100, "completed"));
    qint64 aheadNs = 0;
    // The offset is captured by reference, so raising it later moves the clock of this same
    // reader.
    HistoryReader reader([&] { return HistoryReader::systemWallClockNs() + aheadNs; });
    QCOMPARE(statuses(reader.newest(folder, 10)), QStringList({"a:completed"}));

    // Three seconds in nanoseconds, which puts the folder's last change far enough back for its
    // stamp to be trusted.
    aheadNs = 3'000'000'000;
    QCOMPARE(statuses(reader.newest(folder, 10)), QStringList({"a:completed"}));
    QFile file(a);
    // Truncating and writing an existing file changes the file's time but not the folder's,
    // because no entry of the folder is added, removed or renamed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(runRecord("a", 100, "failed"));
    file.close();
    // The record on disk says "failed" by now; the old answer shows that the reader relied on the
    // folder's stamp.
    QCOMPARE(statuses(reader.newest(folder, 10)), QStringList({"a:completed"}));

    const QString b = folder + "/b.json";
    writeRecord(b + ".tmp", runRecord("b", 200, "failed"));
    QVERIFY(::rename(QFile::encodeName(b + ".tmp").constData(), QFile::encodeName(b).constData()) ==
            0);
    // The arrival of b changed the folder, so it is listed again, and that also brings up the
    // rewrite of a.
    QCOMPARE(statuses(reader.newest(folder, 10)), QStringList({"b:failed", "a:failed"}));
  }

  // The engine writes a record under a temporary name and renames it into
  // place; until the rename both names hold the same run, which must show once.
  void historyReadsOnlyFinishedRecords() {
    ModelFixture f;
    // The real engine needs a trusted drive and a source before it can complete a run.
    f.trustDrive();
    f.addFolderSource("Documents", f.home + "/Documents");
    QCOMPARE(f.engine({"run"}), 0);
    const QStringList names = QDir(f.state + "/history").entryList({"*.json"}, QDir::Files);
    QCOMPARE(names.size(), 1);
    const QString record = f.state + "/history/" + names[0];
    // Copies the finished record to a temporary name beside it, with 32 letters standing for the
    // unique part. The name ends in .tmp, so it must not be listed as a second run.
    QVERIFY(QFile::copy(record, record + "." + QString(32, 'a') + ".tmp"));
    const auto model = f.model();
    QCOMPARE(model->history().size(), 1);
    QCOMPARE(model->history()[0].status, "completed");
  }

  void eventLogTail() {
    ModelFixture f;
    writeRecord(f.state + "/status.json", runRecord("r1", 100, "completed"));
    const QString log = f.state + "/logs/r1.jsonl";
    // The middle line isn't JSON; it is dropped without taking its neighbours with it.
    f.write(log, eventLine(3600, "Docs", "checking") + "not an event\n" +
                     eventLine(3661, "Docs", "staged"));
    const auto model = f.model();
    QCOMPARE(model->events().size(), 2);
    QCOMPARE(model->events()[1].detail, "staged");
    // The expected times come from the same formatter, so the test doesn't depend on the time
    // zone.
    QCOMPARE(model->activity(), Format::clockWithSeconds(3600) + "  Docs  checking\n" +
                                    Format::clockWithSeconds(3661) + "  Docs  staged");

    // 70,000 bytes: the tail starts inside the first line, which is skipped.
    const QByteArray first = eventLine(1, "First", QString(20000, 'x'));
    QByteArray body = first;
    int complete = 0;
    // The loop stops just past 70,000 bytes. A tail of 64,000 then starts about 6,000 bytes in,
    // well inside the 20,000 of the first line, so every Step line is whole and must be counted.
    while (body.size() < 70000) {
      body += eventLine(10 + complete, "Step", "padding padding padding padding");
      ++complete;
    }
    f.write(log, body);
    model->refresh();
    QCOMPARE(model->events().size(), complete);
    QCOMPARE(model->events().first().stage, "Step");

    // A tail that starts inside a multi-byte character is not read at all.
    QSignalSpy activity(model.get(), &BackupModel::activityChanged),
        events(model.get(), &BackupModel::eventsChanged);
    const QList<LogEvent> before = model->events();
    // The tail must begin with the second byte of an é.
    const QByteArray accents = eventLine(1, "First", QString(200, QChar(0xE9)));
    // An é is the two bytes C3 A9 in UTF-8, so one past the match is its second byte, which can't
    // begin a character.
    const qsizetype middle = accents.indexOf("\xc3\xa9") + 1;
    // If n bytes run from that byte to the end of the accents line, 64,000 - n must follow it for
    // the tail to start exactly there. With n = 427, for example, that is 63,573.
    const qsizetype target = 64000 - (accents.size() - middle);
    const QByteArray later = eventLine(60, "Later", "x");
    QByteArray after;
    while (after.size() + later.size() <= target) after += later;
    // Whole lines rarely fill the target exactly, so line breaks make up the rest. One byte too
    // many or too few would move the cut.
    after += QByteArray(target - after.size(), '\n');
    const QByteArray file = eventLine(2, "Pad", "p") + accents + after;
    f.write(log, file);
    // Checks the test's own setup: the tail really does begin on the second byte.
    QCOMPARE(file.at(file.size() - 64000), '\xa9');
    model->refresh();
    // The earlier events stay and no signal is sent. A cut inside a line costs that line, while a
    // cut inside a character leaves the old list in place.
    QCOMPARE(model->events(), before);
    QCOMPARE(activity.count(), 0);
    QCOMPARE(events.count(), 0);
  }

  void logOnlyForAPlainRunID() {
    ModelFixture f;
    // Joined to the logs folder, this id would lead to logs/../escape.jsonl, a file in the state
    // folder itself.
    writeRecord(f.state + "/status.json", runRecord("../escape", 100, "completed"));
    f.write(f.state + "/escape.jsonl", eventLine(1, "Outside", ""));
    f.write(f.state + "/logs/../escape.jsonl", eventLine(1, "Outside", ""));
    const auto model = f.model();
    // The record is still accepted; it is the log that isn't looked up for such an id.
    QVERIFY(model->run());
    QVERIFY(model->events().isEmpty());

    writeRecord(f.state + "/status.json", runRecord("r2", 100, "completed"));
    QVERIFY(::mkfifo(QFile::encodeName(f.state + "/logs/r2.jsonl").constData(), 0600) == 0);
    model->refresh();  // a FIFO is not read, and does not block
    QVERIFY(model->events().isEmpty());
  }

  void derivedMembers() {
    ModelFixture f;
    f.platform.clock->time = 3825.9;
    writeRecord(
        f.state + "/status.json",
        runRecord("r1", 100, "running",
                  {{"order", QJsonArray{}},
                   {"pid", 77},
                   {"components",
                    QJsonObject{{"z", "staged"}, {"\u00e9", "staged"}, {"b", "unchanged"}}}}));
    f.platform.processes->table.insert(77, true);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(3825.9 * 1000));
    // The test ended 23 hours before the clock's time, just short of a full day.
    const double testFinished = now.addSecs(-23 * 3600).toMSecsSinceEpoch() / 1000.0;
    writeRecord(f.state + "/history/t.json",
                runRecord("t", testFinished - 60, "verified", {{"finished", testFinished}}));
    writeRecord(f.state + "/history/u.json", runRecord("u", 50, "unchanged"));
    writeRecord(f.state + "/history/c.json", runRecord("c", 40, "completed"));
    const auto model = f.model();
    // With an empty order the names come from the components, sorted by character code, which puts
    // é after z.
    QCOMPARE(model->componentNames(), QStringList({"b", "z", "\u00e9"}));
    // 3825.9 - 100 is 3725.9 seconds; the fraction is dropped, and 3725 is 62 minutes and 5
    // seconds.
    QCOMPARE(model->elapsed(), "62:05");
    QVERIFY(model->isRunning());
    QVERIFY(!model->problemRun());
    // A run that found nothing to change counts as a backup: u started at 50, after c at 40. The
    // restore test t doesn't count.
    QCOMPARE(model->lastBackupRun()->runID, "u");
    QCOMPARE(model->lastTestRun()->runID, "t");
    QCOMPARE(model->daysSinceTest(), 0);

    f.platform.clock->time = 3825.9 + 2 * day;
    model->refresh();
    // 23 hours and two days make 71 hours, which hold two full days. Part of a day isn't rounded
    // up.
    QCOMPARE(model->daysSinceTest(), 2);

    // This record finishes before it starts, and its order names z, for which it has no component
    // state.
    writeRecord(f.state + "/status.json",
                runRecord("r2", 100, "failed",
                          {{"finished", 50},
                           {"order", QJsonArray{"z", "b"}},
                           {"components", QJsonObject{{"b", "staged"}}}}));
    writeRecord(f.state + "/history/t.json",
                runRecord("t", 0, "verified", {{"finished", f.platform.clock->time + 25 * 3600}}));
    model->refresh();
    // A given order is used as it stands, neither sorted nor cut down to the components that have
    // a state.
    QCOMPARE(model->componentNames(), QStringList({"z", "b"}));
    QCOMPARE(model->elapsed(), "0:00");
    QCOMPARE(model->problemRun()->runID, "r2");
    QVERIFY(!model->isRunning());
    // The test now ends 25 hours after the clock's time, which gives -1 and not 0, so it can't
    // pass for a test done today.
    QCOMPARE(model->daysSinceTest(), -1);
  }

  void elapsedText_data() {
    QTest::addColumn<double>("started");
    QTest::addColumn<QVariant>("finished");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a second") << 100.0 << QVariant(100.9) << "0:00";
    QTest::newRow("minutes not carried into hours") << 0.0 << QVariant(3725.0) << "62:05";
    QTest::newRow("finished before started") << 100.0 << QVariant(40.0) << "0:00";
    // The difference is too large for an integer type, and C++ leaves such a conversion undefined,
    // so it has to be caught before the seconds are counted.
    QTest::newRow("damaged, far beyond any count") << -1e300 << QVariant(1e300) << "0:00";
  }
  void elapsedText() {
    QFETCH(double, started);
    QFETCH(QVariant, finished);
    QFETCH(QString, text);
    ModelFixture f;
    writeRecord(f.state + "/status.json",
                runRecord("r", started, "completed", {{"finished", finished.toDouble()}}));
    QCOMPARE(f.model()->elapsed(), text);
  }

  void versionAndLogs() {
    ModelFixture f;
    auto model = f.model();
    // The fixture sets neither version, and a question mark takes the place of the missing one.
    QCOMPARE(model->versionText(), "Version ?");
    // No text means that the folder was opened; a text is the message to show.
    QCOMPARE(model->showLogs(), std::nullopt);
    QCOMPARE(f.platform.workspace->opened, QStringList{f.state + "/logs"});
    // No file manager to open it: the answer says where the folder is.
    f.platform.workspace->opens = false;
    QCOMPARE(model->showLogs(), std::optional<QString>("The logs folder couldn't be opened. It "
                                                       "is here:\n" +
                                                       f.state + "/logs"));

    ModelFixture g;
    // The platform is made by hand because the versions must be set before the model takes it
    // over.
    AppPlatform p = g.platform.make({"app", "--state", g.state}, g.resources, g.state);
    p.shortVersion = "1.4";
    QCOMPARE(BackupModel(std::move(p)).versionText(), "Version 1.4");
    ModelFixture h;
    AppPlatform q = h.platform.make({"app", "--state", h.state}, h.resources, h.state);
    q.shortVersion = "1.4";
    q.buildVersion = "214";
    QCOMPARE(BackupModel(std::move(q)).versionText(), "Version 1.4 (build 214)");
  }

  void listsFromTheEngineChangeOnlyWhenTheyDiffer() {
    ModelFixture f;
    const auto model = f.model();
    // The answer comes from a separate engine process, so the wait may last up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(model->drives().size(), 1, 20000);
    QCOMPARE(model->drives()[0].uuid, ModelFixture::driveUUID);
    // The drive is found without having been trusted, since this test doesn't call trustDrive.
    QVERIFY(model->drives()[0].connected && !model->drives()[0].trusted);

    // (The drive's free space is live, so its row may differ between answers.)
    QSignalSpy sources(model.get(), &BackupModel::sourcesChanged);
    // An answer that changes nothing sends no signal, so the test counts the answers themselves.
    // Without that, the check for 0 signals could pass before the engine had replied.
    EngineAnswers answers(f.resources + "/halvorn-engine", "sources");
    model->refreshSources();
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 20000);
    QCOMPARE(sources.count(), 0);  // an empty answer equals the empty start

    QDir().mkpath(f.home + "/Docs");
    // The engine is called directly here, behind the model's back, so the list changes on the next
    // refreshSources.
    QCOMPARE(
        f.engine({"add-source", "--name", "Docs", "--type", "folder", "--path", f.home + "/Docs"}),
        0);
    model->refreshSources();
    QTRY_COMPARE_WITH_TIMEOUT(sources.count(), 1, 20000);
    QCOMPARE(model->sources()[0].name, "Docs");
    // A path below the home folder is shown without the home part.
    QCOMPARE(model->sources()[0].displayPath(), "Docs");
  }
};

QTEST_GUILESS_MAIN(BackupModelTest)
#include "backup_model_test.moc"
