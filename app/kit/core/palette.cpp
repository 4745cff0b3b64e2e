/*
 * Holds the colour table and looks colours up in it by role, and tells a dark platform palette
 * from a light one.
 */
#include "palette.h"

// Built on the first call and kept until the program ends, so the reference stays valid. Rows must
// follow the order of PaletteRole, because paletteColour uses the role as an index.
const std::array<PaletteEntry, 15>& paletteEntries() {
  static const std::array<PaletteEntry, 15> entries = {{
      {PaletteRole::window, "window", 0xFBFAF7, 0x1D211E},
      {PaletteRole::side, "side", 0xF1EFE8, 0x232824},
      {PaletteRole::text, "text", 0x26302A, 0xEBEEE9},
      {PaletteRole::muted, "muted", 0x606861, 0xA1A8A0},
      {PaletteRole::line, "line", 0xE5E2D8, 0x323832},
      {PaletteRole::card, "card", 0xFFFFFF, 0x262B27},
      {PaletteRole::field, "field", 0xF6F5F0, 0x1D211E},
      {PaletteRole::accent, "accent", 0x397059, 0x6FB592},
      {PaletteRole::onAccent, "onAccent", 0xFFFFFF, 0x0F1A14},
      {PaletteRole::safe, "safe", 0xE4F0E8, 0x203329},
      {PaletteRole::onSafe, "onSafe", 0x245C44, 0xB7E6CD},
      {PaletteRole::warn, "warn", 0xFBEFD9, 0x3A2F1A},
      {PaletteRole::onWarn, "onWarn", 0x8A5A00, 0xF0C77A},
      {PaletteRole::ok, "ok", 0x27724C, 0x6FCF9A},
      {PaletteRole::bad, "bad", 0xAC422D, 0xF08A72},
  }};
  return entries;
}

QColor paletteColour(PaletteRole role, bool dark) {
  const PaletteEntry& e = paletteEntries()[static_cast<std::size_t>(role)];
  // Sets the alpha byte to full: light accent 0x397059 becomes 0xFF397059.
  return QColor::fromRgb(0xFF000000u | (dark ? e.dark : e.light));
}

bool paletteLooksDark(const QColor& window, const QColor& windowText) {
  // Equal lightness counts as light.
  return window.lightnessF() < windowText.lightnessF();
}
