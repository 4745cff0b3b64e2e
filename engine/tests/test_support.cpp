/*
 * Gives the engine's tests a private folder to work in, a child process to drive and waits for
 * what other processes do in their own time. A process's life runs from the spawn in the
 * constructor, through optional stops and resumes, to finish, which reaps it and reads the output
 * back. ended_ and waitStatus_ are shared by those steps, so that a reaped pid is neither
 * signalled nor waited for again. The scoped types put back the environment, the working folder or
 * the disk when they are destroyed, and the polling helpers all rest on waitUntil.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW refuses a
// link. A file system that does not know these flags fails the ioctl, and the entry is left as it
// is.
void clearImmutable(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

std::string readFd(int fd) {
  std::string out;
  char buf[65536];
  // The child's standard output and error are duplicates of these descriptors and share their
  // offset, which therefore stands where the child last wrote. Without the rewind nothing would be
  // read.
  lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

}  // namespace

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/halvorn-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  removeTree(path_);
}

void removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  // The flag goes first, because the kernel refuses to chmod or unlink an immutable entry, or to
  // remove names from an immutable folder.
  if (!S_ISLNK(st.st_mode)) clearImmutable(path);
  if (S_ISDIR(st.st_mode)) {
    // An owner other than root needs read, write and search permission here to list the folder and
    // empty it; a test may have taken them away.
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      // The names are collected and the folder closed before the recursion, so entries do not
      // vanish under readdir and a deep tree does not hold one descriptor per level.
      std::vector<std::string> names;
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
      for (const auto& n : names) removeTree(path + "/" + n);
    }
    // EBUSY means that something is still mounted here. MNT_DETACH takes the mount out of the tree
    // even while it is in use, and the bare folder can then be removed.
    if (rmdir(path.c_str()) != 0 && errno == EBUSY) {
      umount2(path.c_str(), MNT_DETACH);
      rmdir(path.c_str());
    }
  } else {
    unlink(path.c_str());
  }
}

void writeFile(const std::string& path, const std::string& content, int mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
  size_t done = 0;
  // write may take only part of the data, so the loop goes on from what was accepted.
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) {
      close(fd);
      throw std::runtime_error("write failed: " + path);
    }
    done += n;
  }
  close(fd);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void makeDirs(const std::string& path, int mode) {
  std::string cur;
  std::stringstream ss(path);
  std::string part;
  if (!path.empty() && path[0] == '/') cur = "";
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    // A folder that already exists makes mkdir fail, which is ignored, so shared parents are no
    // obstacle.
    cur += "/" + part;
    mkdir(cur.c_str(), mode);
  }
}

int fileMode(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 07777;
}

JSON ProcessResult::answer() const {
  std::string last;
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line))
    if (!line.empty()) last = line;
  if (last.empty()) return JSON();
  try {
    return JSON::parse(last);
  } catch (...) {
    return JSON();
  }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& env,
                           const std::string& cwd) {
  // Starts from the test's own environment and lays env over it. The map keeps one value per name,
  // so a replaced variable is not passed twice.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v)
      vars[k] = *v;
    else
      vars.erase(k);
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  // Pointers are taken only once envStrings is complete; growing it afterwards could move the
  // strings and leave the pointers dangling. args follows the same order.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  char outName[] = "/tmp/halvorn-out-XXXXXX";
  char errName[] = "/tmp/halvorn-err-XXXXXX";
  // The names are unlinked at once, so the files vanish with their last descriptor. O_CLOEXEC
  // closes the originals at exec, while the duplicates made as 1 and 2 stay open in the child.
  out_ = mkostemp(outName, O_CLOEXEC);
  err_ = mkostemp(errName, O_CLOEXEC);
  unlink(outName);
  unlink(errName);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_, 1);
  posix_spawn_file_actions_adddup2(&fa, err_, 2);
  // The exec comes after the file actions, so a relative argv[0] is looked up from cwd.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid;
  const int rc = posix_spawn(&pid, argp[0], &fa, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc == 0) {
    pid_ = pid;
  } else {
    // Nothing was started, so there is nothing to reap; finish then returns the default status -1
    // with empty output.
    ended_ = true;
    waitStatus_ = -1;
  }
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &waitStatus_, 0) < 0 && errno == EINTR) {
    }
  }
  close(out_);
  close(err_);
}

bool ChildProcess::waitUntilStopped() {
  if (ended_) return false;
  int status = 0;
  // WUNTRACED makes waitpid report a stop as well as an end. An end is reaped here, so its status
  // is kept for finish.
  while (waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
  if (WIFSTOPPED(status)) return true;
  ended_ = true;
  waitStatus_ = status;
  return false;
}

void ChildProcess::resume() {
  if (!ended_) kill(pid_, SIGCONT);
}

ProcessResult ChildProcess::finish() {
  // Without WUNTRACED a stop does not end this wait, so a stopped child must be resumed first or
  // the call blocks.
  while (!ended_) {
    int status = 0;
    if (waitpid(pid_, &status, 0) < 0) {
      if (errno == EINTR) continue;
      status = -1;
    }
    ended_ = true;
    waitStatus_ = status;
  }
  ProcessResult r;
  if (waitStatus_ != -1) {
    r.signal = WIFSIGNALED(waitStatus_) ? WTERMSIG(waitStatus_) : 0;
    // An exit with 3 gives status 3 and signal 0; a death by SIGKILL gives signal 9 and status
    // 137.
    r.status = WIFEXITED(waitStatus_) ? WEXITSTATUS(waitStatus_) : 128 + r.signal;
  }
  r.out = readFd(out_);
  r.err = readFd(err_);
  return r;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const Environment& env,
                         const std::string& cwd) {
  return ChildProcess(argv, env, cwd).finish();
}

// Builds a 4-byte version followed by five 8-byte entries, 44 bytes in all. The entries stand in
// ascending tag order, as the kernel requires, and 0xFFFFFFFF fills the id of those that name no
// particular user or group.
std::string accessControlList() {
  std::string acl;
  const auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);  // the version
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 4, 1234);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 4, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return acl;
}

bool runningAsRoot() {
  return geteuid() == 0;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv. name
  // itself is kept as a pointer and must outlive the object.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

ScopedWorkingFolder::ScopedWorkingFolder(const std::string& folder) {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer) || chdir(folder.c_str()) != 0)
    throw std::runtime_error("cannot work in " + folder);
  old_ = buffer;
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
  // A destructor cannot throw, and going on would run later tests in the wrong folder.
  if (chdir(old_.c_str()) != 0) std::abort();
}

bool waitUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the deadline, so it is tried at least once even with zero
  // seconds.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::map<int, std::string> settledDescriptors(int pid, const std::map<int, std::string>& expected) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
  std::map<int, std::string> fds;
  const auto listed = [&] {
    fds.clear();
    for (const std::string& name : names(folder)) {
      char target[4096];
      const ssize_t n = ::readlink((folder + name).c_str(), target, sizeof target);
      // A descriptor can close between the listing and readlink; the whole listing is then retaken
      // rather than compared half-filled.
      if (n < 0) return false;  // closed while listed
      fds[std::stoi(name)] = std::string(target, std::size_t(n));
    }
    return true;
  };
  waitUntil([&] { return listed() && fds == expected; });
  return fds;
}

bool asideRemoved(const std::string& state) {
  return waitUntil([&] {
    for (const std::string& name : names(state))
      if (name.starts_with(".removing-")) return false;
    return true;
  });
}
