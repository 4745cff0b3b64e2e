// The app's mark, drawn from fixed geometry in code: the full-colour tile at
// any size, and the small monochrome image the tray shows while nothing runs
// and nothing needs attention. Neither follows the light or dark appearance.
#pragma once

#include <QImage>

class QPainter;

namespace VaultMark {

// Draws the full mark into the square (0, 0, side, side) of the painter:
// a dark tile with a 4/128 transparent margin, the dial ring with its ticks,
// the glowing arc on the right and the keyhole.
void drawFull(QPainter& painter, double side);

// Draws the 18 by 18 point monochrome mark in black into (0, 0, 18, 18).
void drawMenuBar(QPainter& painter);

// A new 18 by 18 point image of the monochrome mark at the device pixel
// ratio: black on transparent, so only its alpha matters (a mask, tinted by
// whoever shows it).
QImage menuBarImage(double devicePixelRatio);

}  // namespace VaultMark
