// Records the durability calls the engine makes below one folder, in order,
// and can make one of them fail as a failing drive would. Installed for the
// life of the object. brokenRules() checks a whole recording against the
// rules every write to a drive follows.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/durability.h"
#include "foundation/library_folder.h"

class DurabilityRecord {
 public:
  // Records the calls on paths below root, each as "<call> <path below
  // root>" with a temporary document's random part shown as ".tmp"
  // ("syncFile Points/x/manifest.json.tmp"). A call recorded as failing is
  // made to fail with failWith.
  explicit DurabilityRecord(std::string root, std::string failing = {}, int failWith = EIO)
      : root_(std::move(root) + "/"), failing_(std::move(failing)), failWith_(failWith) {
    Durability::setObserver(
        [this](Durability::Call call, const std::string& path, const std::string& from) {
          if (path.compare(0, root_.size(), root_) != 0 && path + "/" != root_) return 0;
          const std::string line = std::string(name(call)) + " " + below(path);
          calls.push_back(line);
          entries.push_back({call, below(path), from.empty() ? std::string() : below(from)});
          return line == failing_ ? failWith_ : 0;
        });
  }
  ~DurabilityRecord() { Durability::setObserver({}); }
  DurabilityRecord(const DurabilityRecord&) = delete;
  DurabilityRecord& operator=(const DurabilityRecord&) = delete;

  // Adds a line of the test's own (a flush it stands in for).
  void note(const std::string& line) { calls.push_back(line); }

  // The index of the first call after from that equals line; calls.size()
  // when there is none.
  std::size_t find(const std::string& line, std::size_t from = 0) const {
    for (std::size_t i = from; i < calls.size(); ++i)
      if (calls[i] == line) return i;
    return calls.size();
  }

  // What a tree below root holds: each path below root ("" for root) to its
  // inode, size, modification time and whether it is a folder.
  using Tree = std::map<std::string, std::tuple<ino_t, off_t, long long, bool>>;
  Tree tree() const {
    Tree out;
    walk(root_.substr(0, root_.size() - 1), "", out);
    return out;
  }

  // The rules the recorded calls break, given the tree before and after
  // them (the notes of the test's own are not calls):
  // - a rename is preceded by a sync of what it renames (its file, its
  //   folder, or its file system) and followed by a sync of the folder it
  //   renames into and of the one it renames out of;
  // - a file that is new or changed in after was synced under its final
  //   name (followed through the renames) or lies in a file system synced
  //   at or above it;
  // - an entry new in after (file or folder) is durable in its folder: that
  //   folder was synced, or a file system was synced at or above the entry.
  // Each broken rule is one line that names the path.
  std::vector<std::string> brokenRules(const Tree& before, const Tree& after) const {
    std::vector<std::string> broken;
    std::vector<Entry> synced;  // the syncs so far, paths moved along with renames
    struct Waiting {
      std::string folder, rename;
    };
    std::vector<Waiting> waiting;  // renames whose folders are still to be synced
    const auto under = [](const std::string& path, const std::string& top) {
      return top.empty() || path == top || path.compare(0, top.size() + 1, top + "/") == 0;
    };
    const auto moved = [&](std::string& path, const std::string& from, const std::string& to) {
      if (under(path, from) && !from.empty()) path = to + path.substr(from.size());
    };
    for (const Entry& e : entries) {
      if (e.call != Durability::Call::rename) {
        synced.push_back(e);
        std::erase_if(waiting, [&](const Waiting& w) {
          return (e.call == Durability::Call::syncFolder && w.folder == e.path) ||
                 (e.call == Durability::Call::syncFileSystem && under(w.folder, e.path));
        });
        continue;
      }
      bool before = false;
      for (const Entry& s : synced)
        before = before || s.path == e.from ||
                 (s.call == Durability::Call::syncFileSystem && under(e.from, s.path));
      if (!before) broken.push_back("rename " + e.path + ": " + e.from + " was not synced first");
      for (Entry& s : synced) moved(s.path, e.from, e.path);
      for (Waiting& w : waiting) moved(w.folder, e.from, e.path);
      waiting.push_back({parentOf(e.path), e.path});
      if (parentOf(e.from) != parentOf(e.path)) waiting.push_back({parentOf(e.from), e.path});
    }
    for (const Waiting& w : waiting)
      broken.push_back("rename " + w.rename + ": its folder " + w.folder + " was not synced after");

    // Synced by call under its final name, or in a file system synced at
    // or above it.
    const auto syncedAs = [&](const std::string& path, Durability::Call call) {
      for (const Entry& s : synced)
        if ((s.call == call && s.path == path) ||
            (s.call == Durability::Call::syncFileSystem && under(path, s.path)))
          return true;
      return false;
    };
    const auto inSyncedFileSystem = [&](const std::string& path) {
      for (const Entry& s : synced)
        if (s.call == Durability::Call::syncFileSystem && under(path, s.path)) return true;
      return false;
    };
    for (const auto& [path, facts] : after) {
      if (path.empty()) continue;
      const auto old = before.find(path);
      const bool isNew = old == before.end() || std::get<0>(old->second) != std::get<0>(facts);
      const bool changed = isNew || old->second != facts;
      if (!std::get<3>(facts) && changed && !syncedAs(path, Durability::Call::syncFile))
        broken.push_back(path + ": written with no sync");
      if (isNew && !inSyncedFileSystem(path) &&
          !syncedAs(parentOf(path), Durability::Call::syncFolder))
        broken.push_back(path + ": its folder " + parentOf(path) + " was not synced");
    }
    return broken;
  }

  std::vector<std::string> calls;

 private:
  struct Entry {
    Durability::Call call;
    std::string path;  // below root
    std::string from;  // a rename's old path below root
  };

  std::string below(const std::string& path) const {
    static const std::regex temporary("\\.[0-9a-f]{32}\\.tmp$");
    if (path + "/" == root_) return "";
    if (path.compare(0, root_.size(), root_) != 0) return path;
    return std::regex_replace(path.substr(root_.size()), temporary, ".tmp");
  }

  static std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
  }

  static void walk(const std::string& folder, const std::string& key, Tree& out) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) return;
    out[key] = {st.st_ino, S_ISDIR(st.st_mode) ? 0 : st.st_size,
                st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, S_ISDIR(st.st_mode)};
    if (!S_ISDIR(st.st_mode)) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      walk(folder + "/" + name, key.empty() ? name : key + "/" + name, out);
    }
    ::closedir(dir);
  }

  static const char* name(Durability::Call call) {
    switch (call) {
      case Durability::Call::syncFile:
        return "syncFile";
      case Durability::Call::syncFolder:
        return "syncFolder";
      case Durability::Call::syncFileSystem:
        return "syncFileSystem";
      case Durability::Call::rename:
        return "rename";
    }
    return "?";
  }

  std::vector<Entry> entries;
  std::string root_;
  std::string failing_;
  int failWith_;
};
