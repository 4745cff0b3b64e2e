#include "state_groups.h"

#include "backup_model.h"
#include "fixtures.h"
#include "points_drive.h"
#include "points_values.h"
#include "testing/test_platform.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>

namespace Shots {

namespace {

// The points drive Office, and Travel connected beside it holding two
// points, the newer one newer than Office's newest.
void twoDrives(ShotFixture& f) {
  const PointsDrive d = pointsDrive(f);
  const QString travel = QDir(f.root).filePath("drives/Travel");
  QDir().mkpath(travel + QStringLiteral("/Halvorn Backup/Points"));
  QJsonObject office = drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2));
  office.insert("mount", d.mount);
  QJsonObject second = drive(kTravel, "Travel", "secondary", true, 1000 * kGB, 610 * kGB, at(0.5));
  second.insert("mount", travel);
  f.platform->volumes->volumes.clear();
  useDrives(f, {office, second});
  QJsonArray rows;
  for (const auto& [hours, tail] : {std::pair{26.0, "d4d4d4d4d4"}, std::pair{0.5, "e6e6e6e6e6"}})
    rows.append(QJsonObject{{"id", runID(hours, tail)},
                            {"created", at(hours)},
                            {"current", hours < 1},
                            {"stored", double(190 * kGB)},
                            {"freedIfRemoved", double(20 * kGB)},
                            {"manifest", true}});
  f.answer(QStringLiteral("points-") + kTravel, {{"ok", true},
                                                 {"points", rows},
                                                 {"current", runID(0.5, "e6e6e6e6e6")},
                                                 {"total", double(1000 * kGB)},
                                                 {"free", double(610 * kGB)},
                                                 {"latestStored", double(190 * kGB)},
                                                 {"drive", "Travel"},
                                                 {"warnings", QJsonArray{}}});
}

}  // namespace

// The page without its drive, reading, without points, and with the
// drive's points listed, chosen and browsed.
void addPointsStates(StateTable& s) {
  const auto office = [](ShotFixture& f) { pointsDrive(f); };
  s["points-no-drive"] = {
      "window",
      "points",
      [](ShotFixture& f) {
        pointsDrive(f);
        useDrives(f,
                  {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(2))});
        f.runRecord(record(runID(0.5, "f6f6f6f6f6"), at(0.5), "disconnected",
                           {{"finished", at(0.45)},
                            {"detail", "Office was disconnected while Photos was copied."}}),
                    true, true);
      },
      {}};
  s["points-reading"] = {"window",
                         "points",
                         [](ShotFixture& f) {
                           pointsDrive(f, false);
                           f.answer("points", {{"ok", true}, {"points", QJsonArray{}}}, 0, 60);
                         },
                         {},
                         1};
  s["points-none"] = {"window",
                      "points",
                      [](ShotFixture& f) {
                        pointsDrive(f, false);
                        f.answer("points", {{"ok", true},
                                            {"points", QJsonArray{}},
                                            {"total", double(2000 * kGB)},
                                            {"free", double(1990 * kGB)},
                                            {"latestStored", 0},
                                            {"drive", "Office"}});
                      },
                      {}};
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
  s["browse-top"] = {"window", "points", office,
                     [](BackupModel&, QQuickItem* root) { onPage(root, "browseLatest"); }};
  s["browse-second"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
                          onPage(root, "browse", {QStringLiteral("Documents")});
                          onPage(root, "open", {QStringLiteral("Letters")});
                          onPage(root, "open", {QStringLiteral("2026")});
                        }};
  // Travel connected beside Office with points of its own, the newest
  // among them: the page lists Office's and says what Travel holds; the
  // Overview cannot start a backup or a test and says why.
  s["points-two-drives"] = {"window", "points", twoDrives, {}};
  s["overview-two-drives"] = {"window", "overview", twoDrives, {}};
  s["browse-empty"] = {"window", "points", office, [](BackupModel&, QQuickItem* root) {
                         onPage(root, "browse", {QStringLiteral("Documents")});
                         onPage(root, "open", {QStringLiteral("Drafts")});
                       }};
}

// The restore sheet of an item of the newest point.
void addRestoreStates(StateTable& s) {
  const auto office = [](ShotFixture& f) { pointsDrive(f); };
  const auto restoring = [](const char* item,
                            std::function<void(BackupModel&, QObject * sheet)> then) {
    return [=](BackupModel& model, QQuickItem* root) {
      onPage(root, "restoreItem", {QString::fromLatin1(item)});
      QObject* sheet = restoreSheet(root);
      if (sheet && then) then(model, sheet);
      pump(300);
    };
  };
  s["restore-git"] = {"window", "points", office, restoring("Projects", {})};
  s["restore-chosen"] = {"window", "points", office,
                         restoring("Documents", [](BackupModel&, QObject* sheet) {
                           pick(QDir::homePath() + QStringLiteral("/Recovered"));
                           QMetaObject::invokeMethod(sheet, "choose");
                         })};
  s["restore-copying"] = {"window", "points", office,
                          restoring("Vault", [](BackupModel&, QObject* sheet) {
                            QMetaObject::invokeMethod(sheet, "start");
                          })};
  // A file from the browser, restored and checked.
  s["restore-done"] = {"window", "points", office, restoreNotes};
  // The chosen place already holds a folder of the new folder's name.
  s["restore-failed"] = {
      "window", "points", office, restoring("Documents", [](BackupModel& model, QObject* sheet) {
        const QString place = QDir::homePath() + QStringLiteral("/Recovered");
        pick(place);
        QMetaObject::invokeMethod(sheet, "choose");
        QDir().mkpath(place + QStringLiteral("/Documents ") +
                      QDateTime::fromSecsSinceEpoch(qint64(shotTime()), QTimeZone::utc())
                          .toString("yyyy-MM-dd HHmm"));
        QMetaObject::invokeMethod(sheet, "start");
        waitUntil([&] { return !model.restoreBusy() && model.restoreError(); });
      })};
  // A place deep in the home folder: the target keeps its end.
  s["restore-deep-path"] = {
      "window", "points", office, restoring("Documents", [](BackupModel&, QObject* sheet) {
        pick(QDir::homePath() +
             QStringLiteral("/Archive/Clients/Larkspan and Partners/Quarterly reports/2026/"
                            "Fourth quarter/Drafts for review/Signed and scanned"));
        QMetaObject::invokeMethod(sheet, "choose");
      })};
  s["restore-refused"] = {
      "window", "points", office, restoring("Documents", [](BackupModel&, QObject* sheet) {
        pick(QDir(ShotFixture::current->root).filePath("drives/Office/Restores"));
        QMetaObject::invokeMethod(sheet, "choose");
        QMetaObject::invokeMethod(sheet, "start");
      })};
}

namespace {

// What the restore test found.
const QString kFoundDamage = QStringLiteral(
    "Documents backup verification failed: the restored copy differs at Letters/2026/Landlord.pdf "
    "(content)");

// The newest point tested again after its pass: the test found it damaged,
// and logged its final step twice, as the engine does.
void failedTest(ShotFixture& f) {
  const QString id = runID(0.4, "f7f7f7f7f7");
  f.runRecord(record(id, at(0.4), "failed",
                     {{"finished", at(0.38)},
                      {"stage", "Backup incomplete"},
                      {"detail", kFoundDamage},
                      {"order", QJsonArray{"Documents", "Projects", "Vault"}}}),
              true, true);
  QJsonArray events;
  const QList<QPair<QString, QString>> steps = {{"Checking approved drive", "Office"},
                                                {"Verifying Documents", ""},
                                                {"Restoring Documents", ""},
                                                {"Backup incomplete", kFoundDamage},
                                                {"Backup incomplete", kFoundDamage}};
  for (qsizetype i = 0; i < steps.size(); ++i)
    events.append(QJsonObject{
        {"time", at(0.4) + double(i) * 7}, {"stage", steps[i].first}, {"detail", steps[i].second}});
  f.events(id, events);
}

// The newest point's copy of notes.txt no longer holds what it recorded.
void damagedNotes(ShotFixture& f) {
  const PointsDrive d = pointsDrive(f);
  file(d.mount + QStringLiteral("/Halvorn Backup/Points/") + d.latest +
           QStringLiteral("/documents/notes.txt"),
       0, "Call the landlord about the roof.\n");
}

// The app restores notes.txt from the newest point, as the restore sheet
// would, and waits for the outcome.
void restoreNotesInModel(BackupModel& model, QQuickItem*) {
  model.refreshPoints();
  waitUntil([&] { return model.points() && !model.pointsLoading(); });
  PointRow latest;
  latest.id = model.points()->current.value_or(QString());
  for (const ManifestItem& item : model.libraries().manifest(latest)) {
    if (item.name != QLatin1String("Documents")) continue;
    model.restore(model.libraries().url(item).value_or(QString()) + QStringLiteral("/notes.txt"),
                  QDir(ShotFixture::current->root).filePath(QStringLiteral("restored/notes.txt")),
                  item, false);
  }
  waitUntil([&] { return !model.restoreBusy(); });
  pump(300);
}

}  // namespace

// A restore test that found the newest point of the points drive damaged, and
// copies of it restored in the app that did not match its record.
void addDamageStates(StateTable& s) {
  s["overview-test-found-damage"] = {"window",
                                     "overview",
                                     [](ShotFixture& f) {
                                       pointsDrive(f);
                                       failedTest(f);
                                     },
                                     {}};
  s["points-test-failed"] = {"window",
                             "points",
                             [](ShotFixture& f) {
                               pointsDrive(f);
                               failedTest(f);
                             },
                             {}};
  s["activity-test-found-damage"] = {"window",
                                     "activity",
                                     [](ShotFixture& f) {
                                       pointsDrive(f);
                                       failedTest(f);
                                     },
                                     {}};
  // One file restored from the browser, and the whole folder, whose other
  // files the record does not hold.
  s["restore-file-mismatch"] = {"window", "points", damagedNotes, restoreNotes};
  s["restore-folder-mismatch"] = {
      "window", "points", damagedNotes, [](BackupModel& model, QQuickItem* root) {
        onPage(root, "restoreItem", {QStringLiteral("Documents")});
        if (QObject* sheet = restoreSheet(root)) QMetaObject::invokeMethod(sheet, "start");
        waitUntil([&] { return !model.restoreBusy() && model.restoreError(); });
        pump(300);
      }};
  // The recovery points page once the sheet of that restore is closed: the
  // point is no longer marked tested.
  s["points-copy-mismatch"] = {"window", "points", damagedNotes, restoreNotesInModel};
  // The Overview after the app restored notes.txt from the newest point.
  s["overview-restore-mismatch"] = {"window", "overview", damagedNotes, restoreNotesInModel};
}

}  // namespace Shots
