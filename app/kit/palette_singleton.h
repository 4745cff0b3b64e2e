// P: the palette as QML sees it. Each colour is the light or the dark value
// of its pair, by the appearance: inferred from the platform's palette
// (followed when it changes), or forced with HALVORN_APPEARANCE=light|dark
// or by setting `appearance`, as the screenshot tool does.
#pragma once

#include "palette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class Palette : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(P)
  QML_SINGLETON
  Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(QColor window READ window NOTIFY changed)
  Q_PROPERTY(QColor side READ side NOTIFY changed)
  Q_PROPERTY(QColor text READ text NOTIFY changed)
  Q_PROPERTY(QColor muted READ muted NOTIFY changed)
  Q_PROPERTY(QColor line READ line NOTIFY changed)
  Q_PROPERTY(QColor card READ card NOTIFY changed)
  Q_PROPERTY(QColor field READ field NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
  Q_PROPERTY(QColor safe READ safe NOTIFY changed)
  Q_PROPERTY(QColor onSafe READ onSafe NOTIFY changed)
  Q_PROPERTY(QColor warn READ warn NOTIFY changed)
  Q_PROPERTY(QColor onWarn READ onWarn NOTIFY changed)
  Q_PROPERTY(QColor ok READ ok NOTIFY changed)
  Q_PROPERTY(QColor bad READ bad NOTIFY changed)

 public:
  // The one palette of the process, owned by C++.
  static Palette* instance();
  static Palette* create(QQmlEngine*, QJSEngine*);

  // "auto" (follow the platform), "light" or "dark".
  QString appearance() const { return appearance_; }
  void setAppearance(const QString& appearance);
  bool dark() const { return dark_; }

  QColor window() const { return colour(PaletteRole::window); }
  QColor side() const { return colour(PaletteRole::side); }
  QColor text() const { return colour(PaletteRole::text); }
  QColor muted() const { return colour(PaletteRole::muted); }
  QColor line() const { return colour(PaletteRole::line); }
  QColor card() const { return colour(PaletteRole::card); }
  QColor field() const { return colour(PaletteRole::field); }
  QColor accent() const { return colour(PaletteRole::accent); }
  QColor onAccent() const { return colour(PaletteRole::onAccent); }
  QColor safe() const { return colour(PaletteRole::safe); }
  QColor onSafe() const { return colour(PaletteRole::onSafe); }
  QColor warn() const { return colour(PaletteRole::warn); }
  QColor onWarn() const { return colour(PaletteRole::onWarn); }
  QColor ok() const { return colour(PaletteRole::ok); }
  QColor bad() const { return colour(PaletteRole::bad); }

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Palette();
  QColor colour(PaletteRole role) const { return paletteColour(role, dark_); }
  void update();

  QString appearance_ = QStringLiteral("auto");
  bool dark_ = false;
};
