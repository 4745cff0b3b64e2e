// The one table from the symbol names the views use ("folder",
// "checkmark.circle.fill", …) to glyphs of the icon fonts installed from
// Debian packages: Material Icons (fonts-material-design-icons-iconfont)
// and Material Design Icons (fonts-materialdesignicons-webfont).
#pragma once

#include <QString>
#include <optional>
#include <vector>

struct SymbolGlyph {
  QString family;  // font family holding the glyph
  char32_t codepoint;
};

namespace Symbols {

// The glyph for a symbol name; none for a name outside the table.
std::optional<SymbolGlyph> glyph(const QString& name);

// Every name of the table.
std::vector<QString> names();

}  // namespace Symbols
