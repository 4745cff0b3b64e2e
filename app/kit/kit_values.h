// Values the kit's Rules singleton hands its controls as typed gadgets, so
// that QML reads their fields by name and qmllint checks every read. Colours
// are named by palette member (P[name] in QML).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How a button of one kind is drawn.
struct ButtonStyle {
  Q_GADGET
  QML_VALUE_TYPE(buttonStyle)
  Q_PROPERTY(QString foreground MEMBER foreground)
  // Empty: no surface.
  Q_PROPERTY(QString surface MEMBER surface)
  // A 1-point line around the surface.
  Q_PROPERTY(bool outline MEMBER outline)
  Q_PROPERTY(double sidePadding MEMBER sidePadding)

 public:
  QString foreground, surface;
  bool outline = false;
  double sidePadding = 0;
  bool operator==(const ButtonStyle&) const = default;
};

// How a status pill of one kind is drawn: the dot and text in `foreground`
// on `background` at `opacity`.
struct PillStyle {
  Q_GADGET
  QML_VALUE_TYPE(pillStyle)
  Q_PROPERTY(QString foreground MEMBER foreground)
  Q_PROPERTY(QString background MEMBER background)
  Q_PROPERTY(double opacity MEMBER opacity)

 public:
  QString foreground, background;
  double opacity = 1;
  bool operator==(const PillStyle&) const = default;
};

// One line of a message block: `kind` "error" (the strip) or "info".
struct MessageEntry {
  Q_GADGET
  QML_VALUE_TYPE(messageEntry)
  Q_PROPERTY(QString kind MEMBER kind)
  Q_PROPERTY(QString text MEMBER text)

 public:
  QString kind, text;
  bool operator==(const MessageEntry&) const = default;
};
