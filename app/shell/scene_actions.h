// What the views ask of the app's scene: open a window by its identifier
// (the main window is "dashboard") and quit. The scene installs the
// handlers; without them (screenshots, view tests) the calls do nothing.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class SceneActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;

  Q_INVOKABLE void openWindow(const QString& id) const;
  Q_INVOKABLE void quit() const;

  static void setOpenWindow(std::function<void(const QString&)> handler);
  static void setQuit(std::function<void()> handler);
};
