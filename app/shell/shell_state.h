// ShellState: the window's and the panel's decisions as QML sees them. It
// watches the one BackupModel (and its user defaults) and works every value
// out from them through the plain rules of scene_rules.h and view_rules.h;
// QML only lays out and draws what it exposes. Values are plain maps and
// lists of maps.
//
// ShellState passes on the model's content changes (`changed`), which the
// model announces only when what it publishes differs: an idle window
// re-evaluates and redraws nothing.
#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class ShellState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // {kind, title, detail, isAttention}
  Q_PROPERTY(QVariantMap overview READ overview NOTIFY changed)
  // {backUpNow, testRestore, ejectDrive, cancelSafely, quit}: enabled flags
  Q_PROPERTY(QVariantMap commandMenu READ commandMenu NOTIFY changed)
  // {background, foreground, outline, symbol, symbolColour}
  Q_PROPERTY(QVariantMap bannerLook READ bannerLook NOTIFY changed)
  // [{title, look, action, enabled}], action "cancel", "showActivity", "backUp", "test"
  Q_PROPERTY(QVariantList bannerButtons READ bannerButtons NOTIFY changed)
  Q_PROPERTY(QString idleText READ idleText NOTIFY changed)
  // The overview's hint while no drive is trusted, in the platform's words
  Q_PROPERTY(QString firstDriveHint READ firstDriveHint CONSTANT)
  // {symbol, colour, pillText, pillKind, rows: [{title, action, bold, enabled, divider}]}
  Q_PROPERTY(QVariantMap panel READ panel NOTIFY changed)
  Q_PROPERTY(QString activitySubtitle READ activitySubtitle NOTIFY changed)
  // [{number, time, stage, detail, live}], the newest 40 events at most
  Q_PROPERTY(QVariantList activityRows READ activityRows NOTIFY changed)

 public:
  explicit ShellState(BackupModel* model, QObject* parent = nullptr);
  // The instance for a QML engine, watching the engine's BackupModel singleton.
  static ShellState* create(QQmlEngine* qml, QJSEngine* js);

  QVariantMap overview() const;
  QVariantMap commandMenu() const;
  QVariantMap bannerLook() const;
  QVariantList bannerButtons() const;
  QString idleText() const;
  QString firstDriveHint() const;
  QVariantMap panel() const;
  QString activitySubtitle() const;
  QVariantList activityRows() const;

  // A progress item's look {symbol, symbolColour, nameColour, heavy, labelColour}.
  Q_INVOKABLE QVariantMap itemLook(const QString& state) const;
  Q_INVOKABLE QString progressAnnouncement(double fraction) const;
  Q_INVOKABLE QString progressCount(bool saving, int done, int count) const;

 signals:
  void changed();

 private:
  BackupModel* model_;
};
