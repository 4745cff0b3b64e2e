// Records the durability calls the engine makes below one folder, in order,
// and can make one of them fail as a failing drive would. Installed for the
// life of the object.
#pragma once

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "foundation/library_folder.h"

class DurabilityRecord {
 public:
  // Records the calls on paths below root, each as "<call> <path below
  // root>" with a temporary document's random part shown as ".tmp"
  // ("syncFile Points/x/manifest.json.tmp"). A call recorded as failing is
  // made to fail with failWith.
  explicit DurabilityRecord(std::string root, std::string failing = {}, int failWith = EIO)
      : root_(std::move(root) + "/"), failing_(std::move(failing)), failWith_(failWith) {
    Durability::setObserver([this](Durability::Call call, const std::string& path) {
      if (path.compare(0, root_.size(), root_) != 0) return 0;
      static const std::regex temporary("\\.[0-9a-f]{32}\\.tmp$");
      const std::string line = std::string(name(call)) + " " +
                               std::regex_replace(path.substr(root_.size()), temporary, ".tmp");
      calls.push_back(line);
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

  std::vector<std::string> calls;

 private:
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

  std::string root_;
  std::string failing_;
  int failWith_;
};
