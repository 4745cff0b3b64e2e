// The kit's C++ helpers as QML singletons: Fonts (text and symbol fonts;
// not "Font", which would hide QtQuick's Font weights such as Font.Bold),
// Format (display texts) and Rules (the controls' decisions). QML only lays
// out and draws what these decide.
#pragma once

#include "kit_values.h"

#include <QFont>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class FontKit : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Fonts)
  QML_SINGLETON
 public:
  using QObject::QObject;
  // The rounded text font at `points` (as on a 72-dpi screen), with
  // `letterSpacing` points added between letters.
  Q_INVOKABLE QFont ui(double points, int weight = QFont::Normal, double letterSpacing = 0) const;
  // The icon font of a symbol name at `points`, and the text that draws it.
  Q_INVOKABLE QFont symbol(const QString& name, double points) const;
  Q_INVOKABLE QString glyph(const QString& name) const;
};

class FormatKit : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Format)
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QString bytes(double count) const;
  // `time`: seconds since 1970, or null/undefined for none.
  Q_INVOKABLE QString when(const QVariant& time) const;
  // A run status word's label and pill kind ("ok", "off", "warn", "active"
  // or "bad").
  Q_INVOKABLE QString runLabel(const QString& status) const;
  Q_INVOKABLE QString runKind(const QString& status) const;
};

class RulesKit : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Rules)
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE double meterFill(double fraction) const;
  Q_INVOKABLE double buttonOpacity(bool enabled, bool pressed) const;
  Q_INVOKABLE ButtonStyle buttonLook(const QString& kind) const;
  Q_INVOKABLE PillStyle pillLook(const QString& kind) const;
  Q_INVOKABLE bool sectionHeaderShowsLink(const QVariant& link, const QVariant& action) const;
  // The error first; null/undefined is no text.
  Q_INVOKABLE QList<MessageEntry> messageLines(const QVariant& info, const QVariant& error) const;
  // KitRules::elideHead: the tail of `text` that fits `lines` lines of `width`.
  Q_INVOKABLE QString elideHead(const QString& text, const QFont& font, double width,
                                int lines) const;
  // KitRules::sheetSurface: a palette member name.
  Q_INVOKABLE QString sheetSurface(bool dark) const;
  // A shortcut ("Ctrl+B") as the platform writes it in menus.
  Q_INVOKABLE QString shortcutText(const QVariant& sequence) const;
  // The Qt key `key` is one a sheet handles: Return, Enter or Escape.
  Q_INVOKABLE bool sheetKey(int key) const;
  // What that key presses in a sheet (KitRules::sheetKeyPress).
  Q_INVOKABLE SheetPresses::SheetPress sheetKeyPress(int key, bool defaultPressable,
                                                     bool cancelPressable, bool working) const;
};
