// ShellState: the window's and the panel's decisions as QML sees them. It
// watches the one BackupModel (and its user defaults) and works every value
// out from them through the plain rules of scene_rules.h and view_rules.h;
// QML only lays out and draws what it exposes. Values are the gadgets of
// shell_values.h and lists of them.
//
// ShellState passes on the model's content changes (`changed`), which the
// model announces only when what it publishes differs: an idle window
// re-evaluates and redraws nothing.
#pragma once

#include "shell_values.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class ShellState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(StatusHeadline overview READ overview NOTIFY changed)
  Q_PROPERTY(MenuEnabling commandMenu READ commandMenu NOTIFY changed)
  Q_PROPERTY(BannerStyle bannerLook READ bannerLook NOTIFY changed)
  // The banner's buttons, left to right
  Q_PROPERTY(QList<BannerChoice> bannerButtons READ bannerButtons NOTIFY changed)
  // Why the banner's buttons are disabled, when the user can mend it; empty
  Q_PROPERTY(QString bannerNote READ bannerNote NOTIFY changed)
  Q_PROPERTY(QString idleText READ idleText NOTIFY changed)
  // The overview's hint while no drive is trusted, in the platform's words
  Q_PROPERTY(QString firstDriveHint READ firstDriveHint CONSTANT)
  Q_PROPERTY(PanelContent panel READ panel NOTIFY changed)
  Q_PROPERTY(QString activitySubtitle READ activitySubtitle NOTIFY changed)
  // The newest 40 events at most
  Q_PROPERTY(QList<ActivityLine> activityRows READ activityRows NOTIFY changed)

 public:
  explicit ShellState(BackupModel* model, QObject* parent = nullptr);
  // The instance for a QML engine, watching the engine's BackupModel singleton.
  static ShellState* create(QQmlEngine* qml, QJSEngine* js);

  StatusHeadline overview() const;
  MenuEnabling commandMenu() const;
  BannerStyle bannerLook() const;
  QList<BannerChoice> bannerButtons() const;
  QString bannerNote() const;
  QString idleText() const;
  QString firstDriveHint() const;
  PanelContent panel() const;
  QString activitySubtitle() const;
  QList<ActivityLine> activityRows() const;

  // A progress item's look by its state.
  Q_INVOKABLE ItemStyle itemLook(RunProgressItem::State state) const;
  Q_INVOKABLE QString progressAnnouncement(double fraction) const;
  Q_INVOKABLE QString progressCount(bool saving, int done, int count) const;
  Q_INVOKABLE QString progressTitle(bool test) const;
  // Carries out a user's action, for the banner, the panel, the status
  // icon's menu and the command menu alike: BackUp, Test, Cancel, Eject (the
  // drive `uuid`, or empty for the drive), Open (the main window) or Quit.
  // ShowActivity is the window's own: it does nothing here.
  Q_INVOKABLE void act(UserActions::UserAction action, const QString& uuid = QString()) const;

 signals:
  void changed();

 private:
  BackupModel* model_;
};
