/*
 * Forwards the switch's state to LoginItem together with the model's resources folder and login
 * service, and converts the optional sentence for QML.
 */
#include "login_item_kit.h"

#include "backup_model.h"
#include "engine_model.h"
#include "login_item.h"

#include <QQmlEngine>

LoginItemKit::LoginItemKit(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {}

LoginItemKit* LoginItemKit::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new LoginItemKit(model);
}

QVariant LoginItemKit::sync(bool enabled) const {
  const std::optional<QString> sentence =
      LoginItem::sync(enabled, model_->resource(), model_->loginService());
  // An invalid QVariant is what QML reads as undefined.
  return sentence ? QVariant(*sentence) : QVariant();
}
