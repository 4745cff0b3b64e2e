#include "state_groups.h"

#include "backup_model.h"
#include "exit_status.h"
#include "fixtures.h"
#include "points_drive.h"
#include "points_values.h"
#include "testing/test_platform.h"

#include <QDir>
#include <QQuickItem>

namespace Shots {

namespace {

const QString kLongFile = QStringLiteral(
    "Quarterly statements and signed contracts for the Larkspan partnership 2019-26.pdf");
const QString kLongFolder = QStringLiteral(
    "Correspondence with the landlord, the insurance and the tax office about the old flat");
const QString kLongSource =
    QStringLiteral("Documents shared with the Larkspan partnership 2019 to 2026");
const QString kMarkup = QStringLiteral("<b>Archive</b>");
const QString kMarkupSource = QStringLiteral("<b>Archive");  // a source's name holds no "/"
const QString kLongMarkupDrive =
    QStringLiteral("<b>Archive</b> of the Larkspan partnership, kept in the office safe");

// The newest point's Documents also holds a file and a folder of long names.
void longEntries(ShotFixture& f) {
  const PointsDrive d = pointsDrive(f);
  const QString docs = d.mount + QStringLiteral("/Halvorn Backup/Points/") + d.latest +
                       QStringLiteral("/documents/");
  file(docs + kLongFile, 2'480'000);
  file(docs + kLongFolder + QStringLiteral("/") + kLongFile, 2'480'000);
}

// Sources named with markup and at the longest a name may be.
void namedSources(ShotFixture& f) {
  useDrives(f, officeOnly());
  const QString home = QDir::homePath();
  f.answer(
      "sources",
      {{"ok", true},
       {"sources",
        QJsonArray{
            QJsonObject{{"name", kMarkupSource}, {"type", "folder"}, {"path", home + "/Archive"}},
            QJsonObject{
                {"name", kLongSource},
                {"type", "folder"},
                {"path",
                 home + "/Documents/Shared/Larkspan partnership/2019 to 2026/Signed and scanned"}},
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
  f.events(id, {QJsonObject{
                    {"time", at(0.5)}, {"stage", "Checking approved drive"}, {"detail", "Office"}},
                QJsonObject{{"time", at(0.48)}, {"stage", stage}, {"detail", detail}}});
}

// A backup asked for now that ends at once with `status`, the engine's exit
// status `code` and the last event `stage` and `detail`: what the app shows
// once it has followed the run to its end.
ShotState endingRun(const QJsonArray& drives, const char* status, int code, const char* stage,
                    const char* detail) {
  return {"window", "overview",
          [=](ShotFixture& f) {
            history(f, 1);
            useDrives(f, drives);
            const QString id = runID(0.01, "e7e7e7e7e7");
            f.finalRecord("run",
                          record(id, at(0.01), status,
                                 {{"stage", stage}, {"detail", detail}, {"finished", at(0)}}),
                          code);
            f.events(id, {QJsonObject{{"time", at(0.01)},
                                      {"stage", "Checking approved drive"},
                                      {"detail", "Office"}},
                          QJsonObject{{"time", at(0)}, {"stage", stage}, {"detail", detail}}});
          },
          [](BackupModel& model, QQuickItem*) {
            model.startBackup();
            for (int i = 0; i < 200 && (model.isRunning() || !model.error()); ++i) pump(50);
          }};
}

}  // namespace

// The points page and a restore of items and files of long names.
void addLongNameStates(StateTable& s) {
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
  s["restore-long-name"] = {
      "window", "points", longEntries, [](BackupModel&, QQuickItem* root) {
        onPage(root, "browse", {QStringLiteral("Documents")});
        QObject* page = pointsPage(root);
        const QString folder =
            page ? page->property("browser").value<BrowsedFolder>().folder : QString();
        onPage(root, "restoreEntry", {folder + QStringLiteral("/") + kLongFile, kLongFile});
      }};
}

// Sources and drives named with markup and at length, their confirmations
// and error strips.
void addNamedStates(StateTable& s) {
  s["sources-names"] = {"window", "sources", namedSources, {}};
  s["sources-names-minimum"] = {"minimum", "sources", namedSources, {}};
  s["sources-remove-confirm"] = {
      "window", "sources", namedSources, [](BackupModel& model, QQuickItem* root) {
        if (QQuickItem* page = pageOf(root); page && !model.sources().isEmpty())
          page->setProperty("removing", QVariant::fromValue(model.sources().front()));
      }};
  s["sources-error"] = {
      "window", "sources",
      [](ShotFixture& f) {
        namedSources(f);
        f.answer(
            "remove-source",
            {{"ok", false}, {"error", "Could not save settings.json: No space left on device"}}, 1);
      },
      [](BackupModel& model, QQuickItem*) {
        if (!model.sources().isEmpty()) model.removeSource(model.sources().front());
        settleEngine(model);
      }};
  s["addsource-error"] = {
      "window", "sources",
      [](ShotFixture& f) {
        namedSources(f);
        f.answer("add-source",
                 {{"ok", false}, {"error", "A source named <b>Archive already exists."}}, 1);
      },
      [](BackupModel& model, QQuickItem* root) {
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
  s["drives-stop-trusting-confirm"] = {
      "window", "drives", namedDrives, [](BackupModel& model, QQuickItem* root) {
        if (QQuickItem* page = pageOf(root); page && !model.trustedDrives().isEmpty())
          page->setProperty("removing", QVariant::fromValue(model.trustedDrives().front()));
      }};
  s["drives-error"] = {
      "window", "drives",
      [](ShotFixture& f) {
        namedDrives(f);
        f.answer(
            "untrust",
            {{"ok", false}, {"error", "Could not save settings.json: No space left on device"}}, 1);
      },
      [](BackupModel& model, QQuickItem*) {
        if (!model.trustedDrives().isEmpty()) model.removeDrive(model.trustedDrives().back());
        settleEngine(model);
      }};
  s["overview-names-minimum"] = {"minimum", "overview", namedDrives, {}};
  s["panel-names"] = {"panel", "", namedDrives, {}};
}

// Runs that ended without publishing: interrupted, skipped and cancelled.
void addEndedRunStates(StateTable& s) {
  s["overview-interrupted"] = {
      "window",
      "overview",
      [](ShotFixture& f) {
        // Its engine is gone (no such process), so the model calls it interrupted.
        endedRun(f, "running", "Photos",
                 "Copy: 412.0 / 1024.0 MB processed; 412.0 MB written; 40 seconds");
      },
      {}};
  // The drive was unplugged before the run found it.
  s["overview-skipped"] = endingRun(
      {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(2))}, "skipped",
      ExitStatus::driveUnavailable, "Drive unavailable", "Approved drive is not mounted");
  s["overview-cancelled"] =
      endingRun(officeOnly(), "cancelled", ExitStatus::cancelled, "Backup cancelled",
                "Previously published recovery points are preserved");
  // Back Up Now with the state folder's disk full: the engine ends without
  // a record of its own, so the previous outcome stays above the reason.
  s["overview-state-folder-full"] = {
      "window", "overview",
      [](ShotFixture& f) {
        endedRun(f, "failed", "Backup incomplete", "Music: source folder is unavailable");
        f.answer("run", {}, ExitStatus::failure);
        f.errorLine("run", "Cannot write to the state folder '" + f.state +
                               "': [Errno 28] No space left on device");
      },
      [](BackupModel& model, QQuickItem*) {
        model.startBackup();
        for (int i = 0; i < 200 && (model.isRunning() || !model.error()); ++i) pump(50);
      }};
  s["activity-skipped"] = {"window",
                           "activity",
                           [](ShotFixture& f) {
                             endedRun(f, "skipped", "Drive unavailable",
                                      "Approved drive is not mounted");
                           },
                           {}};
}

}  // namespace Shots
