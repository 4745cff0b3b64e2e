/*
 * Translates the backup model's current state into the values the views show, and sends the user's
 * actions back to the model or the scene. Each getter reads the model afresh and hands what it
 * finds to the rule functions, wrapping their answers for the views; no result is cached here. The
 * model's contentChanged is passed on as changed, which tells readers to ask again. The two
 * helpers at the top give the menu, banner, idle text and panel the same view of cancelling and of
 * usable drives.
 */
#include "shell_state.h"

#include "backup_model.h"
#include "display_format.h"
#include "engine_model.h"
#include "kit_rules.h"
#include "overview_inputs.h"
#include "platform/platform_words.h"
#include "scene_actions.h"
#include "scene_rules.h"
#include "view_rules.h"

#include <QQmlEngine>

namespace {

// Whether a cancel can take effect: only a running record's engine reads
// the request.
std::optional<bool> runCanCancel(const BackupModel& model) {
  // No record stays distinct from a record that says no: the first gives nullopt, the second
  // false. A finished record whose canCancel is still true also gives false, because its state is
  // no longer running.
  if (!model.run()) return std::nullopt;
  return model.run()->state == RunStatus::State::running && model.run()->canCancel;
}

// The trusted drives connected that a backup could use, by name.
QStringList usableDriveNames(const BackupModel& model) {
  QStringList names;
  // Drives that are connected but not eligible are left out, so the list can be empty while a
  // drive is plugged in.
  for (const DriveRow& row : model.connectedTrustedDrives())
    if (row.eligible) names.append(row.name);
  return names;
}

}  // namespace

// Keeps a plain pointer and takes no ownership, so the model must outlive the calls made on this
// object.
ShellState::ShellState(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  // Signal to signal: a change in the model is announced onwards without any work here.
  connect(model_, &BackupModel::contentChanged, this, &ShellState::changed);
}

ShellState* ShellState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  // The assertion is checked in debug builds only; the constructor needs a model to connect to.
  Q_ASSERT(model);
  return new ShellState(model);
}

StatusHeadline ShellState::overview() const {
  return StatusHeadline(overviewState(*model_));
}

MenuEnabling ShellState::commandMenu() const {
  return MenuEnabling(CommandMenu::enabling({.isRunning = model_->isRunning(),
                                             .usbConnected = model_->usbConnected(),
                                             .runCanCancel = runCanCancel(*model_),
                                             .restoreBusy = model_->restoreBusy()}));
}

BannerStyle ShellState::bannerLook() const {
  return BannerStyle(ViewRules::bannerLook(overviewState(*model_).kind));
}

QList<BannerChoice> ShellState::bannerButtons() const {
  // hasConnectedDrive and connectedDrives come from different model calls: the second lists just
  // the eligible drives, so the first does not tell whether the list has entries.
  const ViewRules::BannerInputs in{.runCanCancel = runCanCancel(*model_),
                                   .ejecting = model_->ejecting(),
                                   .hasConnectedDrive = model_->connectedDrive().has_value(),
                                   .hasLastBackup = model_->lastBackupRun().has_value(),
                                   .busy = model_->isRunning(),
                                   .connectedDrives = usableDriveNames(*model_)};
  QList<BannerChoice> buttons;
  for (const ViewRules::BannerButton& b : ViewRules::bannerButtons(overviewState(*model_), in))
    buttons.append(BannerChoice(b));
  return buttons;
}

// Gives the reason of the first disabled button that has one, in banner order. Enabled buttons and
// disabled ones without a reason are passed over, and the note is empty when none is left.
QString ShellState::bannerNote() const {
  for (const BannerChoice& button : bannerButtons())
    if (!button.enabled && !button.reason.isEmpty()) return button.reason;
  return {};
}

QString ShellState::firstDriveHint() const {
  return PlatformWords::firstDriveHint();
}

QString ShellState::idleText() const {
  ViewRules::IdleDrives drives;
  if (model_->ejecting()) {
    const auto ejected = model_->ejectingDrive();
    // The model may be ejecting without naming the drive; the name is then an empty string.
    drives.ejecting = ejected ? ejected->name : QString();
  }
  drives.connected = usableDriveNames(*model_);
  // Marks a drive that is connected while the model's drives are not yet known.
  drives.mountedUnlisted = model_->usbConnected() && !model_->drivesKnown();
  // Automatic backups count as off when the setting is absent, and launching counts only while the
  // model is not finishing.
  return ViewRules::idleText(
      model_->defaults().boolValue(QStringLiteral("automaticBackups"), false),
      model_->launching() && !model_->finishing(), drives);
}

PanelContent ShellState::panel() const {
  const OverviewState state = overviewState(*model_);
  const auto drive = model_->connectedDrive();
  const std::optional<QString> driveName =
      drive ? std::optional<QString>(drive->name) : std::nullopt;
  const auto [symbol, colour] = ViewRules::panelSymbol(state.kind);
  // All connected trusted drives go into this list, eligible or not, each with the uuid that tells
  // apart drives of the same name. The pill and startBlocked use the eligible names only.
  QList<ViewRules::DriveChoice> connected;
  for (const DriveRow& row : model_->connectedTrustedDrives())
    connected.append({row.name, row.uuid});
  const ViewRules::PillText pill = ViewRules::panelPill(usableDriveNames(*model_));
  // The rows start empty and are appended below, once the panel rules have chosen them.
  PanelContent panel{
      symbol, colour, state.title, state.detail, pill.text, KitRules::pillKindName(pill.kind), {}};
  for (const ViewRules::PanelRow& r :
       ViewRules::panelRows({.isRunning = model_->isRunning(),
       .runCanCancel = runCanCancel(*model_),
       .connectedDriveName = driveName,
       .usbConnected = model_->usbConnected(),
       .restoreBusy = model_->restoreBusy(),
       .finishing = model_->finishing(),
       .connectedDrives = connected,
       .ejecting = model_->ejecting(),
       .startBlocked = ViewRules::oneDriveReason(usableDriveNames(*model_))}))
    panel.rows.append(PanelChoice(r));
  return panel;
}

QString ShellState::activitySubtitle() const {
  // Stays empty without a run record, which lets the rule tell "no run" from a run in any state.
  std::optional<ViewRules::ActivityRun> run;
  if (model_->run())
    run =
        ViewRules::ActivityRun{model_->run()->started, model_->run()->state, model_->run()->status};
  return ViewRules::activitySubtitle(run, model_->nowSeconds());
}

QList<ActivityLine> ShellState::activityRows() const {
  const QList<LogEvent>& events = model_->events();
  const qsizetype n = events.size();
  // Compares the stage and detail of the last two events, leaving their times out. The n >= 2 test
  // must come first, since with one event n - 2 would index before the list.
  const bool lastRepeats = n >= 2 && events[n - 1].stage == events[n - 2].stage &&
                           events[n - 1].detail == events[n - 2].detail;
  const ViewRules::ShownEvents shown =
      ViewRules::shownEvents(int(n), model_->isRunning(), lastRepeats);
  QList<ActivityLine> rows;
  for (int i = 0; i < shown.count; ++i) {
    // The rule picks a window into the log: shown.first is an offset into events, while i and
    // shown.live count from the window's start. With first 10, count 3 and live 2, events 10 to 12
    // become rows 0 to 2 and the last is live.
    const LogEvent& e = events.at(shown.first + i);
    rows.append({i, Format::clockWithSeconds(e.time), e.stage, e.detail, i == shown.live});
  }
  return rows;
}

ItemStyle ShellState::itemLook(RunProgressItem::State state) const {
  return ItemStyle(ViewRules::itemLook(state));
}

QString ShellState::progressAnnouncement(double fraction) const {
  return ViewRules::progressAnnouncement(fraction);
}

QString ShellState::progressCount(bool saving, int done, int count) const {
  return ViewRules::progressCount(saving, done, count);
}

QString ShellState::progressTitle(bool test) const {
  return ViewRules::progressTitle(test);
}

// Only Eject uses the uuid; the other actions ignore it.
void ShellState::act(UserAction action, const QString& uuid) const {
  switch (action) {
    case UserAction::BackUp:
      model_->startBackup();
      break;
    case UserAction::Test:
      model_->startRestoreTest();
      break;
    case UserAction::Cancel:
      model_->cancel();
      break;
    case UserAction::Eject:
      model_->ejectUSB(uuid);
      break;
    case UserAction::Open:
      // A temporary is enough, because the handlers are shared by all instances; before the scene
      // installs them, Open and Quit do nothing.
      SceneActions().openWindow(QStringLiteral("dashboard"));
      break;
    case UserAction::Quit:
      SceneActions().quit();
      break;
    // Nothing is asked of the model or the scene for this action; the case is listed so the switch
    // names it.
    case UserAction::ShowActivity:
      break;
  }
}
