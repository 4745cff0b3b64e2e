/*
 * Registers named pictures of the Overview, the Backup menu, the panel and the Activity page. An
 * entry holds the surface, the page, a step that fills the fixture with drives, run records and
 * engine answers, and a step that acts on the model or the root item, left empty where no action
 * is needed. The functions only store these lambdas; the work is done when a stored step is
 * called. Names must differ, since assigning to a name again replaces its entry.
 */
#include "state_groups.h"

#include "backup_model.h"
#include "exit_status.h"
#include "fixtures.h"
#include "testing/test_platform.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace Shots {

void addOverviewStates(StateTable& s) {
  // The lambdas outlive this function in the table, so they take this local by copy; a reference
  // to it would dangle.
  const auto office = useOffice;

  s["overview-empty"] = {"window", "overview", [](ShotFixture& f) { useDrives(f, {}); }, {}};
  s["overview-empty-drive"] = {"window", "overview", [=](ShotFixture& f) { office(f); }, {}};
  s["overview-safe"] = {"window",
                        "overview",
                        [=](ShotFixture& f) {
                          history(f, 1);
                          office(f);
                        },
                        {}};
  s["overview-attention-space"] = {
      "window",
      "overview",
      [=](ShotFixture& f) {
        history(f, 1);
        f.runRecord(
            record(runID(1, "d4d4d4d4d4"), at(1), "completed",
                   {{"finished", at(0.9)},
                    {"spaceWarning",
                     "Only 38 GB is free on Office. Free space or use a larger drive soon."}}),
            true, true);
        // The warning text and this row are set separately, so both must say 38 GB. That is 7.6
        // percent of the 500 GB.
        useDrives(f, {drive(kOffice, "Office", "primary", true, 500 * kGB, 38 * kGB, at(1))});
      },
      {}};
  s["overview-attention-reminder"] = {
      "window",
      "overview",
      [](ShotFixture& f) {
        // Total less free would be 100 - 120 = -20 GB for Travel, and Office has no figures to
        // subtract.
        history(f, 9);
        // Two drives: one that reports no sizes, one that reports more free space than total.
        useDrives(
            f, {drive(kOffice, "Office", "primary", true, std::nullopt, std::nullopt, at(2)),
                drive(kTravel, "Travel", "secondary", true, 100 * kGB, 120 * kGB, std::nullopt)});
      },
      {}};
  s["overview-problem"] = {
      "window",
      "overview",
      [](ShotFixture& f) {
        history(f, 1);
        // The run ended 0.5 - 0.45 = 0.05 hours, or three minutes, after it began. Both drives
        // below are listed as not connected, which agrees with its status.
        f.runRecord(record(runID(0.5, "e5e5e5e5e5"), at(0.5), "disconnected",
                           {{"finished", at(0.45)},
                            {"detail", "Office was disconnected while Photos was copied."}}),
                    true, true);
        useDrives(
            f, {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(2)),
                drive(kTravel, "Travel", "secondary", false, std::nullopt, std::nullopt, at(50))});
      },
      {}};
  s["overview-working"] = {"window",
                           "overview",
                           [=](ShotFixture& f) {
                             history(f, 1);
                             running(f, false);
                             office(f);
                           },
                           {}};
  s["overview-saving"] = {"window",
                          "overview",
                          [=](ShotFixture& f) {
                            history(f, 1);
                            running(f, true);
                            office(f);
                          },
                          {}};
}

// The engine at work or answering: a start, an ejection, the first frame
// before the drives are listed, and the message lines.
void addOverviewActionStates(StateTable& s) {
  const auto office = useOffice;
  // The first frame: the run record and history are read, the engine has
  // not listed the drives yet, so nothing is said of them.
  s["overview-first-frame"] = {"window",
                               "overview",
                               [=](ShotFixture& f) {
                                 history(f, 1);
                                 running(f, false);
                                 office(f);
                                 f.answer("drives", {}, 0, 60);
                               },
                               {},
                               1};
  // The action ends right after startBackup, without settleEngine, so the picture shows the
  // request still open. The busy drive state settles after the same call, because its message
  // needs the answer.
  s["overview-starting"] = {"window", "overview",
                            [=](ShotFixture& f) {
                              history(f, 1);
                              office(f);
                              // The engine has not written its record yet.
                              f.answer("run", {}, 0, 60);
                            },
                            [](BackupModel& model, QQuickItem*) { model.startBackup(); }, 1};
  s["overview-ejecting"] = {"window", "overview",
                            [=](ShotFixture& f) {
                              history(f, 1);
                              office(f);
                              f.answer("eject", {}, 0, 60);
                            },
                            [](BackupModel& model, QQuickItem*) {
                              // The ejection names its drive only once the drive list is in.
                              settleEngine(model);
                              model.ejectUSB();
                            },
                            1};
  // Both message lines: a confirmed ejection, then an ejection asked for
  // with the drive gone.
  s["overview-messages"] = {"window", "overview",
                            [=](ShotFixture& f) {
                              history(f, 1);
                              office(f);
                            },
                            [](BackupModel& model, QQuickItem*) {
                              // The drive list has to be in before the first ejection, and the
                              // second settle lets the engine answer it before the volumes change.
                              settleEngine(model);
                              model.ejectUSB();
                              settleEngine(model);
                              // The action gets only the model and the root item, so it reaches
                              // the platform through ShotFixture::current, which must be set by
                              // then.
                              ShotFixture::current->platform->volumes->volumes.clear();
                              // Each pass ends the clock's waits and pumps 50, at most 12 * 50 =
                              // 600 in all. The message is tested before each pass, so the loop
                              // stops once it is there; without one the action still goes on after
                              // 12 passes.
                              for (int i = 0; i < 12 && !model.ejectMessage(); ++i) {
                                ShotFixture::current->platform->clock->endWaits();
                                pump(50);
                              }
                              model.ejectUSB();
                            }};
  s["overview-busy-drive-message"] = {
      "window", "overview",
      [=](ShotFixture& f) {
        history(f, 1);
        useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                      drive(kTravel, "Travel", "secondary", false, 1000 * kGB, 200 * kGB, at(30))});
        // The third argument is the exit status: this run ends as busy, where the held answers
        // above give 0.
        f.answer("run", {}, ExitStatus::busy);
      },
      [](BackupModel& model, QQuickItem*) {
        model.startBackup();
        settleEngine(model);
      }};
}

// The window's "Backup" menu, opened from the menu bar: "Cancel Safely"
// is disabled, as nothing runs.
void addMenuStates(StateTable& s) {
  const auto office = useOffice;
  s["menu-backup"] = {
      "menu", "overview",
      [=](ShotFixture& f) {
        history(f, 1);
        office(f);
      },
      [](BackupModel&, QQuickItem* root) {
        // Null if the item is in no window or the window has no such object; the action then ends
        // below with the menu closed.
        QObject* bar =
            root->window() ? root->window()->property("menuBar").value<QObject*>() : nullptr;
        QQuickItem* title = nullptr;
        // Index 0 is the first menu in the bar, so Backup has to stay first. The title stays null
        // if the call fails.
        if (bar)
          QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, title), Q_ARG(int, 0));
        if (!title) return;
        // A click on the menu's title, as the user opens it.
        const QPointF at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
        // A click takes both events: the left button counts as held during the press and no longer
        // at the release. sendEvent delivers before it returns, so the event can live on the
        // stack.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
          QMouseEvent click(type, at, title->window()->mapToGlobal(at), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier);
          QCoreApplication::sendEvent(title->window(), &click);
        }
        pump(300);
      }};
}

void addPanelAndActivityStates(StateTable& s) {
  const auto office = useOffice;
  s["panel-safe"] = {"panel",
                     "",
                     [=](ShotFixture& f) {
                       history(f, 1);
                       office(f);
                     },
                     {}};
  s["panel-running"] = {"panel",
                        "",
                        [=](ShotFixture& f) {
                          history(f, 1);
                          running(f, false);
                          office(f);
                        },
                        {}};
  s["panel-no-drive"] = {"panel",
                         "",
                         [](ShotFixture& f) {
                           history(f, 1);
                           // The drive is known but not connected, so it gives no sizes. An empty
                           // list, as in overview-empty, is a different case: no drive at all.
                           useDrives(f, {drive(kOffice, "Office", "primary", false, std::nullopt,
                                               std::nullopt, at(2))});
                         },
                         {}};

  s["activity-nothing"] = {"window", "activity", [](ShotFixture& f) { useDrives(f, {}); }, {}};
  s["activity-41"] = {
      "window",
      "activity",
      [=](ShotFixture& f) {
        // The record and the events are joined by this id, so both calls must use the same one.
        const QString id = runID(3, "f1f2f3f4f5");
        f.runRecord(record(id, at(3), "completed", {{"finished", at(2.9)}}), true, true);
        QJsonArray events;
        // The 41 events are 7 apart, the last 40 * 7 = 280 after the first. Indexes divisible by 5
        // are drive checks, 9 in all, and those divisible by 3 have no detail, 14 in all. Index 0
        // is thus a check without detail, index 1 is Documents with "Event 2", and index 40 is a
        // check with "Event 41".
        for (int i = 0; i < 41; ++i)
          events.append(
              QJsonObject{{"time", at(3) + i * 7},
                          {"stage", i % 5 == 0 ? "Checking approved drive" : "Documents"},
                          {"detail", i % 3 == 0 ? "" : QStringLiteral("Event %1").arg(i + 1)}});
        f.events(id, events);
        office(f);
      },
      {}};
  s["activity-running"] = {"window",
                           "activity",
                           [=](ShotFixture& f) {
                             history(f, 1);
                             running(f, false);
                             office(f);
                           },
                           {}};
  s["activity-log-open"] = {"window", "activity",
                            [=](ShotFixture& f) {
                              history(f, 1);
                              running(f, false);
                              office(f);
                            },
                            [](BackupModel&, QQuickItem* root) {
                              // Without a page item nothing is set and the log stays closed.
                              if (auto* page = root->property("page").value<QQuickItem*>())
                                page->setProperty("showLog", true);
                            }};
}

}  // namespace Shots
