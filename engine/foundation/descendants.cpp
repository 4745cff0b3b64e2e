/*
 * Finds the living descendants of this process in /proc and ends them in two phases, SIGTERM and
 * then SIGKILL. stopAll() drives the work: it calls living() again after each pause, so a process
 * that turns up late is seen and signalled too. living() builds a parent-to-children index from
 * one pass over /proc and walks it from this process down, reaping ended children before and
 * after. Orphans can be found this way only if adopt() succeeded before their parents ended.
 */
#include "foundation/descendants.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "foundation/fd.h"

namespace Descendants {
namespace {

using Clock = std::chrono::steady_clock;

struct ProcessFacts {
  pid_t parent = 0;
  bool zombie = false;
};

// Every process /proc lists, with its parent and whether it has ended.
std::map<pid_t, ProcessFacts> processTable() {
  std::map<pid_t, ProcessFacts> table;
#if defined(__linux__)
  DIR* proc = ::opendir("/proc");
  if (!proc) return table;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view name = entry->d_name;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number: "self" fails to parse and "12ab" stops early, so both are
    // passed over.
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    std::string stat;
    try {
      stat = readWholeFile("/proc/" + std::string(name) + "/stat");
    } catch (...) {
      continue;  // ended meanwhile
    }
    // "pid (command) state ppid ...": the command may hold anything, so
    // the fields are counted from its closing parenthesis.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    ProcessFacts facts;
    facts.zombie = stat[close + 2] == 'Z' || stat[close + 2] == 'X';
    const char* first = stat.data() + close + 4;
    // On a failed parse the parent stays 0, and the walk in living() does not reach the entry.
    std::from_chars(first, stat.data() + stat.size(), facts.parent);
    table.emplace(pid, facts);
  }
  ::closedir(proc);
#endif
  return table;
}

// Takes the exit status of whichever child has ended, without waiting; 0 (none ended yet) and -1
// (no children) both end the loop.
void reapEndedChildren() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

bool adopt() {
#if defined(__linux__) && defined(PR_SET_CHILD_SUBREAPER)
  return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
#else
  return false;
#endif
}

std::vector<pid_t> living() {
  reapEndedChildren();
  const std::map<pid_t, ProcessFacts> table = processTable();
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, facts] : table) children.emplace(facts.parent, pid);
  std::vector<pid_t> found;
  std::vector<pid_t> parents{::getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      // Ended processes are still walked through, only not reported. This process is the seed and
      // is not in the result.
      parents.push_back(it->second);
      if (!table.at(it->second).zombie) found.push_back(it->second);
    }
  }
  // A child that ended while the table was read is a zombie in it.
  reapEndedChildren();
  std::sort(found.begin(), found.end());
  return found;
}

Stopped stopAll(const Subprocess::Stopping& stopping) {
  const auto send = [&](pid_t pid, int signal) {
    if (stopping.send) {
      stopping.send(pid, signal);
    } else {
      ::kill(pid, signal);
    }
  };
  std::set<pid_t> met;
  std::set<pid_t> killed;
  std::vector<pid_t> left = living();
  // Signals every living descendant not yet signalled in this phase.
  const auto signalNew = [&](int signal, std::set<pid_t>& signalled) {
    for (const pid_t pid : left) {
      met.insert(pid);
      // insert() reports true only the first time, so a process polled ten times in one phase gets
      // one signal.
      if (signalled.insert(pid).second) send(pid, signal);
    }
  };
  const auto waitUntil = [&](Clock::time_point deadline, int signal, std::set<pid_t>& signalled) {
    signalNew(signal, signalled);
    while (!left.empty() && Clock::now() < deadline) {
      // The pause is cut to the time left, so a long poll does not stretch the phase.
      std::this_thread::sleep_for(std::min<Clock::duration>(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stopping.poll)),
          deadline - Clock::now()));
      left = living();
      signalNew(signal, signalled);
    }
  };
  const auto after = [](double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  if (left.empty()) return {};
  std::set<pid_t> termed;
  waitUntil(after(stopping.grace), SIGTERM, termed);
  // The second deadline counts from here: a grace of 5 and a hard deadline of 2 give about 7
  // seconds in all. The separate set lets processes that already had SIGTERM get SIGKILL.
  if (!left.empty()) waitUntil(after(stopping.hardDeadline), SIGKILL, killed);
  return {met.size(), left.size()};
}

}  // namespace Descendants
