#include "login_item_kit.h"

#include "backup_model.h"
#include "engine_model.h"
#include "login_item.h"
#include "platform/xdg_autostart_login_service.h"

#include <QCoreApplication>
#include <QQmlEngine>

LoginItemKit::LoginItemKit(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {}

LoginItemKit* LoginItemKit::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new LoginItemKit(model);
}

QVariant LoginItemKit::sync(bool enabled) const {
  // The app comes back at login on the state folder it runs on now.
  XdgAutostartLoginService service(XdgAutostartLoginService::systemConfigFolder(),
                                   QCoreApplication::applicationFilePath(),
                                   model_->stateArguments());
  const std::optional<QString> sentence = LoginItem::sync(enabled, model_->resource(), service);
  return sentence ? QVariant(*sentence) : QVariant();
}
