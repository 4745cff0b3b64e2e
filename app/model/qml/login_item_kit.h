// LoginItem as the views call it: the switch that owns the user default
// "automaticBackups" calls LoginItem.sync(on) after the change and shows the
// sentence it returns (undefined when there is nothing to say). The login
// service is the desktop's (an autostart entry on freedesktop desktops) and
// the preset check uses the model's resources folder.
#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class LoginItemKit : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LoginItem)
  QML_SINGLETON
 public:
  explicit LoginItemKit(BackupModel* model, QObject* parent = nullptr);
  static LoginItemKit* create(QQmlEngine* qml, QJSEngine* js);

  Q_INVOKABLE QVariant sync(bool enabled) const;

 private:
  BackupModel* model_;
};
