/*
 * Pairs a pill kind with its palette roles and background opacity; warn alone gets an opaque
 * background and a foreground role that differs from it.
 */
#include "pill_kind.h"

PillLook pillLook(PillKind kind) {
  switch (kind) {
    case PillKind::ok:
      return {PaletteRole::ok, PaletteRole::ok, 0.15};
    case PillKind::off:
      return {PaletteRole::muted, PaletteRole::muted, 0.15};
    case PillKind::warn:
      return {PaletteRole::onWarn, PaletteRole::warn, 1.0};
    case PillKind::active:
      return {PaletteRole::accent, PaletteRole::accent, 0.15};
    case PillKind::bad:
      return {PaletteRole::bad, PaletteRole::bad, 0.15};
  }
  // Reached by a value outside the enumerators, which then looks like off.
  return {PaletteRole::muted, PaletteRole::muted, 0.15};
}
