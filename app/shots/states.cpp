#include "states.h"

#include "backup_model.h"
#include "exit_status.h"
#include "file_picker.h"
#include "points_values.h"
#include "testing/test_platform.h"

#include <QJsonDocument>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimeZone>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

const QString kOffice = QStringLiteral("0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01");
const QString kTravel = QStringLiteral("5E0B7C1D-2A3F-4B6E-8D9C-1F2E3A4B5C6D");
constexpr qint64 kGB = 1'000'000'000;
constexpr int kEnginePid = 4242;  // the running engine of the shots, alive by the probe

double at(double hoursBefore) { return shotTime() - hoursBefore * 3600; }

QString runID(double hoursBefore, const char* tail) {
  return QDateTime::fromSecsSinceEpoch(qint64(at(hoursBefore)), QTimeZone::utc())
             .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'-")) + QLatin1String(tail);
}

QJsonObject record(const QString& id, double started, const QString& status, QJsonObject extra = {}) {
  QJsonObject o{{"runID", id}, {"started", started}, {"status", status}, {"stage", "Done"},
                {"detail", ""}, {"components", QJsonObject{}}, {"pid", 1}, {"canCancel", false}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

QJsonObject drive(const QString& uuid, const QString& name, const QString& role, bool connected,
                  std::optional<qint64> total, std::optional<qint64> free, std::optional<double> created,
                  bool eligible = true) {
  QJsonObject o{{"uuid", uuid},        {"name", name},          {"volumeName", name},
                {"role", role},        {"trusted", true},       {"connected", connected},
                {"eligible", connected && eligible}, {"problems", QJsonArray{}}, {"marked", true}};
  if (connected) o.insert("mount", "/media/" + name);
  if (total) o.insert("total", double(*total));
  if (free) o.insert("free", double(*free));
  o.insert("library", created ? QJsonValue(QJsonObject{{"runID", "x"}, {"created", *created}}) : QJsonValue());
  if (connected) o.insert("markerOK", true);
  return o;
}

// The drive rows as the engine's answer, the trusted drives in the settings
// (with a trust-marker digest), and the connected ones as mounted volumes.
void useDrives(ShotFixture& f, const QJsonArray& rows) {
  f.answer("drives", {{"ok", true}, {"drives", rows}});
  QJsonArray trusted;
  for (const QJsonValue& value : rows) {
    const QJsonObject row = value.toObject();
    if (row["trusted"].toBool())
      trusted.append(QJsonObject{{"uuid", row["uuid"]}, {"name", row["name"]}, {"role", row["role"]},
                                 {"markerSHA256", QString(64, 'a')}});
    if (row["connected"].toBool())
      f.platform->volumes->volumes.append({row["mount"].toString(), row["uuid"].toString()});
  }
  f.write("settings.json", QJsonDocument(QJsonObject{{"drives", trusted}}).toJson(QJsonDocument::Compact));
}

// A connected drive that is not trusted: eligible, or with its problems.
QJsonObject candidate(const QString& uuid, const QString& name, qint64 total, const QStringList& problems = {}) {
  return {{"uuid", uuid},        {"name", name},        {"volumeName", name},
          {"role", "additional"}, {"trusted", false},    {"connected", true},
          {"eligible", problems.isEmpty()}, {"problems", QJsonArray::fromStringList(problems)},
          {"mount", "/media/" + name}, {"total", double(total)}, {"free", double(total)},
          {"library", QJsonValue()}, {"marked", false}};
}

// The points answer of Office with `count` daily points, the newest current.
void points(ShotFixture& f, int count) {
  QJsonArray rows;
  for (int i = count; i >= 1; --i)
    rows.append(QJsonObject{{"id", runID(24.0 * (i - 1), qPrintable(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'))))},
                            {"created", at(24.0 * (i - 1))}, {"current", i == 1},
                            {"stored", double((i == 1 ? 410 : 60) * kGB)}, {"manifest", true}});
  f.answer("points", {{"ok", true}, {"points", rows}, {"current", rows.last().toObject()["id"]},
                      {"total", double(2000 * kGB)}, {"free", double(1240 * kGB)},
                      {"latestStored", double(410 * kGB)}, {"drive", "Office"},
                      {"warnings", QJsonArray{}}});
}

// The page of the shown section.
QQuickItem* pageOf(QQuickItem* root) { return root->property("page").value<QQuickItem*>(); }

// Opens the drives page's sheet (adding, or replacing the first trusted
// drive) and chooses the drive `uuid` in it when given.
void openDriveSheet(BackupModel& model, QQuickItem* root, bool replacing, const QString& uuid = {});

// A finished backup 2 hours ago and a passed test `testDays` days ago.
void history(ShotFixture& f, std::optional<double> testDays) {
  const QString backup = runID(2, "b1c2d3e4f5");
  f.runRecord(record(backup, at(2), "completed", {{"finished", at(1.9)}}), !testDays, true);
  if (testDays) {
    const QString test = runID(*testDays * 24, "a1b2c3d4e5");
    f.runRecord(record(test, at(*testDays * 24), "verified", {{"finished", at(*testDays * 24 - 0.1)}}),
                true, true);
  }
}

QJsonArray officeOnly() {
  return {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2))};
}

// A backup of three sources, running for 3:07 with the second one in work.
void running(ShotFixture& f, bool saving, int eventCount = 6) {
  const QString id = runID(0.052, "c0ffee1234");
  const QJsonObject components = saving
      ? QJsonObject{{"Documents", "unchanged"}, {"Photos", "staged"}, {"Projects", "staged"}}
      : QJsonObject{{"Documents", "unchanged"}};
  f.runRecord(record(id, at(0.052), "running",
                     {{"pid", kEnginePid}, {"canCancel", !saving}, {"components", components},
                      {"order", QJsonArray{"Documents", "Photos", "Projects"}},
                      {"stage", saving ? "Writing verified Photos to USB" : "Photos"},
                      {"detail", saving ? "" : "Copy: 412.0 / 1024.0 MB processed; 412.0 MB written; 40 seconds"}}),
              true, false);
  QJsonArray events;
  const QStringList stages = {"Checking approved drive", "Documents", "Documents", "Photos", "Photos", "Photos"};
  for (int i = 0; i < eventCount; ++i) {
    const QString stage = i < stages.size() ? stages[i] : QStringLiteral("Photos");
    const QString detail = i == 2 ? QStringLiteral("unchanged")
                           : stage == QLatin1String("Photos")
                               ? QStringLiteral("Copy: %1.0 / 1024.0 MB processed; %1.0 MB written; %2 seconds")
                                     .arg(100 + i * 52).arg(10 + i * 5)
                               : QStringLiteral("Office");
    events.append(QJsonObject{{"time", at(0.052) + i * 4}, {"stage", stage}, {"detail", detail}});
  }
  if (saving)
    for (const char* stage : {"Photos", "Projects", "Writing verified Photos to USB"})
      events.append(QJsonObject{{"time", at(0.01)}, {"stage", stage},
                                {"detail", QString(stage).startsWith("Writing") ? "" : "staged"}});
  f.events(id, events);
}

// Lets the scene take in a property set from here (a page's sheet, a tab).
void pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

}  // namespace

bool waitUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(30'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

bool settleEngine(const BackupModel& model, int held) {
  return waitUntil([&] { return model.engineInFlight() <= held; });
}

namespace {

// --- Recovery points page -------------------------------------------------
// The Office drive as a folder of the fixture with a library of five points:
// two today, one yesterday with an unreadable manifest, one three days ago,
// and one from the former edition without a date or a manifest. The newest
// holds a folder (two levels deep, an empty folder, hidden files and a link),
// a Git archive and a large sparse disk image, so that its restore runs for
// a few seconds.
struct PointsDrive {
  QString mount;
  QString latest;     // the newest point
  QString today;      // the earlier point of today
  QString yesterday;  // its manifest cannot be read
  QString older;      // the undated former-edition point
};

void file(const QString& path, qint64 size, const QByteArray& content = {}) {
  QDir().mkpath(QFileInfo(path).path());
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() ||
      !out.resize(std::max<qint64>(size, content.size())))
    qFatal("halvorn-shots: cannot write %s", qPrintable(path));
}

PointsDrive pointsDrive(ShotFixture& f, bool withPoints = true,
                        const QString& documents = QStringLiteral("Documents")) {
  const PointsDrive d{QDir(f.root).filePath("drives/Office"), runID(2, "a1a1a1a1a1"), runID(6, "b2b2b2b2b2"),
                      runID(19, "c3c3c3c3c3"), QStringLiteral("Larkspan archive")};
  const QString sunday = runID(72, "d4d4d4d4d4");
  const QString library = d.mount + QStringLiteral("/Halvorn Backup");
  QDir().mkpath(library + QStringLiteral("/Points"));
  f.platform->workspace->home = QDir::homePath();

  QJsonObject row = drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2));
  row.insert("mount", d.mount);
  useDrives(f, {row});
  if (!withPoints) return d;

  // What the Documents item records of the one file a shot restores from it.
  const QByteArray notes = "Call the landlord about the boiler.\n";
  const QJsonObject inventory{
      {".", QJsonObject{{"type", "directory"}}},
      {"notes.txt", QJsonObject{{"type", "file"},
                                {"sha256", QString::fromLatin1(
                                               QCryptographicHash::hash(notes, QCryptographicHash::Sha256).toHex())}}}};
  const auto manifest = [&](const QString& id) {
    const QString own = QStringLiteral("Points/") + id;
    const QString first = QStringLiteral("Points/") + sunday;
    const QJsonObject doc{
        {"version", 2}, {"runID", id}, {"created", at(2)},
        {"order", QJsonArray{documents, "Projects", "Vault"}},
        {"components", QJsonObject{
            {documents, QJsonObject{{"kind", "directory"}, {"path", own + "/documents"}, {"inventory", inventory}}},
            {"Projects", QJsonObject{{"kind", "file"}, {"path", own + "/projects/Projects.tar.gz"},
                                     {"sha256", QString(64, 'b')}, {"refs", QJsonObject{}}}},
            {"Vault", QJsonObject{{"kind", "file"}, {"path", first + "/vault/Vault.dmg"}, {"sha256", QString(64, 'c')}}}}}};
    file(library + QLatin1Char('/') + own + QStringLiteral("/manifest.json"), 0,
         QJsonDocument(doc).toJson(QJsonDocument::Compact));
  };
  manifest(d.latest);
  manifest(d.today);
  manifest(sunday);
  file(library + QStringLiteral("/Points/") + d.yesterday + QStringLiteral("/manifest.json"), 0, "{\"version\": 2, \"comp");
  QDir().mkpath(library + QStringLiteral("/Points/") + d.older + QStringLiteral("/Documents"));

  const QString docs = library + QStringLiteral("/Points/") + d.latest + QStringLiteral("/documents");
  file(docs + QStringLiteral("/Budget 2026.numbers"), 1'240'000);
  file(docs + QStringLiteral("/notes.txt"), 0, notes);
  file(docs + QStringLiteral("/file2.txt"), 2'400);
  file(docs + QStringLiteral("/file10.txt"), 10'500);
  file(docs + QStringLiteral("/.DS_Store"), 6'148);
  file(docs + QStringLiteral("/Invoices/2026-11 Hosting.pdf"), 88'000);
  file(docs + QStringLiteral("/Letters/2026/Landlord.pdf"), 84'210);
  file(docs + QStringLiteral("/Letters/2026/bank statement.pdf"), 312'000);
  file(docs + QStringLiteral("/Letters/2026/Insurance 12.pdf"), 52'000);
  file(docs + QStringLiteral("/Letters/2026/Insurance 3.pdf"), 61'000);
  file(docs + QStringLiteral("/Letters/2025/Tax office.pdf"), 120'000);
  QDir().mkpath(docs + QStringLiteral("/Drafts"));
  QFile::link(docs + QStringLiteral("/notes.txt"), docs + QStringLiteral("/shortcut to notes"));
  file(library + QStringLiteral("/Points/") + d.latest + QStringLiteral("/projects/Projects.tar.gz"), 48'000'000);
  file(library + QStringLiteral("/Points/") + sunday + QStringLiteral("/vault/Vault.dmg"), 2 * kGB);

  QJsonArray rows;
  const auto point = [&](const QString& id, std::optional<double> created, bool current, qint64 stored,
                         bool hasManifest) {
    QJsonObject o{{"id", id}, {"current", current}, {"stored", double(stored)},
                  {"freedIfRemoved", double(stored / 2)}, {"manifest", hasManifest}};
    if (created) o.insert("created", *created);
    rows.append(o);
  };
  point(d.older, std::nullopt, false, 220 * kGB, false);
  point(sunday, at(72), false, 380 * kGB, true);
  point(d.yesterday, at(19), false, 12 * kGB, true);
  point(d.today, at(6), false, 3 * kGB, true);
  point(d.latest, at(2), true, 410 * kGB, true);
  f.answer("points", {{"ok", true}, {"points", rows}, {"current", d.latest},
                      {"total", double(2000 * kGB)}, {"free", double(1240 * kGB)},
                      {"latestStored", double(410 * kGB)}, {"drive", "Office"}, {"warnings", QJsonArray{}}});

  // The runs that published the points, and a restore test of the newest.
  const auto published = [&](const QString& id, double hours, const QJsonObject& states) {
    f.runRecord(record(id, at(hours), "completed",
                       {{"finished", at(hours - 0.1)}, {"components", states},
                        {"detail", "Recovery point published."}}), false, true);
  };
  published(sunday, 72, {{"Documents", "verified"}, {"Projects", "verified"}, {"Vault", "verified"}});
  published(d.yesterday, 19, {{"Documents", "verified"}, {"Projects", "unchanged"}, {"Vault", "unchanged"}});
  published(d.today, 6, {{"Documents", "verified"}, {"Projects", "unchanged"}, {"Vault", "unchanged"}});
  published(d.latest, 2, {{"Documents", "verified"}, {"Projects", "verified"}, {"Vault", "unchanged"}});
  f.runRecord(record(runID(1.8, "e5e5e5e5e5"), at(1.8), "verified",
                     {{"finished", at(1.7)}, {"detail", "Every item of the newest point was restored and checked."}}),
              true, true);
  return d;
}

// The recovery points page's view state (a PointsPage) and its open restore
// sheet's (a RestoreSheetState).
QObject* pointsPage(QQuickItem* root) {
  QQuickItem* page = pageOf(root);
  return page ? page->property("page").value<QObject*>() : nullptr;
}
QObject* restoreSheet(QQuickItem* root) {
  QQuickItem* page = pageOf(root);
  QQuickItem* sheet = page ? page->property("sheet").value<QQuickItem*>() : nullptr;
  return sheet ? sheet->property("sheet").value<QObject*>() : nullptr;
}

// Calls the page's method `name` with the texts given, then lets it redraw.
void onPage(QQuickItem* root, const char* name, const QStringList& arguments = {}) {
  QObject* page = pointsPage(root);
  if (!page) return;
  if (arguments.isEmpty()) QMetaObject::invokeMethod(page, name);
  else if (arguments.size() == 1) QMetaObject::invokeMethod(page, name, Q_ARG(QString, arguments[0]));
  else QMetaObject::invokeMethod(page, name, Q_ARG(QString, arguments[0]), Q_ARG(QString, arguments[1]));
  pump(300);
}

// Restores notes.txt of the newest point's Documents from the browser and
// waits for the outcome.
void restoreNotes(BackupModel& model, QQuickItem* root) {
  onPage(root, "browse", {QStringLiteral("Documents")});
  QObject* page = pointsPage(root);
  const QString folder = page ? page->property("browser").value<BrowsedFolder>().folder : QString();
  onPage(root, "restoreEntry", {folder + QStringLiteral("/notes.txt"), QStringLiteral("notes.txt")});
  if (QObject* sheet = restoreSheet(root)) QMetaObject::invokeMethod(sheet, "start");
  waitUntil([&] { return !model.restoreBusy() && (model.restoreMessage() || model.restoreError()); });
}

// The panel's choice, in place of the platform's.
void pick(const QString& folder) {
  FilePicker::inject([folder](const FilePicker::Request&) { return std::optional<QString>(folder); });
}

void addPointsStates(std::map<QString, ShotState>& s) {
  const auto office = [](ShotFixture& f) { pointsDrive(f); };
  s["points-no-drive"] = {"window", "points", [](ShotFixture& f) {
    pointsDrive(f);
    useDrives(f, {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(2))});
    f.runRecord(record(runID(0.5, "f6f6f6f6f6"), at(0.5), "disconnected",
                       {{"finished", at(0.45)}, {"detail", "Office was disconnected while Photos was copied."}}),
                true, true);
  }, {}};
  s["points-reading"] = {"window", "points", [](ShotFixture& f) {
    pointsDrive(f, false);
    f.answer("points", {{"ok", true}, {"points", QJsonArray{}}}, 0, 60);
  }, {}, 1};
  s["points-none"] = {"window", "points", [](ShotFixture& f) {
    pointsDrive(f, false);
    f.answer("points", {{"ok", true}, {"points", QJsonArray{}}, {"total", double(2000 * kGB)},
                        {"free", double(1990 * kGB)}, {"latestStored", 0}, {"drive", "Office"}});
  }, {}};
  s["points-latest"] = {"window", "points", office, {}};
  s["points-list"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
    onPage(root, "choose", {runID(6, "b2b2b2b2b2")});
  }};
  s["points-unreadable"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
    onPage(root, "choose", {runID(19, "c3c3c3c3c3")});
  }};
  s["points-older"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
    onPage(root, "choose", {QStringLiteral("Larkspan archive")});
  }};
  s["browse-top"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
    onPage(root, "browseLatest");
  }};
  s["browse-second"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
    onPage(root, "browse", {QStringLiteral("Documents")});
    onPage(root, "open", {QStringLiteral("Letters")});
    onPage(root, "open", {QStringLiteral("2026")});
  }};
  s["browse-empty"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
    onPage(root, "browse", {QStringLiteral("Documents")});
    onPage(root, "open", {QStringLiteral("Drafts")});
  }};

  // The restore sheet of an item of the newest point.
  const auto restoring = [](const char* item, std::function<void(BackupModel&, QObject* sheet)> then) {
    return [=](BackupModel& model, QQuickItem* root) {
      onPage(root, "restoreItem", {QString::fromLatin1(item)});
      QObject* sheet = restoreSheet(root);
      if (sheet && then) then(model, sheet);
      pump(300);
    };
  };
  s["restore-git"] = {"window", "points", office, restoring("Projects", {})};
  s["restore-chosen"] = {"window", "points", office, restoring("Documents", [](BackupModel&, QObject* sheet) {
    pick(QDir::homePath() + QStringLiteral("/Recovered"));
    QMetaObject::invokeMethod(sheet, "choose");
  })};
  s["restore-copying"] = {"window", "points", office, restoring("Vault", [](BackupModel&, QObject* sheet) {
    QMetaObject::invokeMethod(sheet, "start");
  })};
  // A file from the browser, restored and checked.
  s["restore-done"] = {"window", "points", office, restoreNotes};
  // The chosen place already holds a folder of the new folder's name.
  s["restore-failed"] = {"window", "points", office, restoring("Documents", [](BackupModel& model, QObject* sheet) {
    const QString place = QDir::homePath() + QStringLiteral("/Recovered");
    pick(place);
    QMetaObject::invokeMethod(sheet, "choose");
    QDir().mkpath(place + QStringLiteral("/Documents ") +
                  QDateTime::fromSecsSinceEpoch(qint64(shotTime()), QTimeZone::utc()).toString("yyyy-MM-dd HHmm"));
    QMetaObject::invokeMethod(sheet, "start");
    waitUntil([&] { return !model.restoreBusy() && model.restoreError(); });
  })};
  // A place deep in the home folder: the target keeps its end.
  s["restore-deep-path"] = {"window", "points", office, restoring("Documents", [](BackupModel&, QObject* sheet) {
    pick(QDir::homePath() + QStringLiteral("/Archive/Clients/Larkspan and Partners/Quarterly reports/2026/"
                                           "Fourth quarter/Drafts for review/Signed and scanned"));
    QMetaObject::invokeMethod(sheet, "choose");
  })};
  s["restore-refused"] = {"window", "points", office, restoring("Documents", [](BackupModel&, QObject* sheet) {
    pick(QDir(ShotFixture::current->root).filePath("drives/Office/Restores"));
    QMetaObject::invokeMethod(sheet, "choose");
    QMetaObject::invokeMethod(sheet, "start");
  })};
}
// --- end of recovery points page --------------------------------------------

// --- Damage found in the newest point ----------------------------------------
// A restore test that found the newest point of the points drive damaged, and
// copies of it restored in the app that did not match its record.

const QString kFoundDamage = QStringLiteral(
    "Documents backup verification failed: the restored copy differs at Letters/2026/Landlord.pdf (content)");

// The newest point tested again after its pass: the test found it damaged,
// and logged its final step twice, as the engine does.
void failedTest(ShotFixture& f) {
  const QString id = runID(0.4, "f7f7f7f7f7");
  f.runRecord(record(id, at(0.4), "failed",
                     {{"finished", at(0.38)}, {"stage", "Backup incomplete"}, {"detail", kFoundDamage},
                      {"order", QJsonArray{"Documents", "Projects", "Vault"}}}),
              true, true);
  QJsonArray events;
  const QList<QPair<QString, QString>> steps = {{"Checking approved drive", "Office"}, {"Verifying Documents", ""},
                                                {"Restoring Documents", ""}, {"Backup incomplete", kFoundDamage},
                                                {"Backup incomplete", kFoundDamage}};
  for (qsizetype i = 0; i < steps.size(); ++i)
    events.append(
        QJsonObject{{"time", at(0.4) + double(i) * 7}, {"stage", steps[i].first}, {"detail", steps[i].second}});
  f.events(id, events);
}

// The newest point's copy of notes.txt no longer holds what it recorded.
void damagedNotes(ShotFixture& f) {
  const PointsDrive d = pointsDrive(f);
  file(d.mount + QStringLiteral("/Halvorn Backup/Points/") + d.latest + QStringLiteral("/documents/notes.txt"), 0,
       "Call the landlord about the roof.\n");
}

void addDamageStates(std::map<QString, ShotState>& s) {
  s["overview-test-found-damage"] = {"window", "overview", [](ShotFixture& f) {
    pointsDrive(f);
    failedTest(f);
  }, {}};
  s["points-test-failed"] = {"window", "points", [](ShotFixture& f) {
    pointsDrive(f);
    failedTest(f);
  }, {}};
  s["activity-test-found-damage"] = {"window", "activity", [](ShotFixture& f) {
    pointsDrive(f);
    failedTest(f);
  }, {}};
  // One file restored from the browser, and the whole folder, whose other
  // files the record does not hold.
  s["restore-file-mismatch"] = {"window", "points", damagedNotes, restoreNotes};
  s["restore-folder-mismatch"] = {"window", "points", damagedNotes, [](BackupModel& model, QQuickItem* root) {
    onPage(root, "restoreItem", {QStringLiteral("Documents")});
    if (QObject* sheet = restoreSheet(root)) QMetaObject::invokeMethod(sheet, "start");
    waitUntil([&] { return !model.restoreBusy() && model.restoreError(); });
    pump(300);
  }};
  // The Overview after the app restored notes.txt from the newest point.
  s["overview-restore-mismatch"] = {"window", "overview", damagedNotes, [](BackupModel& model, QQuickItem*) {
    model.refreshPoints();
    waitUntil([&] { return model.points() && !model.pointsLoading(); });
    PointRow latest;
    latest.id = model.points()->current.value_or(QString());
    for (const ManifestItem& item : model.manifest(latest)) {
      if (item.name != QLatin1String("Documents")) continue;
      model.restore(model.url(item).value_or(QString()) + QStringLiteral("/notes.txt"),
                    QDir(ShotFixture::current->root).filePath(QStringLiteral("restored/notes.txt")), item, false);
    }
    waitUntil([&] { return !model.restoreBusy(); });
    pump(300);
  }};
}
// --- end of damage found in the newest point ----------------------------------

// --- Names that are long or look like markup, the minimum window, the
// management pages' confirmations and error strips, and ended runs ---------

const QString kLongFile = QStringLiteral("Quarterly statements and signed contracts for the Larkspan partnership 2019-26.pdf");
const QString kLongFolder = QStringLiteral("Correspondence with the landlord, the insurance and the tax office about the old flat");
const QString kLongSource = QStringLiteral("Documents shared with the Larkspan partnership 2019 to 2026");
const QString kMarkup = QStringLiteral("<b>Archive</b>");
const QString kMarkupSource = QStringLiteral("<b>Archive");  // a source's name holds no "/"
const QString kLongMarkupDrive = QStringLiteral("<b>Archive</b> of the Larkspan partnership, kept in the office safe");

// The newest point's Documents also holds a file and a folder of long names.
void longEntries(ShotFixture& f) {
  const PointsDrive d = pointsDrive(f);
  const QString docs = d.mount + QStringLiteral("/Halvorn Backup/Points/") + d.latest + QStringLiteral("/documents/");
  file(docs + kLongFile, 2'480'000);
  file(docs + kLongFolder + QStringLiteral("/") + kLongFile, 2'480'000);
}

// Sources named with markup and at the longest a name may be.
void namedSources(ShotFixture& f) {
  useDrives(f, officeOnly());
  const QString home = QDir::homePath();
  f.answer("sources", {{"ok", true}, {"sources", QJsonArray{
      QJsonObject{{"name", kMarkupSource}, {"type", "folder"}, {"path", home + "/Archive"}},
      QJsonObject{{"name", kLongSource}, {"type", "folder"},
                  {"path", home + "/Documents/Shared/Larkspan partnership/2019 to 2026/Signed and scanned"}},
      QJsonObject{{"name", "Photos"}, {"type", "folder"}, {"path", home + "/Pictures"}}}}});
}

// A connected drive with a long name that looks like markup, and one named
// only with markup that is not connected.
void namedDrives(ShotFixture& f) {
  history(f, 1);
  useDrives(f, {drive(kOffice, kLongMarkupDrive, "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                drive(kTravel, kMarkup, "secondary", false, 500 * kGB, 200 * kGB, at(30))});
}

// A run that ended half an hour ago with `status` and its last event.
void endedRun(ShotFixture& f, const char* status, const char* stage, const char* detail) {
  history(f, 1);
  useDrives(f, officeOnly());
  const QString id = runID(0.5, "e7e7e7e7e7");
  QJsonObject extra{{"stage", stage}, {"detail", detail}};
  if (QLatin1String(status) != QLatin1String("running")) extra.insert("finished", at(0.45));
  // A running record's engine is gone: no such process.
  constexpr int kGonePid = 4343;
  extra.insert("pid", kGonePid);
  f.platform->processes->table.insert(kGonePid, false);
  f.runRecord(record(id, at(0.5), status, extra), true, true);
  f.events(id, {QJsonObject{{"time", at(0.5)}, {"stage", "Checking approved drive"}, {"detail", "Office"}},
                QJsonObject{{"time", at(0.48)}, {"stage", stage}, {"detail", detail}}});
}

// A backup asked for now that ends at once with `status`, the engine's exit
// status `code` and the last event `stage` and `detail`: what the app shows
// once it has followed the run to its end.
ShotState endingRun(const QJsonArray& drives, const char* status, int code, const char* stage,
                    const char* detail) {
  return {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    useDrives(f, drives);
    const QString id = runID(0.01, "e7e7e7e7e7");
    f.finalRecord("run", record(id, at(0.01), status, {{"stage", stage}, {"detail", detail}, {"finished", at(0)}}),
                  code);
    f.events(id, {QJsonObject{{"time", at(0.01)}, {"stage", "Checking approved drive"}, {"detail", "Office"}},
                  QJsonObject{{"time", at(0)}, {"stage", stage}, {"detail", detail}}});
  }, [](BackupModel& model, QQuickItem*) {
    model.start(QStringLiteral("run"));
    for (int i = 0; i < 200 && (model.isRunning() || !model.error()); ++i) pump(50);
  }};
}

void addEdgeStates(std::map<QString, ShotState>& s) {
  const auto browseDocuments = [](BackupModel&, QQuickItem* root) {
    onPage(root, "browse", {QStringLiteral("Documents")});
  };
  const auto openLongFolder = [](BackupModel&, QQuickItem* root) {
    onPage(root, "browse", {QStringLiteral("Documents")});
    onPage(root, "open", {kLongFolder});
  };
  s["browse-long-names"] = {"window", "points", longEntries, browseDocuments};
  s["browse-long-names-minimum"] = {"minimum", "points", longEntries, browseDocuments};
  s["browse-long-folder-minimum"] = {"minimum", "points", longEntries, openLongFolder};
  const auto longItem = [](ShotFixture& f) { pointsDrive(f, true, kLongSource); };
  s["points-long-names"] = {"window", "points", longItem, {}};
  s["points-long-names-minimum"] = {"minimum", "points", longItem, {}};
  // A file of a long name restored from the browser: the title wraps, the
  // default target keeps its end.
  s["restore-long-name"] = {"window", "points", longEntries, [](BackupModel&, QQuickItem* root) {
    onPage(root, "browse", {QStringLiteral("Documents")});
    QObject* page = pointsPage(root);
    const QString folder = page ? page->property("browser").value<BrowsedFolder>().folder : QString();
    onPage(root, "restoreEntry", {folder + QStringLiteral("/") + kLongFile, kLongFile});
  }};

  s["sources-names"] = {"window", "sources", namedSources, {}};
  s["sources-names-minimum"] = {"minimum", "sources", namedSources, {}};
  s["sources-remove-confirm"] = {"window", "sources", namedSources, [](BackupModel& model, QQuickItem* root) {
    if (QQuickItem* page = pageOf(root); page && !model.sources().isEmpty())
      page->setProperty("removing", QVariant::fromValue(model.sources().front()));
  }};
  s["sources-error"] = {"window", "sources", [](ShotFixture& f) {
    namedSources(f);
    f.answer("remove-source", {{"ok", false}, {"error", "Could not save settings.json: No space left on device"}}, 1);
  }, [](BackupModel& model, QQuickItem*) {
    if (!model.sources().isEmpty()) model.removeSource(model.sources().front());
    settleEngine(model);
  }};
  s["addsource-error"] = {"window", "sources", [](ShotFixture& f) {
    namedSources(f);
    f.answer("add-source", {{"ok", false}, {"error", "A source named <b>Archive already exists."}}, 1);
  }, [](BackupModel& model, QQuickItem* root) {
    QQuickItem* page = pageOf(root);
    if (!page) return;
    page->setProperty("adding", true);
    pump(400);
    if (auto* sheet = page->property("sheet").value<QQuickItem*>()) {
      sheet->setProperty("path", QDir::homePath() + QStringLiteral("/Archive"));
      sheet->setProperty("name", kMarkupSource);
      QMetaObject::invokeMethod(sheet, "submit");
      settleEngine(model);
    }
  }};

  s["drives-names"] = {"window", "drives", namedDrives, {}};
  s["drives-names-minimum"] = {"minimum", "drives", namedDrives, {}};
  s["drives-stop-trusting-confirm"] = {"window", "drives", namedDrives, [](BackupModel& model, QQuickItem* root) {
    if (QQuickItem* page = pageOf(root); page && !model.trustedDrives().isEmpty())
      page->setProperty("removing", QVariant::fromValue(model.trustedDrives().front()));
  }};
  s["drives-error"] = {"window", "drives", [](ShotFixture& f) {
    namedDrives(f);
    f.answer("untrust", {{"ok", false}, {"error", "Could not save settings.json: No space left on device"}}, 1);
  }, [](BackupModel& model, QQuickItem*) {
    if (!model.trustedDrives().isEmpty()) model.removeDrive(QVariant::fromValue(model.trustedDrives().back()));
    settleEngine(model);
  }};
  s["overview-names-minimum"] = {"minimum", "overview", namedDrives, {}};
  s["panel-names"] = {"panel", "", namedDrives, {}};

  s["overview-interrupted"] = {"window", "overview", [](ShotFixture& f) {
    // Its engine is gone (no such process), so the model calls it interrupted.
    endedRun(f, "running", "Photos", "Copy: 412.0 / 1024.0 MB processed; 412.0 MB written; 40 seconds");
  }, {}};
  // The drive was unplugged before the run found it.
  s["overview-skipped"] = endingRun({drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(2))},
                                    "skipped", ExitStatus::driveUnavailable, "Drive unavailable", "Approved drive is not mounted");
  s["overview-cancelled"] = endingRun(officeOnly(), "cancelled", ExitStatus::cancelled, "Backup cancelled",
                                      "Previously published recovery points are preserved");
  s["activity-skipped"] = {"window", "activity", [](ShotFixture& f) {
    endedRun(f, "skipped", "Drive unavailable", "Approved drive is not mounted");
  }, {}};
}

void addSetupStates(std::map<QString, ShotState>& s);

// --- Two trusted drives connected ------------------------------------------
// The second one ejected from its card (the banner, its pill, the idle line,
// the panel, the success text), and the recovery points of the drive shown,
// or why none are.
void addTwoDriveStates(std::map<QString, ShotState>& s) {
  const auto both = [](ShotFixture& f) {
    history(f, 1);
    useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                  drive(kTravel, "Travel", "secondary", true, 1000 * kGB, 999'700 * 1'000'000LL, at(30))});
  };
  const auto ejectTravel = [](BackupModel& model, QQuickItem*) { model.ejectUSB(kTravel); };
  s["overview-two-drives"] = {"window", "overview", both, {}};
  s["overview-ejecting-second"] = {"window", "overview", [=](ShotFixture& f) {
    both(f);
    f.answer("eject", {}, 0, 60);
  }, ejectTravel, 1};
  s["panel-ejecting-second"] = {"panel", "", [=](ShotFixture& f) {
    both(f);
    f.answer("eject", {}, 0, 60);
  }, ejectTravel, 1};
  s["panel-two-drives"] = {"panel", "", both, {}};
  s["overview-ejected-second"] = {"window", "overview", both, [](BackupModel& model, QQuickItem*) {
    model.ejectUSB(kTravel);
    settleEngine(model);
    // Travel goes away, from the volumes and from the drive list.
    ShotFixture& f = *ShotFixture::current;
    f.platform->volumes->volumes.removeIf([](const MountedVolume& volume) { return volume.uuid == kTravel; });
    for (int i = 0; i < 12 && !model.ejectMessage(); ++i) {
      f.platform->clock->endWaits();
      pump(50);
    }
    f.answer("drives", {{"ok", true},
                        {"drives", QJsonArray{drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                                              drive(kTravel, "Travel", "secondary", false, std::nullopt,
                                                    std::nullopt, at(30))}}});
    model.refreshDrives();
    settleEngine(model);
  }};
  s["points-two-drives"] = {"window", "points", [](ShotFixture& f) {
    pointsDrive(f);
    QJsonObject office = drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2));
    office.insert("mount", QDir(f.root).filePath("drives/Office"));
    useDrives(f, {office, drive(kTravel, "Travel", "secondary", true, 1000 * kGB, 400 * kGB, at(30))});
  }, {}};
  s["points-unreadable-drive"] = {"window", "points", [](ShotFixture& f) {
    pointsDrive(f, false);
    f.answer("points", {{"ok", false},
                        {"error", "Unexpected problem (FormatError): The data is not valid JSON: line 1 in "
                                  "/media/Office/Halvorn Backup/Points/20261216T130000Z-a1a1a1a1a1/manifest.json"}},
             1);
  }, {}};
}

std::map<QString, ShotState> build() {
  std::map<QString, ShotState> s;
  addSetupStates(s);
  const auto office = [](ShotFixture& f) { useDrives(f, officeOnly()); };

  s["overview-empty"] = {"window", "overview", [](ShotFixture& f) {
    useDrives(f, {});
  }, {}};
  s["overview-empty-drive"] = {"window", "overview", [=](ShotFixture& f) {
    office(f);
  }, {}};
  s["overview-safe"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    office(f);
  }, {}};
  s["overview-attention-space"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    f.runRecord(record(runID(1, "d4d4d4d4d4"), at(1), "completed",
                       {{"finished", at(0.9)},
                        {"spaceWarning", "Only 38 GB is free on Office. Free space or use a larger drive soon."}}),
                true, true);
    useDrives(f, {drive(kOffice, "Office", "primary", true, 500 * kGB, 38 * kGB, at(1))});
  }, {}};
  s["overview-attention-reminder"] = {"window", "overview", [](ShotFixture& f) {
    history(f, 9);
    // Two drives: one that reports no sizes, one that reports more free space than total.
    useDrives(f, {drive(kOffice, "Office", "primary", true, std::nullopt, std::nullopt, at(2)),
                  drive(kTravel, "Travel", "secondary", true, 100 * kGB, 120 * kGB, std::nullopt)});
  }, {}};
  s["overview-problem"] = {"window", "overview", [](ShotFixture& f) {
    history(f, 1);
    f.runRecord(record(runID(0.5, "e5e5e5e5e5"), at(0.5), "disconnected",
                       {{"finished", at(0.45)}, {"detail", "Office was disconnected while Photos was copied."}}),
                true, true);
    useDrives(f, {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(2)),
                  drive(kTravel, "Travel", "secondary", false, std::nullopt, std::nullopt, at(50))});
  }, {}};
  s["overview-working"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    running(f, false);
    office(f);
  }, {}};
  s["overview-saving"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    running(f, true);
    office(f);
  }, {}};

  // The first frame: the run record and history are read, the engine has
  // not listed the drives yet, so nothing is said of them.
  s["overview-first-frame"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    running(f, false);
    office(f);
    f.answer("drives", {}, 0, 60);
  }, {}, 1};
  s["overview-starting"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    office(f);
    f.answer("run", {}, 0, 60);  // the engine has not written its record yet
  }, [](BackupModel& model, QQuickItem*) { model.start(QStringLiteral("run")); }, 1};
  s["overview-ejecting"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    office(f);
    f.answer("eject", {}, 0, 60);
  }, [](BackupModel& model, QQuickItem*) { model.ejectUSB(); }, 1};
  // Both message lines: a confirmed ejection, then an ejection asked for
  // with the drive gone.
  s["overview-messages"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    office(f);
  }, [](BackupModel& model, QQuickItem*) {
    model.ejectUSB();
    settleEngine(model);
    ShotFixture::current->platform->volumes->volumes.clear();
    for (int i = 0; i < 12 && !model.ejectMessage(); ++i) {
      ShotFixture::current->platform->clock->endWaits();
      pump(50);
    }
    model.ejectUSB();
  }};
  s["overview-busy-drive-message"] = {"window", "overview", [=](ShotFixture& f) {
    history(f, 1);
    useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                  drive(kTravel, "Travel", "secondary", false, 1000 * kGB, 200 * kGB, at(30))});
    f.answer("run", {}, ExitStatus::busy);
  }, [](BackupModel& model, QQuickItem*) {
    model.start(QStringLiteral("run"));
    settleEngine(model);
  }};

  // The window's "Backup" menu, opened from the menu bar: "Cancel Safely"
  // is disabled, as nothing runs.
  s["menu-backup"] = {"menu", "overview", [=](ShotFixture& f) {
    history(f, 1);
    office(f);
  }, [](BackupModel&, QQuickItem* root) {
    QObject* bar = root->window() ? root->window()->property("menuBar").value<QObject*>() : nullptr;
    QQuickItem* title = nullptr;
    if (bar) QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, 0));
    if (!title) return;
    // A click on the menu's title, as the user opens it.
    const QPointF at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, at, title->window()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(title->window(), &click);
    }
    pump(300);
  }};
  s["panel-safe"] = {"panel", "", [=](ShotFixture& f) {
    history(f, 1);
    office(f);
  }, {}};
  s["panel-running"] = {"panel", "", [=](ShotFixture& f) {
    history(f, 1);
    running(f, false);
    office(f);
  }, {}};
  s["panel-no-drive"] = {"panel", "", [](ShotFixture& f) {
    history(f, 1);
    useDrives(f, {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(2))});
  }, {}};

  s["activity-nothing"] = {"window", "activity", [](ShotFixture& f) {
    useDrives(f, {});
  }, {}};
  s["activity-41"] = {"window", "activity", [=](ShotFixture& f) {
    const QString id = runID(3, "f1f2f3f4f5");
    f.runRecord(record(id, at(3), "completed", {{"finished", at(2.9)}}), true, true);
    QJsonArray events;
    for (int i = 0; i < 41; ++i)
      events.append(QJsonObject{{"time", at(3) + i * 7}, {"stage", i % 5 == 0 ? "Checking approved drive" : "Documents"},
                                {"detail", i % 3 == 0 ? "" : QStringLiteral("Event %1").arg(i + 1)}});
    f.events(id, events);
    office(f);
  }, {}};
  s["activity-running"] = {"window", "activity", [=](ShotFixture& f) {
    history(f, 1);
    running(f, false);
    office(f);
  }, {}};
  s["activity-log-open"] = {"window", "activity", [=](ShotFixture& f) {
    history(f, 1);
    running(f, false);
    office(f);
  }, [](BackupModel&, QQuickItem* root) {
    if (auto* page = root->property("page").value<QQuickItem*>()) page->setProperty("showLog", true);
  }};

  // Settings: the three tabs.
  const auto tab = [](const char* name) {
    return [name](BackupModel&, QQuickItem* root) {
      if (QQuickItem* page = pageOf(root)) page->setProperty("tab", QString::fromLatin1(name));
    };
  };
  s["settings-automation"] = {"window", "settings", [=](ShotFixture& f) {
    office(f);
    f.platform->defaults->setValue("automaticBackups", true);
  }, {}};
  s["settings-retention"] = {"window", "settings", [=](ShotFixture& f) {
    office(f);
    points(f, 5);
  }, tab("retention")};
  s["settings-retention-nodrive"] = {"window", "settings", [](ShotFixture& f) { useDrives(f, {}); }, tab("retention")};
  s["settings-security"] = {"window", "settings", [](ShotFixture& f) {
    QJsonObject travel = drive(kTravel, "Travel", "secondary", true, 500 * kGB, 200 * kGB, std::nullopt);
    travel.insert("markerOK", false);
    useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)), travel});
  }, tab("security")};

  // Destination drives.
  const QString kNew = QStringLiteral("9A8B7C6D-5E4F-4321-8765-0FEDCBA98765");
  s["drives-one"] = {"window", "drives", office, {}};
  s["drives-two"] = {"window", "drives", [](ShotFixture& f) {
    useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                  drive(kTravel, "Travel", "secondary", false, std::nullopt, std::nullopt, std::nullopt)});
  }, {}};
  s["drives-mismatch"] = {"window", "drives", [](ShotFixture& f) {
    QJsonObject travel = drive(kTravel, "Travel", "secondary", true, 500 * kGB, 200 * kGB, std::nullopt);
    travel.insert("markerOK", false);
    useDrives(f, {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(30)), travel});
  }, {}};
  s["drives-busy"] = {"window", "drives", [](ShotFixture& f) {
    useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                  drive(kTravel, "Travel", "secondary", true, 500 * kGB, 200 * kGB, std::nullopt)});
    f.answer("untrust", {{"ok", true}}, 0, 30);
  }, [](BackupModel& model, QQuickItem*) { model.removeDrive(model.trustedDrives().back()); }, 1};
  s["adddrive-none"] = {"window", "drives", office, [](BackupModel& model, QQuickItem* root) {
    openDriveSheet(model, root, false);
  }};
  s["adddrive-ineligible"] = {"window", "drives", [=](ShotFixture& f) {
    useDrives(f, {officeOnly()[0], candidate(kNew, "Scratch", 256 * kGB,
                                              {"not encrypted (format it as an encrypted volume, for example LUKS)", "read-only"})});
  }, [](BackupModel& model, QQuickItem* root) { openDriveSheet(model, root, false); }};
  s["adddrive-chosen"] = {"window", "drives", [=](ShotFixture& f) {
    useDrives(f, {officeOnly()[0], candidate(kNew, "Archive", 4000 * kGB),
                  candidate(kTravel, "Scratch", 256 * kGB, {"not encrypted (format it as an encrypted volume, for example LUKS)"})});
  }, [=](BackupModel& model, QQuickItem* root) { openDriveSheet(model, root, false, kNew); }};
  s["adddrive-replacing"] = {"window", "drives", [=](ShotFixture& f) {
    useDrives(f, {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(30)),
                  candidate(kNew, "Archive", 4000 * kGB)});
  }, [=](BackupModel& model, QQuickItem* root) { openDriveSheet(model, root, true, kNew); }};

  // Sources: ready, off and needs-attention rows, and the add-source sheet.
  const auto sources = [=](ShotFixture& f) {
    office(f);
    const QString home = QDir::homePath();
    f.answer("sources", {{"ok", true}, {"sources", QJsonArray{
        QJsonObject{{"name", "Documents"}, {"type", "folder"}, {"path", home + "/Documents"}},
        QJsonObject{{"name", "Projects"}, {"type", "git"}, {"path", home + "/Code/mirrors"}, {"repoCount", 12}},
        QJsonObject{{"name", "Vault"}, {"type", "image"}, {"path", home + "/Private/Vault.dmg"}, {"enabled", false}},
        QJsonObject{{"name", "Photos"}, {"type", "folder"}, {"path", "/Volumes/Media/Photos"},
                    {"problems", QJsonArray{"The folder is on an external drive"}}}}}});
  };
  s["sources-list"] = {"window", "sources", sources, {}};
  const auto sheetOf = [](const char* type, const char* path, const char* name) {
    return [=](BackupModel&, QQuickItem* root) {
      QQuickItem* page = pageOf(root);
      if (!page) return;
      page->setProperty("adding", true);
      pump(400);
      if (auto* sheet = page->property("sheet").value<QQuickItem*>()) {
        sheet->setProperty("type", QString::fromLatin1(type));
        if (*path) sheet->setProperty("path", QDir::homePath() + QString::fromLatin1(path));
        sheet->setProperty("name", QString::fromLatin1(name));
      }
    };
  };
  s["addsource-folder"] = {"window", "sources", sources, sheetOf("folder", "", "")};
  s["addsource-image"] = {"window", "sources", sources, sheetOf("image", "/Private/Taxes.dmg", "Taxes")};
  s["addsource-git"] = {"window", "sources", sources, sheetOf("git", "/Code/mirrors", "Code")};

  // The prune sheet: before a plan, with one, with nothing to remove,
  // confirming, and done.
  const auto pruning = [=](const QJsonObject& plan) {
    return [=](ShotFixture& f) {
      office(f);
      points(f, 5);
      f.answer("plan-prune", plan);
      f.answer("prune", {{"ok", true}});
    };
  };
  const QJsonObject threeGone{{"ok", true}, {"remove", QJsonArray{runID(96, "0000000001"), runID(72, "0000000002"),
                                                                   runID(48, "0000000003")}},
                              {"freed", double(182 * kGB)}, {"note", "Keeping the newest 2."}, {"token", "t0k3n"}};
  const QJsonObject nothing{{"ok", true}, {"remove", QJsonArray{}}, {"freed", 0},
                            {"note", "Every older point is still used by a newer one."}, {"token", QJsonValue()}};
  const auto sheetStep = [=](int keep, const char* step) {
    return [=](BackupModel& model, QQuickItem* root) {
      tab("retention")(model, root);
      pump(400);
      QQuickItem* page = pageOf(root);
      QQuickItem* retention = page ? page->property("tabItem").value<QQuickItem*>() : nullptr;
      if (!retention) return;
      retention->setProperty("pruning", true);
      pump(400);
      auto* sheet = retention->property("sheet").value<QQuickItem*>();
      if (!sheet || !*step) return;
      sheet->setProperty("keep", keep);
      QMetaObject::invokeMethod(sheet, "requestPlan");
      settleEngine(model);
      if (QLatin1String(step) == QLatin1String("confirm")) sheet->setProperty("confirming", true);
      if (QLatin1String(step) == QLatin1String("done")) QMetaObject::invokeMethod(sheet, "removeConfirmed");
    };
  };
  s["prune-start"] = {"window", "settings", pruning(threeGone), sheetStep(2, "")};
  s["prune-plan"] = {"window", "settings", pruning(threeGone), sheetStep(2, "plan")};
  s["prune-nothing"] = {"window", "settings", pruning(nothing), sheetStep(4, "plan")};
  s["prune-confirming"] = {"window", "settings", pruning(threeGone), sheetStep(2, "confirm")};
  s["prune-done"] = {"window", "settings", pruning(threeGone), sheetStep(2, "done")};
  s["prune-error"] = {"window", "settings", [=](ShotFixture& f) {
    pruning(threeGone)(f);
    f.answer("plan-prune", {{"ok", false}, {"error", "Office is not connected."}}, ExitStatus::driveUnavailable);
  }, sheetStep(2, "plan")};
  s["prune-remove-error"] = {"window", "settings", [=](ShotFixture& f) {
    pruning(threeGone)(f);
    f.answer("prune", {{"ok", false}, {"error", "The plan no longer matches the drive; make a new plan."}}, 1);
  }, sheetStep(2, "done")};

  addPointsStates(s);
  addDamageStates(s);
  addEdgeStates(s);
  addTwoDriveStates(s);
  return s;
}

// --- The setup assistant ---------------------------------------------------

// A first start: the engine lists `rows`, and no settings file exists when
// the model starts, so the window shows the assistant.
void firstStart(ShotFixture& f, const QJsonArray& rows) {
  useDrives(f, rows);
  QFile::remove(QDir(f.state).filePath("settings.json"));
}

// The assistant on `step`, after calling `then` on it.
std::function<void(BackupModel&, QQuickItem*)> setupAt(int step,
                                                       std::function<void(BackupModel&, QQuickItem*)> then = {}) {
  return [=](BackupModel& model, QQuickItem* root) {
    QQuickItem* setup = root->property("setup").value<QQuickItem*>();
    if (!setup) return;
    setup->setProperty("step", step);
    pump(200);
    if (then) then(model, setup);
  };
}

// Chooses the candidate `uuid` in the assistant.
void chooseIn(BackupModel& model, QQuickItem* setup, const QString& uuid) {
  for (const DriveRow& drive : model.drives())
    if (drive.uuid == uuid) QMetaObject::invokeMethod(setup, "choose", Q_ARG(QVariant, QVariant::fromValue(drive)));
}

void addSetupStates(std::map<QString, ShotState>& s) {
  const QString kArchive = QStringLiteral("9A8B7C6D-5E4F-4321-8765-0FEDCBA98765");
  const QJsonArray twoCandidates{candidate(kArchive, "Archive", 4000 * kGB),
                                 candidate(kTravel, "Scratch", 256 * kGB,
                                           {"not encrypted (format it as an encrypted volume, for example LUKS)", "read-only"})};
  const auto sourcesAnswer = [](ShotFixture& f, bool two) {
    const QString home = QDir::homePath();
    QJsonArray rows{QJsonObject{{"name", "Documents"}, {"type", "folder"}, {"path", home + "/Documents/Work"}}};
    if (two)
      rows.append(QJsonObject{{"name", "Photos"}, {"type", "folder"}, {"path", "/Volumes/Media/Photos"},
                              {"problems", QJsonArray{"The folder is on an external drive"}}});
    f.answer("sources", {{"ok", true}, {"sources", rows}});
  };

  s["setup-welcome"] = {"window", "overview", [](ShotFixture& f) { firstStart(f, {}); }, {}};
  s["setup-drive-none"] = {"window", "overview", [](ShotFixture& f) { firstStart(f, {}); }, setupAt(1)};
  s["setup-drive-ineligible"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, {twoCandidates[1]});
  }, setupAt(1, [=](BackupModel& model, QQuickItem* setup) { chooseIn(model, setup, kTravel); })};
  s["setup-drive-chosen"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, twoCandidates);
  }, setupAt(1, [=](BackupModel& model, QQuickItem* setup) { chooseIn(model, setup, kArchive); })};
  s["setup-drive-busy"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, twoCandidates);
    f.answer("trust", {{"ok", true}}, 0, 60);
  }, setupAt(1, [=](BackupModel& model, QQuickItem* setup) {
    chooseIn(model, setup, kArchive);
    QMetaObject::invokeMethod(setup, "perform", Q_ARG(QVariant, QStringLiteral("trust")));
    pump(300);
  }), 1};
  s["setup-drive-trusted"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, officeOnly());
  }, setupAt(1, [](BackupModel& model, QQuickItem*) {
    model.setDriveMessage(QStringLiteral("Office is now a trusted drive."));
  })};
  s["setup-sources-empty"] = {"window", "overview", [=](ShotFixture& f) { firstStart(f, officeOnly()); }, setupAt(2)};
  s["setup-sources-nogit"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, officeOnly());
    sourcesAnswer(f, false);
    f.platform->developerTools->present = false;
  }, setupAt(2)};
  s["setup-sources-two"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, officeOnly());
    sourcesAnswer(f, true);
  }, setupAt(2)};
  s["setup-sources-sheet"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, officeOnly());
    sourcesAnswer(f, false);
  }, setupAt(2, [](BackupModel&, QQuickItem* setup) {
    setup->setProperty("adding", QStringLiteral("image"));
    pump(300);
  })};
  s["setup-ready"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, officeOnly());
    sourcesAnswer(f, true);
  }, setupAt(3)};
  s["setup-ready-nodrive"] = {"window", "overview", [=](ShotFixture& f) {
    // A drive of unknown size that is not connected.
    firstStart(f, {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, std::nullopt)});
    sourcesAnswer(f, false);
  }, setupAt(3)};
  s["setup-ready-login-note"] = {"window", "overview", [=](ShotFixture& f) {
    firstStart(f, officeOnly());
    sourcesAnswer(f, false);
    f.platform->defaults->setValue("automaticBackups", true);
  }, setupAt(3, [](BackupModel&, QQuickItem* setup) {
    setup->setProperty("loginNote", QStringLiteral(
        "To back up automatically, allow Halvorn Backup in System Settings › General › Login Items."));
  })};
}

void openDriveSheet(BackupModel& model, QQuickItem* root, bool replacing, const QString& uuid) {
  QQuickItem* page = pageOf(root);
  if (!page) return;
  if (replacing && !model.trustedDrives().isEmpty())
    page->setProperty("replacing", QVariant::fromValue(model.trustedDrives().front()));
  else
    page->setProperty("adding", true);
  pump(600);
  auto* sheet = page->property("sheet").value<QQuickItem*>();
  if (!sheet || uuid.isEmpty()) return;
  for (const DriveRow& drive : model.drives())
    if (drive.uuid == uuid) QMetaObject::invokeMethod(sheet, "choose", Q_ARG(QVariant, QVariant::fromValue(drive)));
}

}  // namespace

double shotTime() {
  return double(QDateTime(QDate(2026, 12, 16), QTime(15, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

void ShotFixture::write(const QString& relative, const QByteArray& content) {
  const QString path = QDir(state).filePath(relative);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    qFatal("halvorn-shots: cannot write %s", qPrintable(path));
}

void ShotFixture::answer(const QString& action, const QJsonObject& json, int status, int delay) {
  const QString base = QDir(resources).filePath(QStringLiteral("answers/") + action);
  QDir().mkpath(QFileInfo(base).path());
  QFile out(base + QStringLiteral(".json"));
  if (!out.open(QIODevice::WriteOnly)) qFatal("halvorn-shots: cannot write answers");
  out.write(QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n');
  QFile meta(base + QStringLiteral(".sh"));
  if (!meta.open(QIODevice::WriteOnly)) qFatal("halvorn-shots: cannot write answers");
  meta.write(QStringLiteral("status=%1\ndelay=%2\n").arg(status).arg(delay).toUtf8());
}

void ShotFixture::finalRecord(const QString& action, QJsonObject record, int status) {
  answer(action, {{"ok", status == 0}}, status);
  record.insert("pid", "@PID@");
  QFile out(QDir(resources).filePath(QStringLiteral("answers/") + action + QStringLiteral(".record")));
  QFile meta(QDir(resources).filePath(QStringLiteral("answers/") + action + QStringLiteral(".sh")));
  if (!out.open(QIODevice::WriteOnly) || !meta.open(QIODevice::Append))
    qFatal("halvorn-shots: cannot write answers");
  out.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
  meta.write("history=history/" + record["runID"].toString().toUtf8() + ".json\n");
}

void ShotFixture::runRecord(const QJsonObject& record, bool current, bool history) {
  const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
  if (current) write(QStringLiteral("status.json"), text);
  if (history) write(QStringLiteral("history/") + record["runID"].toString() + QStringLiteral(".json"), text);
}

void ShotFixture::events(const QString& runID, const QJsonArray& events) {
  QByteArray lines;
  for (const QJsonValue& e : events) lines += QJsonDocument(e.toObject()).toJson(QJsonDocument::Compact) + '\n';
  write(QStringLiteral("logs/") + runID + QStringLiteral(".jsonl"), lines);
}

const std::map<QString, ShotState>& shotStates() {
  static const std::map<QString, ShotState> all = build();
  return all;
}
