/*
 * Answers questions about a section from one constant table, searched by enum value for its texts
 * and by raw text for the way back. The order, and so the shortcut key, comes from the separate
 * array in allCases(), so a new section has to be entered in both.
 */
#include "screen.h"

namespace Screens {

namespace {

struct Row {
  Screen screen;
  const char* id;
  const char* title;
  const char* symbol;
};

constexpr Row kRows[] = {
    {Screen::overview, "overview", "Overview", "shield.lefthalf.filled"},
    {Screen::points, "points", "Recovery Points", "clock.arrow.circlepath"},
    {Screen::sources, "sources", "Sources", "folder"},
    {Screen::drives, "drives", "Destination Drives", "externaldrive"},
    {Screen::activity, "activity", "Activity", "list.bullet"},
    {Screen::settings, "settings", "Settings", "gearshape"},
};

// Falls back to the overview row for a value the table lacks, so the reference is valid for any
// input.
const Row& row(Screen screen) {
  for (const Row& r : kRows)
    if (r.screen == screen) return r;
  return kRows[0];
}

}  // namespace

const std::array<Screen, 6>& allCases() {
  static const std::array<Screen, 6> all = {Screen::overview, Screen::points, Screen::sources,
                                            Screen::drives, Screen::activity, Screen::settings};
  return all;
}

std::optional<Screen> fromRawValue(const QString& raw) {
  // Compares the whole string, so "Overview" or an empty text matches no row and gives nullopt.
  for (const Row& r : kRows)
    if (raw == QLatin1String(r.id)) return r.screen;
  return std::nullopt;
}

QString id(Screen screen) { return QString::fromLatin1(row(screen).id); }
QString title(Screen screen) { return QString::fromLatin1(row(screen).title); }
QString symbol(Screen screen) { return QString::fromLatin1(row(screen).symbol); }

QString key(Screen screen) {
  const auto& all = allCases();
  // The index counts from zero and the key from one: points sits at index 1 and gets "2". A value
  // not in the array gets an empty key.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == screen) return QString::number(i + 1);
  return {};
}

}  // namespace Screens
