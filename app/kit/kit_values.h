// Values the kit's Rules singleton hands its controls as typed gadgets, so
// that QML reads their fields by name and qmllint checks every read. Colours
// are named by palette member (P[name] in QML).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a key presses in a sheet (Rules.sheetKeyPress), as QML names it:
// SheetPress.DefaultButton … (capitalised, as QML needs enum values to be).
namespace SheetPresses {
Q_NAMESPACE
QML_NAMED_ELEMENT(SheetPress)
enum class SheetPress { None, DefaultButton, CancelButton };
Q_ENUM_NS(SheetPress)
}  // namespace SheetPresses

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

// One line of a message block: the error strip, or the info line.
struct MessageEntry {
  Q_GADGET
  QML_VALUE_TYPE(messageEntry)
  Q_PROPERTY(bool isError MEMBER isError)
  Q_PROPERTY(QString text MEMBER text)

 public:
  bool isError = false;
  QString text;
  bool operator==(const MessageEntry&) const = default;
};
