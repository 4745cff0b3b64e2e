/*
 * Serves the section table both to C++ through static lookups and to QML through all(), first()
 * and isSection(), which are built on those same lookups. Texts come from kRows, while order and
 * shortcut keys come from allCases(); a section must stand in both to be complete.
 */
#include "sections.h"

namespace {

struct Row {
  Section section;
  const char* id;
  const char* title;
  const char* symbol;
};

constexpr Row kRows[] = {
    {Section::overview, "overview", "Overview", "shield.lefthalf.filled"},
    {Section::points, "points", "Recovery Points", "clock.arrow.circlepath"},
    {Section::sources, "sources", "Sources", "folder"},
    {Section::drives, "drives", "Destination Drives", "externaldrive"},
    {Section::activity, "activity", "Activity", "list.bullet"},
    {Section::settings, "settings", "Settings", "gearshape"},
};

// A value without a row gets the overview's texts instead of a failure, so a forgotten row would
// show up as a second "overview".
const Row& row(Section section) {
  for (const Row& r : kRows)
    if (r.section == section) return r;
  return kRows[0];
}

}  // namespace

const std::array<Section, 6>& Sections::allCases() {
  static const std::array<Section, 6> all = {Section::overview, Section::points,
                                             Section::sources,  Section::drives,
                                             Section::activity, Section::settings};
  return all;
}

// The inverse of id(): "points" gives Section::points, while " points" gives nullopt because
// nothing is trimmed or case-folded.
std::optional<Section> Sections::fromRawValue(const QString& raw) {
  for (const Row& r : kRows)
    if (raw == QLatin1String(r.id)) return r.section;
  return std::nullopt;
}

QString Sections::id(Section section) {
  return QString::fromLatin1(row(section).id);
}
QString Sections::title(Section section) {
  return QString::fromLatin1(row(section).title);
}
QString Sections::symbol(Section section) {
  return QString::fromLatin1(row(section).symbol);
}

QString Sections::key(Section section) {
  const auto& all = allCases();
  // Position plus one, so settings at index 5 gets "6"; a value outside the array gets an empty
  // string.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == section) return QString::number(i + 1);
  return {};
}

QList<SectionEntry> Sections::all() const {
  QList<SectionEntry> rows;
  // The last field is true for settings alone. The points entry, for example, is "points",
  // "Recovery Points", "clock.arrow.circlepath", "2", false.
  for (Section s : allCases())
    rows.append({id(s), title(s), symbol(s), key(s), s == Section::settings});
  return rows;
}

QString Sections::first() const {
  return id(allCases().front());
}

// The parameter hides the static id() inside this body, so the check goes through fromRawValue().
bool Sections::isSection(const QString& id) const {
  return fromRawValue(id).has_value();
}
