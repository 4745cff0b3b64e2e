/*
 * Answers the setup assistant's questions from the model's content at the time of the call: values
 * read from the BackupModel go through the plain rules, and the results are turned into types QML
 * can read. No answer is kept, so the one piece of state here is the model pointer. The model's
 * content change is passed on as `changed`, which makes QML read the notifying properties again.
 * appear, trust and backUpNow differ from the rest in that they act on the model.
 */
#include "setup_state.h"

#include "backup_model.h"
#include "engine_model.h"
#include "manage_rules.h"
#include "published.h"
#include "setup_rules.h"

#include <QJsonValue>
#include <QQmlEngine>

SetupState::SetupState(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  connect(model_, &BackupModel::contentChanged, this, &SetupState::changed);
}

SetupState* SetupState::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  // No parent is set, because the QML engine takes ownership of what a singleton's factory
  // returns.
  return new SetupState(model);
}

QList<SwitchItem> SetupState::switches() const {
  QList<SwitchItem> list;
  // QML reads this property as CONSTANT and is never told to read it again, so the list must not
  // come to depend on the model.
  for (const SetupRules::Switch& s : SetupRules::readySwitches())
    list.append({s.title, s.detail, s.key, s.fallback, s.accessible});
  return list;
}

int SetupState::trustedCount() const {
  return int(model_->trustedDrives().size());
}

ReadySummary SetupState::ready() const {
  return {qmlValue(SetupRules::readyDrive(model_->trustedDrives())),
          SetupRules::readySources(model_->sources()),
          SetupRules::readyHint(model_->connectedDrive().has_value())};
}

QList<SetupStep> SetupState::stepItems(int step) const {
  return qmlGadgets<SetupStep>(SetupRules::stepItems(step));
}

SetupRules::Page SetupState::page(int step) const {
  return SetupRules::page(step);
}

SetupDriveState SetupState::drivePage(const QVariant& selected, bool submitted) const {
  // The optional results pass through qmlValue, so that an absent one reaches QML as undefined;
  // the others are copied as they are.
  const SetupRules::DrivePage p = SetupRules::drivePage({.drives = model_->drives(),
                                                         .selected = fromQml<QString>(selected),
                                                         .submitted = submitted,
                                                         .driveBusy = model_->driveBusy(),
                                                         .driveMessage = model_->driveMessage(),
                                                         .driveError = model_->driveError()});
  SetupDriveState state;
  state.trusted = qmlValue(p.trusted);
  state.trustedDetail = p.trustedDetail;
  state.info = qmlValue(p.info);
  state.candidates = p.candidates;
  state.showsNoDrive = p.showsNoDrive;
  state.choice = qmlValue(p.choice);
  state.cardsEnabled = p.cardsEnabled;
  state.showsProgress = p.showsProgress;
  state.error = qmlValue(p.error);
  return state;
}

SetupFooter SetupState::footer(int step, const QVariant& selected, const QString& name) const {
  // The choice is worked out with the same two rules as in trust(), so that the buttons and the
  // action judge a selection alike.
  const SetupRules::Footer f =
      SetupRules::footer({.step = step,
                          .hasTrusted = !model_->trustedDrives().isEmpty(),
                          .choice = SetupRules::choice(ManageRules::candidates(model_->drives()),
                                                       fromQml<QString>(selected)),
                          .name = name,
                          .driveBusy = model_->driveBusy(),
                          .sourceBusy = model_->sourceBusy(),
                          .hasSources = !model_->sources().isEmpty(),
                          .hasConnectedDrive = model_->connectedDrive().has_value(),
                          .isRunning = model_->isRunning()});
  SetupFooter footer{qmlGadgets<SetupButton>(f.leading), qmlGadgets<SetupButton>(f.trailing), {}};
  // The first default among the trailing buttons wins; leading ones are not searched. Without one,
  // defaultButton stays the invalid QVariant set above.
  for (const SetupRules::Button& button : f.trailing)
    if (button.isDefault) {
      footer.defaultButton = QVariant::fromValue(SetupButton(button));
      break;
    }
  return footer;
}

int SetupState::stepAfter(int step, SetupRules::Action action) const {
  return SetupRules::stepAfter(step, action);
}

int SetupState::stepAfterTrustedChange(int step) const {
  return SetupRules::stepAfterTrustedChange(step, model_->trustedDrives().size());
}

QList<SetupSourceKind> SetupState::sourceKinds(bool gitAvailable) const {
  return qmlGadgets<SetupSourceKind>(SetupRules::sourceKinds(gitAvailable));
}

bool SetupState::appear() const {
  const QString eject = QStringLiteral("automaticEject");
  // Tests for undefined rather than for false, so a stored false survives each later appearance.
  if (model_->defaults().value(eject).isUndefined()) model_->defaults().setValue(eject, true);
  const bool gitAvailable = model_->hasDeveloperTools();
  // These only ask: the rows arrive later through the model's content change, so the result says
  // nothing about them.
  model_->refreshDrives();
  model_->refreshSources();
  return gitAvailable;
}

bool SetupState::trust(const QVariant& selected, const QString& name) const {
  // The selection is judged against the drives present now, so a press can still be refused after
  // the button was shown enabled.
  const std::optional<DriveRow> picked =
      SetupRules::choice(ManageRules::candidates(model_->drives()), fromQml<QString>(selected));
  if (!picked) return false;
  // "  Office " is passed on as "Office". Returning true means only that the request was made; an
  // error appears later through driveError, which drivePage hands to its rule.
  model_->addDrive(*picked, ManageRules::trimmedName(name), QStringLiteral("primary"),
                   std::nullopt);
  return true;
}

void SetupState::backUpNow() const {
  model_->startBackup();
}
