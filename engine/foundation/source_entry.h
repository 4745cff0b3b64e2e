// SourceEntry: one entry of "sources" in the settings:
//   "name"     the source's name
//   "type"     "image", "folder" or "git"
//   "path"     its full path
//   "enabled"  missing counts as enabled, else by isTruthy (any value)
//   "repos"    a Git source's mirror names (a list of texts when valid)
// and, in a run only (never saved), "_slug": the source's folder name in the
// run's staging folder.
//
// decode() takes the texts ("name", "type", "path", "_slug") only when they
// are texts, and "enabled" and "repos" whatever they hold, for the rules
// that judge them (see BackupSources::validate); every other member, and a
// text member that holds no text, is kept as read in `other` (see
// RecordMembers). encode() gives back exactly the object decode() read, so saving a list keeps the
// bytes of every entry that did not change.
#pragma once

#include <optional>
#include <string>

#include "foundation/json.h"

struct SourceEntry {
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> type = std::nullopt;
  std::optional<std::string> path = std::nullopt;
  std::optional<JSON> enabled = std::nullopt;
  std::optional<JSON> repos = std::nullopt;
  std::optional<std::string> slug = std::nullopt;
  JSON::Object other = {};  // every member not above, as read

  // The entry of a "sources" list; a value that is no object decodes as the
  // empty entry.
  static SourceEntry decode(const JSON& entry);
  JSON encode() const;

  // The texts, empty when missing or no text.
  std::string nameText() const { return name.value_or(std::string()); }
  std::string typeText() const { return type.value_or(std::string()); }
  std::string pathText() const { return path.value_or(std::string()); }
  std::string slugText() const { return slug.value_or(std::string()); }
  // Missing "enabled" counts as enabled.
  bool isEnabled() const { return !enabled || enabled->isTruthy(); }

  template <class Self, class Visit>
  static void members(Self& entry, Visit&& visit) {
    visit("name", entry.name);
    visit("type", entry.type);
    visit("path", entry.path);
    visit("enabled", entry.enabled);
    visit("repos", entry.repos);
    visit("_slug", entry.slug);
  }
};
