// Where one path lies relative to another, as texts: by whole components,
// nothing resolved or cleaned here (give both in the same form, links
// resolved where that matters).
#pragma once

#include <QString>
#include <optional>

namespace PathRules {

// Whether path is folder or lies below it; "/" holds every absolute path.
bool isOn(const QString& path, const QString& folder);

// Where path lies in folder: "" for folder itself, else the rest after
// folder and its "/"; none when it lies elsewhere.
std::optional<QString> below(const QString& path, const QString& folder);

}  // namespace PathRules
