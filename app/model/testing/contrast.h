// The WCAG 2 contrast of two opaque colours, for the tests that check a
// picture or a palette pair is legible. Header-only: the model library itself
// never includes it.
#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>

namespace Contrast {

// Relative luminance of an opaque colour, 0 (black) to 1 (white).
inline double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two opaque colours, 1 to 21, whichever is lighter.
inline double ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace Contrast
