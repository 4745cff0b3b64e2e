// DriveState: the model's trusted drives as the drive cards show them (the
// overview's drive summary and the drives screen), as the QML singleton DriveState.
// It follows the one BackupModel's content changes and works each drive's
// pill and space line out through DriveRules.
#pragma once

#include "trusted_drive.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class DriveState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // The model's trusted drives with their pill and space line; announced
  // only when the list differs, so a view made from it is not built again
  // on every change.
  Q_PROPERTY(QList<TrustedDrive> trusted READ trusted NOTIFY trustedChanged)
  // The engine has answered the drive list: until then `trusted` is empty
  // for want of an answer, not for want of trusted drives.
  Q_PROPERTY(bool known READ known NOTIFY knownChanged)

 public:
  explicit DriveState(BackupModel* model, QObject* parent = nullptr);
  // The instance for a QML engine, watching the BackupModel singleton.
  static DriveState* create(QQmlEngine* qml, QJSEngine* js);

  QList<TrustedDrive> trusted() const { return trusted_; }
  bool known() const { return known_; }

  // A drive with its pill and its space line, as the model's state decides
  // them.
  TrustedDrive trustedDrive(const DriveRow& drive) const;

 signals:
  void trustedChanged();
  void knownChanged();

 private:
  QList<TrustedDrive> trustedValues() const;
  void modelChanged();

  BackupModel* model_;
  QList<TrustedDrive> trusted_;
  bool known_ = false;
};
