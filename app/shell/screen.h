// The six sections of the main window, in the order of the sidebar's rows
// and of the Command-1 to Command-6 shortcuts. Each is known by its raw
// value, the text that identifies it.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <optional>

enum class Screen { overview, points, sources, drives, activity, settings };

namespace Screens {

// Every section in order.
const std::array<Screen, 6>& allCases();

// The section of a raw value; exact and case-sensitive.
std::optional<Screen> fromRawValue(const QString& raw);

QString id(Screen screen);      // the raw value, "overview" …
QString title(Screen screen);   // "Overview", "Recovery Points" …
QString symbol(Screen screen);  // a name of the symbol table
// The shortcut key: the section's position in allCases() plus one, "1" to "6".
QString key(Screen screen);

}  // namespace Screens

// A section hashes as its raw value.
inline size_t qHash(Screen screen, size_t seed = 0) { return qHash(Screens::id(screen), seed); }
