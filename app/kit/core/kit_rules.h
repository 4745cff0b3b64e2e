// The small decisions the kit's controls draw by, kept out of QML so that
// they are tested as functions.
#pragma once

#include "pill_kind.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace KitRules {

// The filled share of a meter: fractions below 0 show an empty track; 1 or
// more, and a fraction that is not a number, a full bar.
double meterFill(double fraction);

// A button's opacity: 0.45 when disabled (whatever is pressed), 0.75 while
// pressed, otherwise 1.
double buttonOpacity(bool enabled, bool pressed);

// A section header shows its link button only with both a link and an action.
bool sectionHeaderShowsLink(const std::optional<QString>& link, bool hasAction);

// The message lines to show, the error strip first, each only with its text.
struct MessageLine {
  enum class Kind { error, info };
  Kind kind;
  QString text;
};
std::vector<MessageLine> messageLines(const std::optional<QString>& info,
                                      const std::optional<QString>& error);

}  // namespace KitRules

namespace KitRules {

// How each look of a button is drawn; the names are the palette's members.
struct ButtonLook {
  const char* foreground;
  const char* surface;  // empty: no surface
  bool outline;         // a 1-point line around the surface
  double sidePadding;
};
// "primary", "normal", "quiet" or "danger"; any other name looks normal.
ButtonLook buttonLook(const QString& kind);

// The pill look of a kind name ("ok", "off", "warn", "active", "bad"); any
// other name looks "off".
PillKind pillKindNamed(const QString& name);
QString pillKindName(PillKind kind);

// The palette member a sheet is drawn on: the window colour in the light
// appearance; in the dark one the raised card surface, because the window
// colour all but vanishes into the dimmed page behind the sheet.
const char* sheetSurface(bool dark);

// How many lines `text` takes at `width` in `font`, wrapped as a Text item
// with Text.Wrap wraps it: at word boundaries, inside a word only when it is
// longer than a line.
int wrappedLines(const QString& text, const QFont& font, double width);

// `text` as it fits in at most `lines` lines of `width` in `font`, wrapped at
// word boundaries (inside a word only when it is longer than a line): the
// whole text when it fits, otherwise "…" and the longest tail that fits, so
// the end of a path (the folder's own name) always shows. Never cuts inside
// a character. A width or line count of 0 or less gives the whole text.
QString elideHead(const QString& text, const QFont& font, double width, int lines);

// What a key does in a sheet: Return presses the default button, Escape the
// cancel button, each only while that button can be pressed (shown and
// enabled), and neither while the sheet's work runs (a restore or a
// removal), whatever its buttons say.
enum class SheetKey { returnKey, escapeKey };
enum class SheetPress { none, defaultButton, cancelButton };
SheetPress sheetKeyPress(SheetKey key, bool defaultPressable, bool cancelPressable, bool working);

}  // namespace KitRules
