/*
 * Adapts the kit's plain C++ functions to types QML can pass and read. Arguments arriving as
 * QVariant are first sorted into present and absent, the decision is left to Format, KitRules or
 * Symbols, and the result is turned into strings, gadgets or QML enums. The three classes here
 * hold no state of their own, so calls may come in any order.
 */
#include "kit_singletons.h"

#include "fonts.h"
#include "format.h"
#include "kit_rules.h"
#include "symbols.h"

#include <QJSValue>
#include <QKeySequence>

namespace {

// Absent values can arrive in two forms: as an invalid or null QVariant, or as a QJSValue holding
// null or undefined. Both must be caught, or toString() would turn absence into text.
std::optional<QString> optionalText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.canConvert<QJSValue>()) {
    const QJSValue js = value.value<QJSValue>();
    if (js.isNull() || js.isUndefined()) return std::nullopt;
  }
  return value.toString();
}

// Tests for presence, not truth: 0 and false count as present.
bool present(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return false;
  if (value.canConvert<QJSValue>()) {
    const QJSValue js = value.value<QJSValue>();
    return !js.isNull() && !js.isUndefined();
  }
  return true;
}

}  // namespace

QFont FontKit::ui(double points, int weight, double letterSpacing) const {
  QFont font = Fonts::ui(points, weight);
  // Spacing is touched only when asked for, so a font with the default 0 keeps what Fonts::ui gave
  // it.
  if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

QFont FontKit::symbol(const QString& name, double points) const {
  const auto glyph = Symbols::glyph(name);
  // An unknown name gives an empty family here and an empty string from glyph(), so there is no
  // character to draw.
  return Fonts::symbol(glyph ? glyph->family : QString(), points);
}

QString FontKit::glyph(const QString& name) const {
  const auto glyph = Symbols::glyph(name);
  if (!glyph) return {};
  const char32_t c = glyph->codepoint;
  // Built from UCS-4, so a codepoint above U+FFFF would become a correct surrogate pair.
  return QString::fromUcs4(&c, 1);
}

QString FormatKit::bytes(double count) const {
  // QML numbers are doubles; the cast drops a fraction, so 1536.9 counts as 1536. The value must
  // fit in qint64.
  return Format::bytes(static_cast<qint64>(count));
}

QString FormatKit::when(const QVariant& time) const {
  if (!present(time)) return Format::when(std::nullopt);
  return Format::when(time.toDouble());
}

QString FormatKit::runLabel(const QString& status) const {
  // The original word goes along with the parsed state, so the label can draw on both.
  return Format::runLabel(RunStatus::stateOf(status), status);
}

QString FormatKit::runKind(const QString& status) const {
  return KitRules::pillKindName(Format::runKind(RunStatus::stateOf(status)));
}

double RulesKit::meterFill(double fraction) const {
  return KitRules::meterFill(fraction);
}

double RulesKit::buttonOpacity(bool enabled, bool pressed) const {
  return KitRules::buttonOpacity(enabled, pressed);
}

ButtonStyle RulesKit::buttonLook(const QString& kind) const {
  const KitRules::ButtonLook look = KitRules::buttonLook(kind);
  return {QString::fromLatin1(look.foreground), QString::fromLatin1(look.surface), look.outline,
          look.sidePadding};
}

PillStyle RulesKit::pillLook(const QString& kind) const {
  // The leading :: is needed: inside this class, plain pillLook names the member function, which
  // hides the free one.
  const PillLook look = ::pillLook(KitRules::pillKindNamed(kind));
  const auto name = [](PaletteRole role) {
    // The role's numeric value is the index, so paletteEntries() must stay in the order of the
    // PaletteRole enumerators.
    return QString::fromLatin1(paletteEntries()[static_cast<std::size_t>(role)].name);
  };
  return {name(look.foreground), name(look.background), look.backgroundOpacity};
}

bool RulesKit::sectionHeaderShowsLink(const QVariant& link, const QVariant& action) const {
  // The link is passed on as text, while for the action only its presence counts.
  return KitRules::sectionHeaderShowsLink(optionalText(link), present(action));
}

QList<MessageEntry> RulesKit::messageLines(const QVariant& info, const QVariant& error) const {
  QList<MessageEntry> out;
  for (const auto& line : KitRules::messageLines(optionalText(info), optionalText(error)))
    out.append({line.kind == KitRules::MessageLine::Kind::error, line.text});
  return out;
}

QString RulesKit::elideHead(const QString& text, const QFont& font, double width, int lines) const {
  return KitRules::elideHead(text, font, width, lines);
}

bool RulesKit::sheetKey(int key) const {
  // Qt reports the main Return key and the keypad's Enter as different keys, so both are listed.
  return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

SheetPresses::SheetPress RulesKit::sheetKeyPress(int key, bool defaultPressable,
                                                 bool cancelPressable, bool working) const {
  using SheetPresses::SheetPress;
  // Needed before the mapping below, which takes everything other than Escape for Return: without
  // it, a letter key could press the default button.
  if (!sheetKey(key)) return SheetPress::None;
  const auto k =
      key == Qt::Key_Escape ? KitRules::SheetKey::escapeKey : KitRules::SheetKey::returnKey;
  switch (KitRules::sheetKeyPress(k, defaultPressable, cancelPressable, working)) {
    case KitRules::SheetPress::defaultButton:
      return SheetPress::DefaultButton;
    case KitRules::SheetPress::cancelButton:
      return SheetPress::CancelButton;
    case KitRules::SheetPress::none:
      break;
  }
  return SheetPress::None;
}

QString RulesKit::shortcutText(const QVariant& sequence) const {
  // A value that does not convert to a key sequence is parsed from its text.
  const QKeySequence keys = sequence.canConvert<QKeySequence>() ? sequence.value<QKeySequence>()
                                                                : QKeySequence(sequence.toString());
  return keys.toString(QKeySequence::NativeText);
}

QString RulesKit::sheetSurface(bool dark) const {
  return QString::fromLatin1(KitRules::sheetSurface(dark));
}
