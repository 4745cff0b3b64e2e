#include "shell_state.h"

#include "backup_model.h"
#include "engine_model.h"
#include "display_format.h"
#include "kit_rules.h"
#include "overview_inputs.h"
#include "platform/platform_words.h"
#include "scene_rules.h"
#include "view_rules.h"

#include <QQmlEngine>

namespace {

// Whether a cancel can take effect: only a running record's engine reads
// the request.
std::optional<bool> runCanCancel(const BackupModel& model) {
  if (!model.run()) return std::nullopt;
  return model.run()->status == QLatin1String("running") && model.run()->canCancel;
}

QString actionName(ViewRules::BannerAction action) {
  switch (action) {
    case ViewRules::BannerAction::cancel: return QStringLiteral("cancel");
    case ViewRules::BannerAction::showActivity: return QStringLiteral("showActivity");
    case ViewRules::BannerAction::backUp: return QStringLiteral("backUp");
    case ViewRules::BannerAction::test: break;
  }
  return QStringLiteral("test");
}

}  // namespace

ShellState::ShellState(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(model_, &BackupModel::contentChanged, this, &ShellState::changed);
}

ShellState* ShellState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new ShellState(model);
}

QVariantMap ShellState::overview() const {
  const OverviewState state = overviewState(*model_);
  return {{"kind", ViewRules::kindName(state.kind)},
          {"title", state.title},
          {"detail", state.detail},
          {"isAttention", state.isAttention()}};
}

QVariantMap ShellState::commandMenu() const {
  const CommandMenu menu = CommandMenu::enabling(
      {model_->isRunning(), model_->usbConnected(), runCanCancel(*model_), model_->restoreBusy()});
  return {{"backUpNow", menu.backUpNow},
          {"testRestore", menu.testRestore},
          {"ejectDrive", menu.ejectDrive},
          {"cancelSafely", menu.cancelSafely},
          {"quit", menu.quit}};
}

QVariantMap ShellState::bannerLook() const {
  const ViewRules::BannerLook look = ViewRules::bannerLook(overviewState(*model_).kind);
  return {{"background", look.background}, {"foreground", look.foreground}, {"outline", look.outline},
          {"symbol", look.symbol},         {"symbolColour", look.symbolColour}};
}

QVariantList ShellState::bannerButtons() const {
  const ViewRules::BannerInputs in{runCanCancel(*model_), model_->ejecting(),
                                   model_->connectedDrive().has_value(),
                                   model_->lastBackupRun().has_value(), model_->isRunning()};
  QVariantList buttons;
  for (const ViewRules::BannerButton& b : ViewRules::bannerButtons(overviewState(*model_), in))
    buttons.append(QVariantMap{{"title", b.title}, {"look", b.look}, {"action", actionName(b.action)},
                               {"enabled", b.enabled}});
  return buttons;
}

QString ShellState::firstDriveHint() const { return PlatformWords::firstDriveHint(); }

QString ShellState::idleText() const {
  return ViewRules::idleText(model_->defaults().boolValue(QStringLiteral("automaticBackups"), false),
                             model_->launching() && !model_->finishing());
}

QVariantMap ShellState::panel() const {
  const OverviewState state = overviewState(*model_);
  const auto drive = model_->connectedDrive();
  const std::optional<QString> driveName = drive ? std::optional<QString>(drive->name) : std::nullopt;
  const auto [symbol, colour] = ViewRules::panelSymbol(state.kind);
  const ViewRules::PillText pill = ViewRules::panelPill(driveName);
  QList<ViewRules::DriveChoice> connected;
  for (const DriveRow& row : model_->connectedTrustedDrives()) connected.append({row.name, row.uuid});
  QVariantList rows;
  for (const ViewRules::PanelRow& r :
       ViewRules::panelRows({model_->isRunning(), runCanCancel(*model_), driveName, model_->usbConnected(),
                             model_->restoreBusy(), model_->finishing(), connected}))
    rows.append(QVariantMap{{"title", r.title}, {"action", r.action}, {"bold", r.bold},
                            {"enabled", r.enabled}, {"divider", r.divider}, {"uuid", r.uuid}});
  return {{"symbol", symbol},       {"colour", colour},
          {"title", state.title},   {"detail", state.detail},
          {"pillText", pill.text},  {"pillKind", KitRules::pillKindName(pill.kind)},
          {"rows", rows}};
}

QString ShellState::activitySubtitle() const {
  std::optional<ViewRules::ActivityRun> run;
  if (model_->run()) run = ViewRules::ActivityRun{model_->run()->started, model_->run()->status};
  return ViewRules::activitySubtitle(run, model_->nowSeconds());
}

QVariantList ShellState::activityRows() const {
  const QList<LogEvent>& events = model_->events();
  const ViewRules::ShownEvents shown = ViewRules::shownEvents(int(events.size()), model_->isRunning());
  QVariantList rows;
  for (int i = 0; i < shown.count; ++i) {
    const LogEvent& e = events.at(shown.first + i);
    rows.append(QVariantMap{{"number", i}, {"time", timeWithSeconds(e.time)}, {"stage", e.stage},
                            {"detail", e.detail}, {"live", i == shown.live}});
  }
  return rows;
}

QVariantMap ShellState::itemLook(const QString& state) const {
  const ViewRules::ItemLook look = ViewRules::itemLook(state);
  return {{"symbol", look.symbol},         {"symbolColour", look.symbolColour},
          {"nameColour", look.nameColour}, {"heavy", look.heavy},
          {"labelColour", look.labelColour}};
}

QString ShellState::progressAnnouncement(double fraction) const {
  return ViewRules::progressAnnouncement(fraction);
}

QString ShellState::progressCount(bool saving, int done, int count) const {
  return ViewRules::progressCount(saving, done, count);
}
