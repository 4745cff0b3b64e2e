/*
 * Fills the state table with pictures of the settings tabs and of the sheet that removes old
 * recovery points. Each entry pairs a function that writes fixture files and canned engine answers
 * with an optional one that steers the live view through its properties and invokable methods. The
 * prune entries share two factories, one for the answers and one for the steps through the sheet.
 * A state that needs another outcome runs the shared answers first and then replaces one of them.
 */
#include "state_groups.h"

#include "backup_model.h"
#include "exit_status.h"
#include "fixtures.h"
#include "testing/test_platform.h"

#include <QQuickItem>

namespace Shots {

namespace {

// Shows the settings tab `name`.
std::function<void(BackupModel&, QQuickItem*)> tab(const char* name) {
  // The lambda keeps only the pointer, so `name` must outlive the table; the callers here pass
  // string literals, which do.
  return [name](BackupModel&, QQuickItem* root) {
    if (QQuickItem* page = pageOf(root)) page->setProperty("tab", QString::fromLatin1(name));
  };
}

}  // namespace

// The three tabs.
void addSettingsStates(StateTable& s) {
  const auto office = useOffice;
  s["settings-automation"] = {"window",
                              "settings",
                              [=](ShotFixture& f) {
                                office(f);
                                f.platform->defaults->setValue("automaticBackups", true);
                              },
                              {}};
  s["settings-retention"] = {"window", "settings",
                             [=](ShotFixture& f) {
                               office(f);
                               points(f, 5);
                             },
                             tab("retention")};
  s["settings-retention-nodrive"] = {"window", "settings", [](ShotFixture& f) { useDrives(f, {}); },
                                     tab("retention")};
  s["settings-security"] = {
      "window", "settings",
      [](ShotFixture& f) {
        QJsonObject travel =
            drive(kTravel, "Travel", "secondary", true, 500 * kGB, 200 * kGB, std::nullopt);
        // Set after drive() has built the row, so this value holds whatever the builder put under
        // the key.
        travel.insert("markerOK", false);
        useDrives(
            f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)), travel});
      },
      tab("security")};
}

// The prune sheet: before a plan, with one, with nothing to remove,
// confirming, and done.
void addPruneStates(StateTable& s) {
  const auto office = useOffice;
  // Returns a prepare function that owns a copy of `plan`, since the table runs it after
  // addPruneStates has returned. "prune" gets an answer too, even for states that stop before the
  // removal.
  const auto pruning = [=](const QJsonObject& plan) {
    return [=](ShotFixture& f) {
      office(f);
      points(f, 5);
      f.answer("plan-prune", plan);
      f.answer("prune", {{"ok", true}});
    };
  };
  // Five points with 2 kept leave 5 - 2 = 3 to remove, so the three run IDs, the note and the
  // `keep` given to sheetStep have to agree.
  const QJsonObject threeGone{
      {"ok", true},
      {"remove",
       QJsonArray{runID(96, "0000000001"), runID(72, "0000000002"), runID(48, "0000000003")}},
      {"freed", double(182 * kGB)},
      {"note", "Keeping the newest 2."},
      {"token", "t0k3n"}};
  // Having nothing to remove is still an "ok" answer, but its token is JSON null.
  const QJsonObject nothing{{"ok", true},
                            {"remove", QJsonArray{}},
                            {"freed", 0},
                            {"note", "Every older point is still used by a newer one."},
                            {"token", QJsonValue()}};
  // `step` says how far to go: "" stops at the open sheet, "plan" once the plan has settled, and
  // "confirm" and "done" each take one action more. "plan" matches neither comparison at the end,
  // so it needs no branch.
  const auto sheetStep = [=](int keep, const char* step) {
    return [=](BackupModel& model, QQuickItem* root) {
      tab("retention")(model, root);
      // The retention tab, then its sheet, as soon as each is made.
      QQuickItem* retention = nullptr;
      // An unknown property reads as an invalid QVariant, so isValid() keeps the wait going while
      // the tab item is still one without "pruning".
      waitUntil([&] {
        QQuickItem* page = pageOf(root);
        retention = page ? page->property("tabItem").value<QQuickItem*>() : nullptr;
        return retention && retention->property("pruning").isValid();
      });
      // The wait can run out after 30 seconds and its result is not used, so the condition is
      // tested again here.
      if (!retention || !retention->property("pruning").isValid()) return;
      // The sheet takes its first choice from the points the tab asks for.
      settleEngine(model);
      retention->setProperty("pruning", true);
      QQuickItem* sheet = nullptr;
      waitUntil(
          [&] { return (sheet = retention->property("sheet").value<QQuickItem*>()) != nullptr; });
      // An empty step returns before `keep` is applied, so prune-start shows the sheet's own first
      // choice.
      if (!sheet || !*step) return;
      sheet->setProperty("keep", keep);
      QMetaObject::invokeMethod(sheet, "requestPlan");
      settleEngine(model);
      if (QLatin1String(step) == QLatin1String("confirm")) sheet->setProperty("confirming", true);
      if (QLatin1String(step) == QLatin1String("done"))
        QMetaObject::invokeMethod(sheet, "removeConfirmed");
    };
  };
  s["prune-start"] = {"window", "settings", pruning(threeGone), sheetStep(2, "")};
  s["prune-plan"] = {"window", "settings", pruning(threeGone), sheetStep(2, "plan")};
  s["prune-nothing"] = {"window", "settings", pruning(nothing), sheetStep(4, "plan")};
  s["prune-confirming"] = {"window", "settings", pruning(threeGone), sheetStep(2, "confirm")};
  s["prune-done"] = {"window", "settings", pruning(threeGone), sheetStep(2, "done")};
  s["prune-error"] = {"window", "settings",
                      [=](ShotFixture& f) {
                        pruning(threeGone)(f);
                        f.answer("plan-prune",
                                 {{"ok", false}, {"error", "Office is not connected."}},
                                 ExitStatus::driveUnavailable);
                      },
                      sheetStep(2, "plan")};
  // The drive unplugged while the 3 planned points were being removed:
  // one was removed, the sheet says so and waits for the drive.
  s["prune-cut-short"] = {
      "window", "settings",
      [=](ShotFixture& f) {
        pruning(threeGone)(f);
        // Replaces the successful answer written by `pruning`. The delay of 1 second keeps the
        // removal in flight while `act` unplugs the drive.
        f.answer("prune",
                 {{"ok", false}, {"error", "Unsafe recovery point path; nothing more was removed"}},
                 ExitStatus::failure, 1,
                 {"Removing recovery point " + runID(96, "0000000001"),
                  "Removing recovery point " + runID(72, "0000000002")});
      },
      [=](BackupModel& model, QQuickItem* root) {
        sheetStep(2, "plan")(model, root);
        // sheetStep hands nothing back, so the sheet is looked up again; it is null when one of
        // the waits ran out.
        QQuickItem* page = pageOf(root);
        QQuickItem* retention = page ? page->property("tabItem").value<QQuickItem*>() : nullptr;
        auto* sheet = retention ? retention->property("sheet").value<QQuickItem*>() : nullptr;
        if (!sheet) return;
        QMetaObject::invokeMethod(sheet, "removeConfirmed");
        // Unplugged while the engine works.
        ShotFixture& f = *ShotFixture::current;
        // The volumes and the "drives" answer both change before refreshDrives, so the refresh
        // meets a drive that is gone in both places.
        f.platform->volumes->volumes.clear();
        f.answer("drives", {{"ok", true},
                            {"drives", QJsonArray{drive(kOffice, "Office", "primary", false,
                                                        std::nullopt, std::nullopt, at(2))}}});
        model.refreshDrives();
        settleEngine(model);
      }};
  s["prune-remove-error"] = {
      "window", "settings",
      [=](ShotFixture& f) {
        pruning(threeGone)(f);
        f.answer(
            "prune",
            {{"ok", false}, {"error", "The plan no longer matches the drive; make a new plan."}},
            1);
      },
      sheetStep(2, "done")};
}

}  // namespace Shots
