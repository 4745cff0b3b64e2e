// Git repositories for the tests of Git sources: bare origins that get
// commits through a work clone, and mirror clones of them as a source
// folder holds them. Git runs with no global or system configuration and
// with a fixed author, committer and date, so the machine's Git settings
// never matter and commit ids are the same on every run.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace GitFixtures {

inline const std::string git = "/usr/bin/git";

// The variables every Git of a test runs with, the engine's included.
inline std::map<std::string, std::optional<std::string>> environment() {
  return {{"GIT_CONFIG_GLOBAL", "/dev/null"},
          {"GIT_CONFIG_NOSYSTEM", "1"},
          {"GIT_AUTHOR_NAME", "Test Author"},
          {"GIT_AUTHOR_EMAIL", "author@example.invalid"},
          {"GIT_AUTHOR_DATE", "2024-01-02T03:04:05Z"},
          {"GIT_COMMITTER_NAME", "Test Author"},
          {"GIT_COMMITTER_EMAIL", "author@example.invalid"},
          {"GIT_COMMITTER_DATE", "2024-01-02T03:04:05Z"}};
}

// Puts environment() into this process, for the Git children of an engine
// that runs inside the test.
inline void isolateThisProcess() {
  for (const auto& [name, value] : environment()) ::setenv(name.c_str(), value->c_str(), 1);
}

// Runs Git; its standard output, or std::runtime_error with what it said.
inline std::string run(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {git};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult result = runProcess(argv, environment());
  if (result.status != 0) {
    std::string line;
    for (const auto& arg : args) line += " " + arg;
    throw std::runtime_error("git" + line + " failed: " + result.err + result.out);
  }
  return result.out;
}

// A bare origin at path whose branch "main" gets commits from commit().
class Origin {
 public:
  explicit Origin(std::string path) : path_(std::move(path)), work_(path_ + ".work") {
    run({"init", "-q", "--bare", "--initial-branch=main", path_});
    run({"init", "-q", "--initial-branch=main", work_});
    run({"-C", work_, "remote", "add", "origin", path_});
  }
  const std::string& path() const { return path_; }

  // Commits file name with content on "main", pushes it, returns the commit id.
  std::string commit(const std::string& name, const std::string& content) {
    writeFile(work_ + "/" + name, content);
    run({"-C", work_, "add", "--", name});
    run({"-C", work_, "commit", "-q", "-m", "change " + name});
    run({"-C", work_, "push", "-q", "origin", "HEAD:refs/heads/main"});
    const std::string id = run({"-C", work_, "rev-parse", "HEAD"});
    return id.substr(0, id.find('\n'));
  }

 private:
  std::string path_;
  std::string work_;
};

// A mirror clone of origin at path, as a Git source folder holds it.
inline void mirror(const std::string& origin, const std::string& path) {
  run({"clone", "-q", "--mirror", "--", origin, path});
}

}  // namespace GitFixtures
