// The app's colours: fifteen light/dark pairs of 24-bit sRGB values. Every
// surface, text and control colour of the views comes from here; the mark's
// fixed colours, the toggle's white knob and the black shadows are the only
// others. Every colour text is drawn in reaches a contrast of 4.5:1 on each
// surface it is drawn on, pills' tinted capsules included (palette_test).
#pragma once

#include <QColor>
#include <QString>
#include <array>

enum class PaletteRole {
  window,
  side,
  text,
  muted,
  line,
  card,
  field,
  accent,
  onAccent,
  safe,
  onSafe,
  warn,
  onWarn,
  ok,
  bad,
};

struct PaletteEntry {
  PaletteRole role;
  const char* name;  // the member name the views use ("window", "onAccent", …)
  QRgb light;        // 0xRRGGBB
  QRgb dark;
};

// The pairs in declaration order.
const std::array<PaletteEntry, 15>& paletteEntries();

// The opaque colour of a role for the light or the dark appearance.
QColor paletteColour(PaletteRole role, bool dark);

// Whether a platform palette reads as dark: its window colour is darker than
// its window text. Qt 6.4 has no colour-scheme query, so the appearance is
// inferred from the palette the platform hands the application.
bool paletteLooksDark(const QColor& window, const QColor& windowText);
