#include "sections.h"

#include "screen.h"

QVariantList Sections::all() const {
  QVariantList rows;
  for (Screen s : Screens::allCases())
    rows.append(QVariantMap{{"id", Screens::id(s)}, {"title", Screens::title(s)},
                            {"symbol", Screens::symbol(s)}, {"key", Screens::key(s)}});
  return rows;
}

QString Sections::first() const { return Screens::id(Screens::allCases().front()); }

bool Sections::isSection(const QString& id) const { return Screens::fromRawValue(id).has_value(); }
