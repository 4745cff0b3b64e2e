// Helpers shared by the engine's tests: temporary folders, small files and
// running the engine binaries.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "foundation/platform/platform.h"

// Shows JSON values in test failures as their one-line text.
inline void PrintTo(const JSON& value, std::ostream* out) {
  *out << value.line();
}

// Shows every fact of a volume in test failures.
inline void PrintTo(const VolumeInfo& v, std::ostream* out) {
  auto text = [](const std::optional<std::string>& t) { return t ? "\"" + *t + "\"" : "-"; };
  *out << "{uuid " << text(v.uuid) << ", name " << text(v.name) << ", mount " << text(v.mount)
       << ", device " << text(v.device) << ", internal "
       << (v.internalDisk ? (*v.internalDisk ? "true" : "false") : "-") << ", encrypted "
       << v.fileVault << ", locked " << v.locked << ", writable " << v.writable << "}";
}

// A fresh private folder under $TMPDIR (or /tmp), removed with everything in
// it at the end of the scope (immutable flags are cleared first).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& content, int mode = 0644);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Every name in a folder, hidden ones included, in byte order; none when it
// cannot be listed.
std::vector<std::string> names(const std::string& folder);
void makeDirs(const std::string& path, int mode = 0755);
int fileMode(const std::string& path);  // permission bits, lstat
// Removes a tree without following links, clearing immutable flags first.
void removeTree(const std::string& path);

// An access control list in the system's stored form (the value of
// system.posix_acl_access or _default): the owner rw-, user 1234 r--, the
// group r--, the mask r--, others ---.
std::string accessControlList();

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  int signal = 0;   // the signal that ended the process, 0 when it exited
  std::string out;
  std::string err;
  // The last non-empty line of standard output as JSON (null when none or not JSON).
  JSON answer() const;
};

using Environment = std::map<std::string, std::optional<std::string>>;

// A program running beside the test. Standard input is /dev/null; standard
// output and error go to unlinked temporary files. A process still running
// when the object goes is killed with SIGKILL and waited for.
class ChildProcess {
 public:
  // Starts argv[0] (a path) with arguments; env entries replace or add
  // variables (a value of nullopt removes the variable).
  ChildProcess(const std::vector<std::string>& argv, const Environment& env = {},
               const std::string& cwd = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the process stops on a signal (true) or ends (false).
  bool waitUntilStopped();
  // Sends SIGCONT to a stopped process.
  void resume();
  // Waits for the end; its status and output.
  ProcessResult finish();

 private:
  int pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool ended_ = false;
  int waitStatus_ = 0;
};

// Runs a program to its end (see ChildProcess).
ProcessResult runProcess(const std::vector<std::string>& argv, const Environment& env = {},
                         const std::string& cwd = {});

// Waits until condition holds, for what another process does in its own
// time; false when it still does not after seconds (a bound for a broken
// build, not a timing).
bool waitUntil(const std::function<bool()>& condition, double seconds = 120);

// Waits until the remover that a run starts has removed every folder the run
// set aside in the state folder; false when some stay.
bool asideRemoved(const std::string& state);

// Waits until the open descriptors of the process `pid` (number: what each
// names) are `expected`: while a child execs or its loader maps libraries it
// holds descriptors it is about to close, and the kernel may already show the
// new program's name. Returns the last listing, so a descriptor that stays
// open shows in the caller's comparison once the wait has run out.
std::map<int, std::string> settledDescriptors(int pid, const std::map<int, std::string>& expected);

// True when the tests run as root (permission refusals cannot be seen then).
bool runningAsRoot();

// Sets (or, with a null value, removes) an environment variable for the
// scope, and restores it at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Makes folder the working folder for the scope, and returns to the one
// before at the end.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& folder);
  ~ScopedWorkingFolder();
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::string old_;
};
