/*
 * Reads, judges and changes the list of backup sources in the settings. sourcesOf turns a
 * configuration into entries, validate applies the rules that need no disk, and checkPath and the
 * three ...Problem functions look at the file system. The change actions take the settings lock,
 * load the list, alter their own copy, check it and hand it to save, which validates again and
 * writes. Until that write nothing on disk has changed, so a throw at an earlier step leaves the
 * settings alone. Folder comparisons use device and inode numbers rather than path texts.
 */
#include "foundation/sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/paths.h"
#include "foundation/platform/platform.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace BackupSources {

namespace {

// stat or lstat of a path; a path holding U+0000 names nothing.
bool statOf(const std::string& path, struct stat& st, bool followLinks) {
  // c_str() would end at the U+0000, so "image.dmg", U+0000, "x" would be judged as the existing
  // file "image.dmg".
  if (path.find('\0') != std::string::npos) return false;
  return (followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0;
}

// Follows links, so a dangling link counts as not existing; checkPath therefore asks isLinkAt
// first.
bool existsAt(const std::string& path) {
  struct stat st;
  return statOf(path, st, true);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return statOf(path, st, true) && S_ISDIR(st.st_mode);
}

// Needs lstat: stat would describe the link's target and never report a link.
bool isLinkAt(const std::string& path) {
  struct stat st;
  return statOf(path, st, false) && S_ISLNK(st.st_mode);
}

// The names in a folder, one level, hidden ones included; throws OSError.
std::vector<std::string> folderNames(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw OSError(EINVAL, path);
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throwErrno(path);
  DIR* folder = fdopendir(fd.get());
  if (!folder) throwErrno(path);
  // From here the DIR owns the descriptor and closedir closes it; without the release it would be
  // closed twice.
  fd.release();
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared before each call, because the work in the loop body may set it too.
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  // Saved before closedir, which may change errno.
  const int failure = errno;
  closedir(folder);
  if (failure != 0) throwErrno(failure, path);
  return names;
}

bool typeIs(const SourceEntry& entry, std::string_view type) {
  return entry.type && Text::equal(*entry.type, type);
}

bool anyEnabled(const std::vector<SourceEntry>& list) {
  return std::any_of(list.begin(), list.end(),
                     [](const SourceEntry& entry) { return entry.isEnabled(); });
}

// The caller passes lowerName already lower-cased; only the entry's side is lowered here. An entry
// without a name text compares as "".
bool sameName(const SourceEntry& entry, const std::string& lowerName) {
  return Text::equal(Text::lower(entry.nameText()), lowerName);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (const auto& part : parts) {
    // The separator depends on the text so far, not on the position, so empty leading parts add
    // none: "", "a", "b" with ", " gives "a, b".
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

std::string settingsPath(const std::string& state) {
  return state + "/" + Settings::fileName;
}

// Gives refusals a word for a name that was not passed, as in "No source is named None".
std::string nameOrNone(const std::optional<std::string>& name) {
  return name ? *name : "None";
}

// A saved source keeps its name only when it is a short name without "/" that
// does not start with ".".
bool isGoodName(const SourceEntry& entry) {
  const std::optional<std::string>& name = entry.name;
  // Only the test for emptiness trims. The length and the leading "." are judged on the stored
  // text, so 59 letters with a space at each end count as 61 and are refused, while " .x" passes.
  return name && !Text::trimWhitespaceAndNewlines(*name).empty() &&
         Text::scalarCount(*name) <= 60 && name->find('/') == std::string::npos &&
         !name->starts_with(".");
}

bool isGoodRepoName(const JSON& repo) {
  const std::string* name = repo.string();
  return name && name->find('/') == std::string::npos && !name->starts_with(".") &&
         name->ends_with(".git");
}

}  // namespace

bool isType(std::string_view text) {
  return std::any_of(types.begin(), types.end(),
                     [&](std::string_view type) { return Text::equal(text, type); });
}

std::vector<SourceEntry> sourcesOf(const JSON& configuration) {
  std::vector<SourceEntry> list;
  // The key's presence decides, not its value: "sources" holding null or an object gives an empty
  // list, and the legacy keys are not consulted.
  if (const JSON* sources = configuration.get("sources")) {
    if (const JSON::Array* items = sources->arrayValue())
      for (const JSON& item : *items) list.push_back(SourceEntry::decode(item));
    return list;
  }
  static const struct {
    const char* key;
    const char* name;
    const char* type;
  } legacy[] = {
      {"vault", "Vault", "image"}, {"documents", "Documents", "folder"}, {"github", "Git", "git"}};
  // The order of this table, not that of the configuration, is the order of the resulting sources.
  // The path is passed on whatever its type: "documents": 5 becomes an entry without a path text,
  // which validate then refuses.
  for (const auto& [key, name, type] : legacy) {
    const JSON* path = configuration.get(key);
    if (path && path->isTruthy())
      list.push_back(SourceEntry::decode(
          JSON::object({{"name", name}, {"type", type}, {"path", *path}, {"enabled", true}})));
  }
  return list;
}

// Entries are judged one after the other and the first broken rule throws. Within an entry the
// name comes first, because the later messages begin with it and entry.name is dereferenced.
// Disabled entries are judged like the others, and an empty list passes.
void validate(const std::vector<SourceEntry>& list) {
  std::vector<std::string> earlierNames;
  for (const SourceEntry& entry : list) {
    if (!isGoodName(entry)) throw EngineError("Each source needs a short name without \"/\"");
    const std::string name = *entry.name;
    // Compared lower-cased, while the message shows the later entry's own spelling: "Photos"
    // followed by "PHOTOS" reports "Two sources are named PHOTOS".
    const std::string lowerName = Text::lower(name);
    for (const auto& earlier : earlierNames)
      if (Text::equal(earlier, lowerName)) throw EngineError("Two sources are named " + name);
    earlierNames.push_back(lowerName);

    const std::optional<std::string>& type = entry.type;
    if (!type || !isType(*type)) throw EngineError(name + ": unknown source type");
    const std::optional<std::string>& path = entry.path;
    if (!path || !path->starts_with("/"))
      throw EngineError(name + ": the source path must be a full path");

    const std::optional<JSON>& repos = entry.repos;
    // "repos": null counts as no list and passes for each type. An empty list is refused even for
    // a Git source, so a caller without mirror names must leave the member out, as add does.
    if (repos && !repos->isNull()) {
      const JSON::Array* names = repos->arrayValue();
      if (!Text::equal(*type, "git") || !names || names->empty())
        throw EngineError(name + ": a repository list is only for Git sources");
      if (!std::all_of(names->begin(), names->end(), isGoodRepoName))
        throw EngineError(name + ": repository names end in .git and contain no \"/\"");
    }
  }
}

// The checks run from general to type-specific and stop at the first hit. It throws nothing for a
// folder that cannot be listed, so list can show such a source as a row with a problem.
std::vector<std::string> checkPath(const SourceEntry& entry) {
  // Normalized before the link test, because lstat follows a link when the path ends in "/". A
  // link in a part that ".." removes no longer counts: "link/.." is judged as the folder that
  // holds the link.
  const std::string path = normalizedPath(entry.pathText());
  if (isLinkAt(path)) return {"is a link"};
  // Decided by the text alone and before the existence test, so a path on a drive that is not
  // mounted gets this answer rather than "not found".
  if (path.starts_with("/Volumes/")) return {"is on an external drive (not supported yet)"};
  if (!existsAt(path)) return {"not found"};
  // Without a type only the existence can be judged. A type that is none of the three ends the
  // same way at the last return; refusing it is validate's part.
  if (!entry.type) return {};
  if (typeIs(entry, "image")) {
    if (isFolder(path) || !isRegularFile(path)) return {"is not a file"};
    return {};
  }
  if (typeIs(entry, "folder")) {
    if (!isFolder(path)) return {"is not a folder"};
    return {};
  }
  if (typeIs(entry, "git")) {
    if (!isFolder(path)) return {"is not a folder"};
    std::vector<std::string> mirrors;
    try {
      mirrors = gitRepos(entry);
    } catch (...) {
      // gitRepos throws when the folder cannot be listed or a mirror's name is not UTF-8; both
      // become this one text.
      return {"cannot be read"};
    }
    if (mirrors.empty()) return {"has no Git mirrors (*.git)"};
    std::vector<std::string> missing;
    // Names from a stored "repos" list have not been looked up yet, so each is tested here.
    // isFolder follows links: a listed mirror that is a link to a folder is accepted, although the
    // search in gitRepos passes links over.
    for (const auto& mirror : mirrors)
      if (!isFolder(path + "/" + mirror)) missing.push_back(mirror);
    if (!missing.empty()) return {"missing " + join(missing, ", ")};
  }
  return {};
}

std::vector<std::string> gitRepos(const SourceEntry& entry) {
  std::vector<std::string> names;
  const std::optional<JSON>& repos = entry.repos;
  // A stored list is returned without reading the folder, so it works even when the folder does
  // not exist. A missing, empty or non-list value falls through to the search.
  if (repos && repos->arrayValue() && !repos->arrayValue()->empty()) {
    for (const JSON& repo : *repos->arrayValue())
      if (const std::string* name = repo.string()) names.push_back(*name);
    return names;
  }
  // A missing path gives "", which open refuses, so the caller gets an OSError instead of an empty
  // list.
  const std::string folder = entry.pathText();
  for (auto& name : folderNames(folder)) {
    if (!name.ends_with(".git")) continue;
    const std::string mirror = folder + "/" + name;
    if (!isFolder(mirror) || isLinkAt(mirror)) continue;
    // A name that is not UTF-8 cannot be named in a manifest: refuse the
    // folder rather than leave the mirror out.
    if (!Text::isValidUtf8(name)) throw OSError(EILSEQ, mirror);
    names.push_back(std::move(name));
  }
  // readdir promises no order; sorting makes the result the same on each call.
  Text::sort(names);
  return names;
}

std::vector<SourceEntry> enabledSources(const JSON& configuration) {
  std::vector<SourceEntry> list = sourcesOf(configuration);
  // Runs before the disabled entries are dropped, so a broken rule in a disabled entry also stops
  // the caller.
  validate(list);
  std::erase_if(list, [](const SourceEntry& entry) { return !entry.isEnabled(); });
  if (list.empty()) throw EngineError("No source is enabled; there is nothing to back up");
  return list;
}

std::string slug(int index, const std::string& name) {
  std::string kept;
  // Works on whole graphemes, so "e" with a combining accent stays together and an emoji with its
  // modifier becomes one "_" instead of several.
  for (const std::string& character : Text::graphemes(name)) {
    const bool keep = character == " " || character == "-" || character == "_" ||
                      Text::startsWithLetterOrNumber(character);
    kept += keep ? character : "_";
  }
  // Trimmed after the replacement, so only spaces that were kept can fall away: " -x_ " gives
  // "-x_", and "   " gives "", which becomes "source".
  std::string trimmed = Text::trimWhitespaceAndNewlines(kept);
  if (trimmed.empty()) trimmed = "source";
  char number[32];
  // Two digits are a minimum, not a limit: 3 gives "03 " and 100 gives "100 ". Different names may
  // reduce to the same text, as "a.b" and "a!b" both give "a_b", so it is the index that keeps the
  // folder names apart.
  std::snprintf(number, sizeof number, "%02d ", index);
  return number + trimmed;
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return statOf(path, st, true) && S_ISREG(st.st_mode);
}

namespace {

// The folder of a folder source, when it is one that exists.
std::optional<struct stat> sourceFolder(const SourceEntry& entry) {
  // Image and Git sources end here with no value, so stateFolderProblem and driveProblem pass them
  // over.
  if (!typeIs(entry, "folder")) return std::nullopt;
  struct stat source;
  if (!statOf(entry.pathText(), source, true) || !S_ISDIR(source.st_mode)) return std::nullopt;
  return source;
}

// Whether the folder source is the folder resolved (links resolved) or one
// of the folders above it.
bool isAtOrAbove(const struct stat& source, std::string resolved) {
  // Climbs one parent at a time: "/a/b" is compared, then "/a", then "/". The root is compared
  // before the loop ends, so a source "/" matches each full path whose root can be read. A step
  // that stat cannot read is no match, and the climb goes on.
  for (std::string above = std::move(resolved);;) {
    struct stat st;
    if (statOf(above, st, true) && st.st_dev == source.st_dev && st.st_ino == source.st_ino)
      return true;
    if (above == "/" || above.empty()) return false;
    above = splitPath(above).first;
  }
}

}  // namespace

std::optional<std::string> stateFolderProblem(const SourceEntry& entry, const std::string& state) {
  const auto source = sourceFolder(entry);
  if (!source) return std::nullopt;
  // The state folder, or the nearest folder above it that exists, links resolved.
  std::string folder = fromWorkingFolder(state);
  std::optional<std::string> resolved;
  // realPath gives nothing for a folder that does not exist, so the last part is dropped until one
  // does. With only "/home" present, "/home/new/state" is tried, then "/home/new", then "/home",
  // and that one is judged.
  while (!(resolved = realPath(folder))) {
    // Nothing is left to drop; without this stop the loop would not end.
    if (folder.find('/') == std::string::npos || folder == "/") return std::nullopt;
    folder = splitPath(folder).first;
  }
  if (isAtOrAbove(*source, *resolved))
    return entry.nameText() + ": contains Halvorn Backup's own state folder";
  return std::nullopt;
}

std::optional<std::string> driveProblem(const SourceEntry& entry,
                                        const std::vector<std::string>& folders) {
  const auto source = sourceFolder(entry);
  if (!source) return std::nullopt;
  for (const std::string& folder : folders) {
    const auto resolved = realPath(folder);
    // A folder that cannot be resolved is skipped, and the first match in list order is the one
    // reported. The message shows the folder as it was passed in, not its resolved form.
    if (resolved && isAtOrAbove(*source, *resolved))
      return entry.nameText() + ": contains " + folder + ", where backup drives are mounted";
  }
  return std::nullopt;
}

namespace {

// Whether the folder (links resolved) is a backup library: named as one and
// holding what only a library holds.
bool isLibraryFolder(const std::string& folder) {
  // The name alone is not enough: an ordinary folder that happens to be called so must stay usable
  // as a source.
  if (folder.find('/') == std::string::npos || splitPath(folder).second != Drives::libraryName)
    return false;
  struct stat st;
  // One of the three is sufficient. lstat is used, so even a dangling link with such a name
  // counts.
  for (const char* inside : {Drives::markerName, "Points", "CURRENT.json"})
    if (statOf(folder + "/" + inside, st, false)) return true;
  return false;
}

}  // namespace

std::optional<std::string> onDriveProblem(const SourceEntry& entry,
                                          const std::vector<VolumeInfo>& drives) {
  // Resolved first, so a source reached through a link is judged by where it really lies.
  const auto resolved = realPath(entry.pathText());
  if (!resolved) return std::nullopt;
  struct Mount {
    struct stat st;
    std::string name;
  };
  std::vector<Mount> mounts;
  for (const VolumeInfo& drive : drives) {
    // The system volume holds everything: it is no drive a source can be on.
    if (!drive.mount || *drive.mount == "/" || drive.internalDisk.value_or(false)) continue;
    Mount mount{{}, drive.name.value_or(*drive.mount)};
    // Also fills in the identity that is compared below; a mount that is gone or is no folder is
    // left out.
    if (statOf(*drive.mount, mount.st, true) && S_ISDIR(mount.st.st_mode))
      mounts.push_back(std::move(mount));
  }
  // The source's path and every folder above it, nearest first.
  std::vector<std::string> folders;
  // "/a/b" gives "/a/b", "/a" and "/". The first element may be a file, as for an image source; it
  // then matches no mount.
  for (std::string folder = *resolved; !folder.empty();) {
    folders.push_back(folder);
    if (folder == "/") break;
    folder = splitPath(folder).first;
  }
  const std::string name = entry.nameText();
  // All folders are compared with the mounts before the search for a library begins, so a source
  // in a library on a listed drive is reported as being on the drive.
  for (const std::string& folder : folders) {
    struct stat st;
    if (!statOf(folder, st, true)) continue;
    for (const Mount& mount : mounts)
      if (st.st_dev == mount.st.st_dev && st.st_ino == mount.st.st_ino)
        return name + ": is on the drive \"" + mount.name +
               "\"; only this computer's own disk can be backed up";
  }
  for (const std::string& folder : folders)
    if (isLibraryFolder(folder)) return name + ": is inside the backup library " + folder;
  return std::nullopt;
}

std::vector<std::string> backupDriveFolders(const JSON& configuration, Volumes& volumes) {
  std::vector<std::string> folders = volumes.driveFolders();
  for (const JSON& drive : Drives::drivesOf(configuration)) {
    const std::string uuid = Drives::uuidOf(drive);
    if (uuid.empty()) continue;
    // A configured drive that is unknown or not mounted at the moment adds nothing, so the result
    // holds only for the time of the call.
    if (auto volume = volumes.info(uuid); volume && volume->mount)
      folders.push_back(*volume->mount);
  }
  return folders;
}

void save(const std::optional<std::string>& config, const std::string& state,
          const std::vector<SourceEntry>& list) {
  // Comes before the load and the write. remove and enable rely on this call for the rules; an
  // empty list passes it, so those two check for themselves that an enabled source remains.
  validate(list);
  JSON configuration = Settings::load(config, state);
  // Once "sources" is present sourcesOf no longer reads these keys; left in place they would be
  // stale copies.
  for (const char* legacy : {"vault", "documents", "github"}) configuration.erase(legacy);
  JSON::Array entries;
  for (const SourceEntry& entry : list) entries.push_back(entry.encode());
  configuration.set("sources", JSON(std::move(entries)));
  // A "drives" key holding null counts as present, and the old "drive" then stays as it is.
  if (!configuration.get("drives")) {
    const JSON* drive = configuration.get("drive");
    if (drive && drive->isTruthy()) {
      // Takes the value before the erase, because drive points into configuration.
      JSON drives = JSON::array({*drive});
      configuration.erase("drive");
      configuration.set("drives", std::move(drives));
    }
  }
  Settings::atomicWrite(settingsPath(state), configuration);
}

JSON list(const std::optional<std::string>& config, const std::string& state) {
  JSON rows = JSON::array();
  // Does not call validate, so a list that breaks the rules can still be shown, with the path
  // problems beside each entry.
  for (const SourceEntry& entry : sourcesOf(Settings::load(config, state))) {
    JSON row = entry.encode();
    // Shows the stored value unchanged, so 0 stays 0; only a missing one is filled in as true.
    row.set("enabled", entry.enabled ? *entry.enabled : JSON(true));
    const std::vector<std::string> problems = checkPath(entry);
    JSON problemTexts = JSON::array();
    for (const auto& problem : problems) problemTexts.push(problem);
    row.set("problems", std::move(problemTexts));
    // gitRepos throws for a folder it cannot list, so it is asked only after checkPath found no
    // problem. A row without "repoCount" is therefore either no Git source or one with a problem.
    if (typeIs(entry, "git") && problems.empty())
      row.set("repoCount", static_cast<long long>(gitRepos(entry).size()));
    rows.push(std::move(row));
  }
  return JSON::object({{"sources", std::move(rows)}});
}

JSON add(const std::optional<std::string>& config, const std::string& state,
         const std::optional<std::string>& name, const std::optional<std::string>& kind,
         const std::optional<std::string>& path,
         const std::optional<std::vector<std::string>>& repos,
         const std::vector<std::string>& driveFolders, const std::vector<VolumeInfo>& drives) {
  // Held from the load to the end of save, so no other holder of the lock can change the list
  // between the checks and the write. remove and enable do the same.
  const Settings::ChangeLock lock(state);
  std::vector<SourceEntry> list = sourcesOf(Settings::load(config, state));
  const std::size_t existing = list.size();

  // A missing name becomes "", which validate refuses; a missing path or kind is likewise left to
  // the checks below.
  const std::string newName = Text::trimWhitespaceAndNewlines(name ? *name : "");
  SourceEntry entry{.name = newName,
                    .type = kind,
                    .path = absolutePath(path ? *path : ""),
                    .enabled = JSON(true)};
  // An empty list leaves "repos" unset, which means searching the folder; stored as an empty list
  // it would be refused by validate.
  if (repos && !repos->empty()) {
    JSON names = JSON::array();
    for (const auto& repo : *repos) names.push(repo);
    entry.repos = std::move(names);
  }
  list.push_back(entry);
  // Judges the stored entries together with the new one, so a broken stored entry blocks the
  // addition and a duplicate name is found.
  validate(list);

  // The path's own problems come first: the checks after it pass over a path that does not exist
  // and would let it through.
  const std::vector<std::string> problems = checkPath(entry);
  if (!problems.empty()) throw EngineError(newName + ": " + join(problems, "; "));
  if (auto problem = onDriveProblem(entry, drives)) throw EngineError(*problem);
  if (auto problem = stateFolderProblem(entry, state)) throw EngineError(*problem);
  if (auto problem = driveProblem(entry, driveFolders)) throw EngineError(*problem);

  save(config, state, list);
  return JSON::object({{"added", newName}, {"sources", static_cast<long long>(existing + 1)}});
}

JSON remove(const std::optional<std::string>& config, const std::string& state,
            const std::optional<std::string>& name) {
  const Settings::ChangeLock lock(state);
  std::vector<SourceEntry> list = sourcesOf(Settings::load(config, state));
  // The name is compared as given, without trimming. A missing one is looked up as "", which
  // matches entries that have no name text.
  const std::string lowerName = Text::lower(name ? *name : "");
  const std::size_t removed =
      std::erase_if(list, [&](const SourceEntry& entry) { return sameName(entry, lowerName); });
  if (removed == 0) throw EngineError("No source is named " + nameOrNone(name));
  // Tested on the list after the removal and before save, so taking away the last enabled source
  // writes nothing.
  if (!anyEnabled(list)) throw EngineError("At least one enabled source is required");
  save(config, state, list);
  return JSON::object({{"removed", name ? JSON(*name) : JSON()},
                       {"note", "Earlier recovery points still contain it; nothing was deleted"}});
}

JSON enable(const std::optional<std::string>& config, const std::string& state,
            const std::optional<std::string>& name, bool enabled) {
  const Settings::ChangeLock lock(state);
  std::vector<SourceEntry> list = sourcesOf(Settings::load(config, state));
  const std::string lowerName = Text::lower(name ? *name : "");
  // Only the first match is changed, unlike remove, which takes them all.
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const SourceEntry& entry) { return sameName(entry, lowerName); });
  if (found == list.end()) throw EngineError("No source is named " + nameOrNone(name));
  found->enabled = JSON(enabled);
  // Answers with the stored spelling, so "PHOTOS" comes back as "Photos"; remove echoes the
  // caller's text instead.
  const JSON storedName = found->name ? JSON(*found->name) : JSON();
  // Tested after the change, which so far exists only in the local list: switching off the last
  // enabled source throws before anything is saved.
  if (!anyEnabled(list)) throw EngineError("At least one enabled source is required");
  save(config, state, list);
  return JSON::object({{"name", storedName}, {"enabled", enabled}});
}

}  // namespace BackupSources
