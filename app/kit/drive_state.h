// DriveState: a trusted drive's card as QML sees it (the overview's drive
// summary and the drives screen), as the singleton Drives. It watches the one
// BackupModel and works the values out through DriveRules.
//
// The model announces a change at least once a second. Drives passes it on
// (`changed`, `revision`) only when the pill or the space line of one of the
// model's drives differs (a time text such as "today at 10:15" among them),
// and announces `trusted` only when the list of trusted drives differs.
#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class DriveState : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Drives)
  QML_SINGLETON

  // The model's trusted drives (DriveRow values); announced only when the
  // list differs, so a view made from it is not built again on every change.
  Q_PROPERTY(QVariantList trusted READ trusted NOTIFY trustedChanged)
  // Counts the changes passed on: a binding that reads it is evaluated again
  // whenever pill or space may answer differently.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit DriveState(BackupModel* model, QObject* parent = nullptr);
  // The instance for a QML engine, watching the BackupModel singleton.
  static DriveState* create(QQmlEngine* qml, QJSEngine* js);

  QVariantList trusted() const { return trusted_; }
  int revision() const { return revision_; }

  // A trusted drive's pill {text, kind} and its space line
  // {used (or undefined), sizes, backedUp, status}; `drive` is a DriveRow.
  Q_INVOKABLE QVariantMap pill(const QVariant& drive) const;
  Q_INVOKABLE QVariantMap space(const QVariant& drive) const;

 signals:
  void changed();
  void trustedChanged();

 private:
  // pill and space of each of the model's drives.
  QVariantList shown() const;
  void modelChanged();

  BackupModel* model_;
  int revision_ = 0;
  QVariantList shown_;
  QVariantList trusted_;
};
