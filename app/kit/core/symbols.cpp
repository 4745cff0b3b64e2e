/*
 * Resolves symbol names to a font family and a codepoint through one constant map. The map is
 * built on the first lookup or listing and then shared by both public functions, so what names()
 * lists is what glyph() can find. A codepoint means something only together with its family, since
 * two icon fonts are in use, and callers must carry both to the drawing code.
 */
#include "symbols.h"

#include <map>

namespace Symbols {

namespace {

// These must match the family names the installed fonts report: symbols_test compares them with
// the face that actually loads, and a mismatch there means a substitute face was chosen.
const QString kMaterial = QStringLiteral("Material Icons");
const QString kCommunity = QStringLiteral("Material Design Icons");

const std::map<QString, SymbolGlyph>& table() {
  // Built once, on the first call. The keys must be unique, because a std::map built from a list
  // keeps the first entry of a repeated key and drops later ones without an error. The codepoints
  // lie in Unicode's private use area, so another font would draw something unrelated or nothing
  // for them.
  static const std::map<QString, SymbolGlyph> t = {
      {QStringLiteral("arrow.triangle.2.circlepath"), {kMaterial, 0xE627}},  // sync
      {QStringLiteral("arrow.triangle.branch"), {kCommunity, 0xF62C}},       // source-branch
      {QStringLiteral("checkmark"), {kMaterial, 0xE5CA}},                    // check
      {QStringLiteral("checkmark.circle.fill"), {kMaterial, 0xE86C}},        // check_circle
      {QStringLiteral("checkmark.shield"), {kMaterial, 0xF013}},             // gpp_good
      {QStringLiteral("chevron.down"), {kMaterial, 0xE5CF}},                 // expand_more
      {QStringLiteral("chevron.left"), {kMaterial, 0xE5CB}},                 // chevron_left
      {QStringLiteral("chevron.right"), {kMaterial, 0xE5CC}},                // chevron_right
      {QStringLiteral("circle"), {kMaterial, 0xE836}},                    // radio_button_unchecked
      {QStringLiteral("circle.dotted"), {kMaterial, 0xE79B}},             // incomplete_circle
      {QStringLiteral("clock.arrow.circlepath"), {kMaterial, 0xE889}},    // history
      {QStringLiteral("doc"), {kMaterial, 0xE873}},                       // description
      {QStringLiteral("exclamationmark.shield"), {kMaterial, 0xF014}},    // gpp_maybe
      {QStringLiteral("exclamationmark.triangle"), {kMaterial, 0xF083}},  // warning_amber
      {QStringLiteral("exclamationmark.triangle.fill"), {kMaterial, 0xE002}},  // warning
      {QStringLiteral("externaldrive"), {kCommunity, 0xF2CA}},                 // harddisk
      {QStringLiteral("externaldrive.badge.minus"), {kMaterial, 0xE15D}},  // remove_circle_outline
      {QStringLiteral("externaldrive.badge.questionmark"), {kMaterial, 0xE8FD}},  // help_outline
      {QStringLiteral("folder"), {kMaterial, 0xE2C7}},                            // folder
      {QStringLiteral("gearshape"), {kMaterial, 0xE8B8}},                         // settings
      {QStringLiteral("largecircle.fill.circle"), {kMaterial, 0xE837}},  // radio_button_checked
      {QStringLiteral("list.bullet"), {kMaterial, 0xE241}},              // format_list_bulleted
      {QStringLiteral("lock"), {kMaterial, 0xE897}},                     // lock
      {QStringLiteral("lock.doc"), {kCommunity, 0xF221}},                // file-lock
      {QStringLiteral("minus"), {kMaterial, 0xE15B}},                    // remove
      {QStringLiteral("plus"), {kMaterial, 0xE145}},                     // add
      {QStringLiteral("shield"), {kCommunity, 0xF499}},                  // shield-outline
      {QStringLiteral("shield.lefthalf.filled"), {kMaterial, 0xE32A}},   // security
  };
  return t;
}

}  // namespace

std::optional<SymbolGlyph> glyph(const QString& name) {
  // The match is exact and case-sensitive: "folder" is found, "Folder" is not.
  const auto it = table().find(name);
  if (it == table().end()) return std::nullopt;
  return it->second;
}

std::vector<QString> names() {
  std::vector<QString> out;
  // Follows the map's sorted key order, not the order in which the entries are written above.
  for (const auto& [name, glyph] : table()) out.push_back(name);
  return out;
}

}  // namespace Symbols
