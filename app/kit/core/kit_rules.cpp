/*
 * Holds the kit's drawing and key decisions as functions without stored state, so that equal
 * inputs give equal answers. Most are short choices in which the order of the tests sets the
 * priority. The text part is the exception: elideHead searches for a cut by laying out candidate
 * texts again and again through wrappedLines, so its cost grows with the length of the text.
 */
#include "kit_rules.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>

namespace KitRules {

double meterFill(double fraction) {
  // NaN compares false with everything, so without its own test it would pass both comparisons and
  // be returned as the fill.
  if (std::isnan(fraction) || fraction >= 1) return 1;
  return fraction < 0 ? 0 : fraction;
}

double buttonOpacity(bool enabled, bool pressed) {
  if (!enabled) return 0.45;
  return pressed ? 0.75 : 1.0;
}

bool sectionHeaderShowsLink(const std::optional<QString>& link, bool hasAction) {
  return link.has_value() && hasAction;
}

std::vector<MessageLine> messageLines(const std::optional<QString>& info,
                                      const std::optional<QString>& error) {
  std::vector<MessageLine> lines;
  if (error) lines.push_back({MessageLine::Kind::error, *error});
  if (info) lines.push_back({MessageLine::Kind::info, *info});
  return lines;
}

}  // namespace KitRules

namespace KitRules {

ButtonLook buttonLook(const QString& kind) {
  if (kind == QLatin1String("primary")) return {"onAccent", "accent", false, 14};
  if (kind == QLatin1String("quiet")) return {"accent", "", false, 6};
  if (kind == QLatin1String("danger")) return {"bad", "card", true, 14};
  return {"text", "card", true, 14};
}

namespace {
// One table serves both directions, which keeps pillKindNamed and pillKindName inverse to each
// other; a new kind needs an entry here or its name comes out as "off".
constexpr std::pair<PillKind, const char*> kPillNames[] = {{PillKind::ok, "ok"},
                                                           {PillKind::off, "off"},
                                                           {PillKind::warn, "warn"},
                                                           {PillKind::active, "active"},
                                                           {PillKind::bad, "bad"}};
}

PillKind pillKindNamed(const QString& name) {
  for (const auto& [kind, text] : kPillNames)
    if (name == QLatin1String(text)) return kind;
  return PillKind::off;
}

QString pillKindName(PillKind kind) {
  for (const auto& [k, text] : kPillNames)
    if (k == kind) return QString::fromLatin1(text);
  return QStringLiteral("off");
}

const char* sheetSurface(bool dark) {
  return dark ? "card" : "window";
}

int wrappedLines(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  // Each line gets its width before the next is created, because the next line starts where this
  // one ended. The loop ends when createLine finds no text left and returns an invalid line.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++count;
  }
  layout.endLayout();
  return count;
}

namespace {

bool fitsIn(const QString& text, const QFont& font, double width, int lines) {
  return wrappedLines(text, font, width) <= lines;
}

}  // namespace

QString elideHead(const QString& text, const QFont& font, double width, int lines) {
  // A width of 0 can come from an item not laid out yet; nothing could fit in it, so the text is
  // returned before any search.
  if (width <= 0 || lines <= 0 || fitsIn(text, font, width, lines)) return text;
  const QString ellipsis = QStringLiteral("\u2026");
  // The fewest leading characters to drop; a shorter tail never needs more
  // lines, so the first cut that fits is found by halving.
  qsizetype low = 1, high = text.size();
  while (low < high) {
    // `high` is a cut that fits, or the text's end, and every cut before `low` is too long. For 10
    // characters where cuts from 4 on fit, the middles tried are 5 (fits), 3 (too long) and 4
    // (fits), leaving `low` at 4.
    const qsizetype middle = low + (high - low) / 2;
    if (fitsIn(ellipsis + text.mid(middle), font, width, lines))
      high = middle;
    else
      low = middle + 1;
  }
  // Start the tail on a whole character (not inside a surrogate pair or
  // before a combining mark).
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  graphemes.setPosition(low);
  if (!graphemes.isAtBoundary()) {
    // The cut moves forward, since moving back would lengthen the tail beyond what was measured.
    // In a text of two-unit characters, a cut at 3 moves to 4. A negative result means no boundary
    // follows, and only the ellipsis remains.
    const qsizetype next = graphemes.toNextBoundary();
    low = next < 0 ? text.size() : next;
  }
  return ellipsis + text.mid(low);
}

SheetPress sheetKeyPress(SheetKey key, bool defaultPressable, bool cancelPressable, bool working) {
  // Tested before the key, so running work blocks both buttons whatever their flags say.
  if (working) return SheetPress::none;
  if (key == SheetKey::returnKey)
    return defaultPressable ? SheetPress::defaultButton : SheetPress::none;
  return cancelPressable ? SheetPress::cancelButton : SheetPress::none;
}

}  // namespace KitRules
