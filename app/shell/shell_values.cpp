/*
 * Turns a panel row's action into text through Qt's enum metadata.
 */
#include "shell_values.h"

#include <QMetaEnum>

QString PanelChoice::actionName() const {
  return QString::fromLatin1(QMetaEnum::fromType<UserAction>().valueToKey(int(action)));
}
