/*
 * Holds the one light-or-dark decision that the colour getters read. Startup, setAppearance() and
 * platform palette changes all lead to update(), which works the decision out again and emits
 * changed() when it flips.
 */
#include "palette_singleton.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

Palette* Palette::instance() {
  static Palette* palette = new Palette();
  return palette;
}

Palette* Palette::create(QQmlEngine*, QJSEngine*) {
  // Otherwise the QML engine would take ownership and delete the object that instance() keeps
  // returning.
  QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
  return instance();
}

Palette::Palette() {
  const QString forced = qEnvironmentVariable("HALVORN_APPEARANCE");
  if (forced == QLatin1String("light") || forced == QLatin1String("dark")) appearance_ = forced;
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  // Set before update(), so a forced dark start is not treated as a change.
  dark_ = appearance_ == QLatin1String("dark");
  update();
}

void Palette::setAppearance(const QString& appearance) {
  appearance_ = appearance == QLatin1String("light") || appearance == QLatin1String("dark")
                    ? appearance
                    : QStringLiteral("auto");
  update();
  // Needed even when update() has emitted: going from auto to dark on a dark platform changes
  // appearance but not dark_.
  emit changed();
}

bool Palette::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object sees events of other objects too, hence the check on
  // watched.
  if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
    update();
  return QObject::eventFilter(watched, event);
}

void Palette::update() {
  bool dark = appearance_ == QLatin1String("dark");
  if (appearance_ == QLatin1String("auto") &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QPalette platform = QGuiApplication::palette();
    dark = paletteLooksDark(platform.color(QPalette::Window), platform.color(QPalette::WindowText));
  }
  if (dark != dark_) {
    dark_ = dark;
    emit changed();
  }
}
