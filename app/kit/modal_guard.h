// Whether a modal sheet or dialog is open in an item's window. Window
// shortcuts fire behind a modal popup of the same window, where they would
// replace the page under the sheet, so every shortcut asks this first.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

class ModalGuard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // True while a visible modal popup belongs to the window of `item`.
  Q_INVOKABLE bool open(QQuickItem* item) const;
};
