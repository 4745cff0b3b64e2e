#include "sections.h"

#include "screen.h"

QList<SectionEntry> Sections::all() const {
  QList<SectionEntry> rows;
  for (Screen s : Screens::allCases())
    rows.append({Screens::id(s), Screens::title(s), Screens::symbol(s), Screens::key(s)});
  return rows;
}

QString Sections::first() const { return Screens::id(Screens::allCases().front()); }

bool Sections::isSection(const QString& id) const { return Screens::fromRawValue(id).has_value(); }
