// The colour kinds of a status pill, and what each is drawn with.
#pragma once

#include "palette.h"

enum class PillKind { ok, off, warn, active, bad };

struct PillLook {
  PaletteRole foreground;
  PaletteRole background;
  double backgroundOpacity;  // of the background colour
};

PillLook pillLook(PillKind kind);
