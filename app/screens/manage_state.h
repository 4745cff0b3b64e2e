// ManageState: the management pages' decisions as QML sees them (settings,
// destination drives, add-drive sheet, sources, add-source sheet, retention
// and the prune sheet). It watches the one BackupModel and
// its user defaults and answers through the plain rules of manage_rules.h;
// the view state (the sheet's choice, the typed name) comes in as arguments.
// Its answers are the typed values of manage_values.h; drive rows are the
// model's DriveRow values; absent values are undefined.
#pragma once

#include "manage_values.h"
#include "screen_values.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class ManageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // SegmentOption values.
  Q_PROPERTY(QList<SegmentOption> settingsTabs READ settingsTabs CONSTANT)
  Q_PROPERTY(QList<SegmentOption> roleOptions READ roleOptions CONSTANT)
  // The Automation tab's switches, each named by its title.
  Q_PROPERTY(QList<SwitchItem> automationSwitches READ automationSwitches CONSTANT)
  Q_PROPERTY(QString loginItemKey READ loginItemKey CONSTANT)
  // The Security tab's marker row: {summary, pillText, pillKind}
  Q_PROPERTY(MarkerLine marker READ marker NOTIFY changed)
  // The drives page's enabled controls and its strip.
  Q_PROPERTY(DriveButtonStates driveButtons READ driveButtons NOTIFY changed)
  Q_PROPERTY(DriveStripTexts driveStrip READ driveStrip NOTIFY changed)
  // The sources page: its subtitle and whether its change buttons are enabled.
  Q_PROPERTY(QString sourcesSubtitle READ sourcesSubtitle NOTIFY changed)
  Q_PROPERTY(bool sourceChangesEnabled READ sourceChangesEnabled NOTIFY changed)
  // SourceTypeTexts values, in the order of the type cards.
  Q_PROPERTY(QList<SourceTypeTexts> sourceTypes READ sourceTypes CONSTANT)
  // The views' texts in the platform's terms: the setup assistant's drive
  // {needed, formatHelp, connectHint} and note under the kinds of source
  // {ownDiskNote}, the points page's {rememberedRuns} and the settings'
  // notes {closingNote, privacyNote}.
  Q_PROPERTY(PlatformTexts platformWords READ platformWords CONSTANT)
  // The retention tab's space card, and whether "Free Up Space…" is enabled.
  Q_PROPERTY(SpaceCardView spaceCard READ spaceCard NOTIFY changed)
  Q_PROPERTY(bool freeUpEnabled READ freeUpEnabled NOTIFY changed)
  // `keep` when the prune sheet comes on screen.
  Q_PROPERTY(int initialKeep READ initialKeep NOTIFY changed)

 public:
  explicit ManageState(BackupModel* model, QObject* parent = nullptr);
  static ManageState* create(QQmlEngine* qml, QJSEngine* js);

  QList<SegmentOption> settingsTabs() const;
  QList<SegmentOption> roleOptions() const;
  QList<SwitchItem> automationSwitches() const;
  QString loginItemKey() const;
  MarkerLine marker() const;
  DriveButtonStates driveButtons() const;
  DriveStripTexts driveStrip() const;
  QString sourcesSubtitle() const;
  bool sourceChangesEnabled() const;
  QList<SourceTypeTexts> sourceTypes() const;
  PlatformTexts platformWords() const;
  SpaceCardView spaceCard() const;
  bool freeUpEnabled() const;
  int initialKeep() const;

  Q_INVOKABLE ManageRules::SettingsTab shownTab(const QString& tab) const;

  // A trusted drive's card; its pill and space line are the drive's own
  // (TrustedDrive), `drive` its row.
  Q_INVOKABLE DriveCardLine driveCard(const QVariant& drive) const;
  Q_INVOKABLE bool changesRole(const QVariant& drive, const QString& chosen) const;
  Q_INVOKABLE QString stopTrustingTitle(const QVariant& drive) const;
  // The texts of the ejection asked for from the page, from the model's
  // `ejectMessage` and `error` (passed in, so a binding follows them).
  Q_INVOKABLE MessageTexts ejectLines(bool askedHere, const QVariant& ejectMessage,
                                      const QVariant& error) const;
  // The drives page comes on screen or acts: the success text of an earlier
  // drive change ("Office is now a trusted drive.") is stale by then and
  // goes; a change in flight keeps its working text.
  Q_INVOKABLE void forgetDriveOutcome() const;

  // The add-drive sheet for its view state (QML reads it through
  // AddDriveDecision, and the two sheets below through AddSourceDecision and
  // PruneDecision).
  Q_INVOKABLE AddDriveSheetView addDriveSheet(const QVariant& replacing, const QVariant& selected,
                                              const QString& name, bool copy) const;
  Q_INVOKABLE QString nameAfterChoosing(const QString& name, const QVariant& drive) const;
  // Submits the sheet: addDrive with the choice, the trimmed name, the role
  // and the drive to copy from. False when there is no choice.
  Q_INVOKABLE bool submitAddDrive(const QVariant& replacing, const QVariant& selected,
                                  const QString& name, const QString& role, bool copy) const;

  Q_INVOKABLE QString removeSourceTitle(const QVariant& row) const;
  // The add-source sheet for its view state.
  Q_INVOKABLE AddSourceSheetView addSourceSheet(const QString& type, const QString& path,
                                                const QString& name, bool submitted) const;
  Q_INVOKABLE QString sourceNameAfterChoosing(const QString& name, const QString& path,
                                              bool typed) const;
  // addSource with the name trimmed of spaces and tabs, the path unchanged.
  Q_INVOKABLE void submitAddSource(const QString& type, const QString& path,
                                   const QString& name) const;

  // The prune sheet for its view state (`plan` the engine's answer as a map,
  // or undefined).
  Q_INVOKABLE PruneSheetView pruneSheet(int keep, const QVariant& plan, bool working, bool done,
                                        bool cutShort = false) const;

 signals:
  // The model's content changed (a user default among it; its clock moving
  // on alone is none).
  void changed();

 private:
  BackupModel* model_;
};
