// The app's fonts. Sizes are given in points as on a 72-dpi logical screen,
// where one point is one device-independent pixel; Qt turns point sizes into
// pixels by the screen's logical DPI (96 on X11 and offscreen, 72 on macOS),
// so every size is converted once by that ratio or text comes out a third
// too large on Linux.
#pragma once

#include <QFont>
#include <QString>

namespace Fonts {

// The rounded text face (Quicksand, from fonts-quicksand).
QString uiFamily();

// The point size to hand to QFont for `points` on this screen.
double pointSize(double points);

// The text font at `points` and `weight` (QFont::Weight values, 400 regular).
QFont ui(double points, int weight = QFont::Normal);

// An icon font of the symbol table at `points`.
QFont symbol(const QString& family, double points);

}  // namespace Fonts
