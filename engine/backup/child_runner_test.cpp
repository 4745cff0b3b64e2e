#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "backup/backup_engine.h"
#include "backup/drive_lock.h"
#include "backup/engine_test_platform.h"
#include "backup/global_lock.h"
#include "backup/signal_cancel.h"
#include "foundation/errors.h"
#include "foundation/library_folder.h"
#include "test_support.h"

namespace {

std::vector<JSON> logEvents(const RunContext& run) {
  std::vector<JSON> events;
  std::ifstream in(run.state + "/logs/" + run.id() + ".jsonl");
  for (std::string line; std::getline(in, line);) events.push_back(JSON::parse(line));
  return events;
}

std::string detailOf(const JSON& event) {
  return *event.getString("detail");
}

// Whether a process is gone (or a zombie); waits up to `seconds` for it
// (with 0, looks once). Orphans of the test are reaped here, since the test
// is their subreaper.
bool gone(pid_t pid, double seconds = 20) {
  for (int i = 0;; ++i) {
    ::waitpid(pid, nullptr, WNOHANG);
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    if (!std::getline(stat, all)) return true;
    const auto close = all.rfind(')');
    if (close != std::string::npos && all.size() > close + 2 && all[close + 2] == 'Z') return true;
    if (i >= seconds * 100) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

pid_t readPid(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(path);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// A FIFO at `path`: a tool that reads it to its end ("cat FIFO >/dev/null")
// goes on only once every process that opened it for writing has closed it,
// by exiting ("exec 3>FIFO" in a tool) or through closeWriter.
void makeFifo(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}
// Waits until the reader has opened the FIFO, and lets it go on.
void closeWriter(const std::string& fifo) {
  ::close(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
}

std::string failureText(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeFailure& e) {
    return e.message;
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "no failure";
}

class ChildRunnerTest : public ::testing::Test {
 protected:
  ChildRunnerTest() : engine(JSON(JSON::Object{}), dir.path() + "/state", platform) {
    makeDirs(run.state + "/logs", 0700);
    run.stage = run.state + "/stage-runner01";
    makeDirs(*run.stage, 0700);
    platform.lockFolder = dir.path();
    run.runner.timings.stopping.grace = 0.3;
    run.runner.timings.stopping.poll = 0.01;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~ChildRunnerTest() override { engineSignalCancel = 0; }

  std::string sh(const std::string& script, double timeout = 60) {
    return run.command({"/bin/sh", "-c", script}, "Testing", timeout);
  }

  // A shell line that waits until the run's log holds `more` lines more than
  // when it began. While a tool runs, each heartbeat event follows a look at
  // whether the run is still wanted; with a heartbeat of 0 every look logs one.
  std::string awaitLogLines(int more) const {
    const std::string lines = "$(cat '" + run.state + "/logs/" + run.id() + ".jsonl' | wc -l)";
    return "n=$((" + lines + " + " + std::to_string(more) + ")); until [ " + lines +
           " -ge $n ]; do sleep 0.01; done; ";
  }

  TempDir dir;
  TestPlatform platform;
  BackupEngine engine;
  RunContext& run = engine.context();
};

TEST_F(ChildRunnerTest, ReturnsStandardOutputAndErrorInOrderAndLogsOneEvent) {
  EXPECT_EQ(sh("echo out; echo err >&2; echo again"), "out\nerr\nagain\n");
  const auto events = logEvents(run);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(*events[0].getString("stage"), "Testing");
  EXPECT_EQ(detailOf(events[0]), "");
  // The output file's name never stays behind.
  DIR* stage = ::opendir(run.stage->c_str());
  int entries = 0;
  while (dirent* e = ::readdir(stage)) entries += e->d_name[0] != '.';
  ::closedir(stage);
  EXPECT_EQ(entries, 0);
}

// The tool's output is not kept on a disk: when the staging folder's disk
// runs full, the copy tool still says why it failed.
TEST_F(ChildRunnerTest, AToolThatFillsTheStagingDiskStillSaysWhy) {
  if (!runningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs as the staging folder needs root";
  if (::mount("tmpfs", run.stage->c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{*run.stage};
  const std::string source = dir.path() + "/big";
  writeFile(source, std::string(1 << 20, 'x'));
  const std::string copy = *run.stage + "/copy";
  EXPECT_EQ(failureText([&] {
              run.command({"/bin/cp", source, copy}, "Copying Docs", 60);
            }),
            "Copying Docs failed (exit 1): /bin/cp: error writing '" + copy +
                "': No space left on device");
}

TEST_F(ChildRunnerTest, ReturnsOutputLargerThanOneReadWhole) {
  std::string expected;
  for (int i = 1; i <= 40000; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(run.command({"/usr/bin/seq", "1", "40000"}, "Counting", 60), expected);
}

TEST_F(ChildRunnerTest, GivesTheChildNullInputAndTheFixedEnvironment) {
  ::setenv("HALVORN_RUNNER_PROBE", "kept", 1);
  ::setenv("GIT_TERMINAL_PROMPT", "1", 1);
  const std::string out = run.command({"/usr/bin/env"}, "Environment", 60);
  for (const char* entry :
       {"GIT_TERMINAL_PROMPT=0\n", "GIT_CONFIG_NOSYSTEM=1\n",
        "PATH=/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin\n", "COPYFILE_DISABLE=0\n",
        "GIT_SSH_COMMAND=/usr/bin/ssh -oBatchMode=yes -oConnectTimeout=20\n",
        "HALVORN_RUNNER_PROBE=kept\n"}) {
    EXPECT_NE(out.find(entry), std::string::npos) << entry;
  }
  EXPECT_EQ(run.command({"/bin/cat"}, "Reading input", 60), "");
}

TEST_F(ChildRunnerTest, GitGetsItsTwoSettingsOtherProgramsTheirArgumentsUnchanged) {
  if (!exists("/usr/bin/git")) GTEST_SKIP() << "git is not installed";
  EXPECT_EQ(run.command({"/usr/bin/git", "config", "--get", "gc.auto"}, "Git", 60), "0\n");
  EXPECT_EQ(run.command({"/usr/bin/git", "config", "--get", "maintenance.auto"}, "Git", 60),
            "false\n");
  EXPECT_EQ(run.command({"/bin/echo", "-c", "gc.auto=0"}, "Echo", 60), "-c gc.auto=0\n");
}

TEST_F(ChildRunnerTest, FailedExitsAndSignalsNameTheStageAndCode) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"echo lost; exit 3", "Testing failed (exit 3): lost"},
      {"exit 255", "Testing failed (exit 255)"},
      {"printf ' \\n\\t\\n'; exit 4", "Testing failed (exit 4)"},
      {"kill -TERM $$", "Testing failed (exit -15): killed by signal 15 (SIGTERM)"},
      {"kill -KILL $$", "Testing failed (exit -9): killed by signal 9 (SIGKILL)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText([&] { sh(c.first); }), c.second) << c.first;
  }
  EXPECT_EQ(failureText([&] {
              run.command({"/bin/sync"}, "Flushing verified USB writes", 300);
              run.command({"/bin/false"}, "Flushing verified USB writes", 300);
            }),
            "Flushing verified USB writes failed (exit 1)");
}

// The failure text carries the one line that says why, whatever the tool
// printed before it and however it printed it.
TEST_F(ChildRunnerTest, AFailureTextEndsWithWhatTheToolSaidLast) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Standard error after standard output, blank lines after it.
      {"seq 1 5000; echo \"cp: error writing 'x': No space left on device\" >&2; "
       "printf '\\n  \\n'; exit 1",
       "Testing failed (exit 1): cp: error writing 'x': No space left on device"},
      // Progress rewritten in place with carriage returns.
      {"printf '10%%\\r50%%\\rerror: missing blob\\r'; exit 2",
       "Testing failed (exit 2): error: missing blob"},
      // Ill-formed bytes are replaced and control characters dropped.
      {"printf 'bad \\377\\033 byte\\tend\\n'; exit 1",
       "Testing failed (exit 1): bad \uFFFD byte end"},
      // One endless line is shortened in its middle.
      {"head -c 100000 /dev/zero | tr '\\000' a; exit 1",
       "Testing failed (exit 1): " + std::string(100, 'a') + "\u2026" + std::string(99, 'a')},
      // A line longer than 4 KiB keeps its start (the cause) and its end
      // (the end of a path).
      {"printf 'cp: cannot copy: '; head -c 6000 /dev/zero | tr '\\000' d; echo '/end'; exit 1",
       "Testing failed (exit 1): cp: cannot copy: " + std::string(83, 'd') + "\u2026" +
           std::string(95, 'd') + "/end"},
      // The error line, not the advice after it.
      {"echo \"fatal: 'x' does not appear to be a git repository\" >&2; "
       "echo 'Please make sure you have the correct access rights' >&2; "
       "echo 'and the repository exists.' >&2; exit 128",
       "Testing failed (exit 128): fatal: 'x' does not appear to be a git repository"},
      {"echo 'fatal: unable to access remote' >&2; kill -KILL $$",
       "Testing failed (exit -9): killed by signal 9 (SIGKILL); fatal: unable to access remote"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText([&] { sh(c.first); }), c.second) << c.first;
  }
}

TEST_F(ChildRunnerTest, AProgramThatCannotStartIsAnOperatingSystemError) {
  try {
    run.command({"/nonexistent/tool"}, "Missing", 60);
    FAIL() << "started a missing program";
  } catch (const OSError& e) {
    EXPECT_EQ(e.number(), ENOENT);
  }
}

TEST_F(ChildRunnerTest, OnlyStandardStreamsAndTheLocksReachTheChild) {
  auto lock = GlobalLock::tryAcquire(dir.path());
  ASSERT_TRUE(lock);
  auto driveLock = DriveLock::tryAcquire(LibraryFolder::open(dir.path()));
  ASSERT_TRUE(driveLock);
  run.runner.locks = {lock->fd(), driveLock->fd()};
  const std::string outputPath = dir.path() + "/output";
  const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int leaked = ::open("/dev/zero", O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 0);
  Subprocess child = run.runner.spawn({"/bin/sleep", "30"}, {}, output);
  ::close(leaked);
  ::close(output);

  const std::map<int, std::string> expected = {{0, "/dev/null"},
                                               {1, outputPath},
                                               {2, outputPath},
                                               {3, dir.path() + "/global.lock"},
                                               {4, dir.path() + "/.lock"}};
  const std::map<int, std::string> fds = settledDescriptors(child.pid(), expected);
  ::kill(child.pid(), SIGKILL);
  child.wait();

  EXPECT_EQ(fds, expected);
}

TEST_F(ChildRunnerTest, AChildLeadsItsOwnSessionAndGroup) {
  const std::string out = sh("ps -o pid=,pgid=,sid= -p $$");
  std::istringstream fields(out);
  long pid = 0, group = 0, session = 0;
  fields >> pid >> group >> session;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(group, pid);
  EXPECT_EQ(session, pid);
}

TEST_F(ChildRunnerTest, TheLockStaysHeldByAChildAfterTheEnginesDescriptorIsGone) {
  auto lock = GlobalLock::tryAcquire(dir.path());
  ASSERT_TRUE(lock);
  run.runner.locks = {lock->fd()};
  Subprocess child = run.runner.spawn({"/bin/sleep", "30"}, {}, STDERR_FILENO);
  lock.reset();
  run.runner.locks.clear();
  EXPECT_FALSE(GlobalLock::tryAcquire(dir.path()));
  ::kill(child.pid(), SIGKILL);
  child.wait();
  EXPECT_TRUE(GlobalLock::tryAcquire(dir.path()));
}

TEST_F(ChildRunnerTest, ATimeOutKillsAChildThatIgnoresSigterm) {
  const std::string pidFile = dir.path() + "/grandchild";
  EXPECT_EQ(
      failureText([&] { sh("trap '' TERM; sleep 60 & echo $! > '" + pidFile + "'; wait", 0.2); }),
      "Testing timed out");
  const pid_t grandchild = readPid(pidFile);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(gone(grandchild));
}

TEST_F(ChildRunnerTest, AChildThatOutlivesSigkillIsLeftBehindAtTheHardDeadline) {
  // Dropping SIGKILL stands in for a child stuck in the kernel.
  run.runner.timings.stopping = {0.2, 0.01, 0.3, [](pid_t pid, int signal) {
                                   return signal == SIGKILL ? 0 : ::kill(pid, signal);
                                 }};
  const std::string pidFile = dir.path() + "/child";
  const auto since = std::chrono::steady_clock::now();
  EXPECT_EQ(failureText([&] {
              sh("trap '' TERM; echo $$ > '" + pidFile + "'; while :; do sleep 0.05; done", 0.2);
            }),
            "Testing timed out");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(), 5);
  EXPECT_TRUE(run.runner.childLeftBehind);
  const pid_t child = readPid(pidFile);
  ASSERT_GT(child, 0);
  EXPECT_FALSE(gone(child, 0));  // the runner has returned: nothing stops it later
  ::kill(-child, SIGKILL);
  EXPECT_TRUE(gone(child));
}

TEST_F(ChildRunnerTest, CancellationStopsTheWholeProcessGroup) {
  const std::string marker = run.state + "/cancel-" + run.id();
  // A plain grandchild, and one that ignores SIGTERM and outlives the child.
  for (const std::string grandchild : {"sleep 60", "(trap '' TERM; sleep 60)"}) {
    const std::string pidFile = dir.path() + "/grandchild";
    ::unlink(pidFile.c_str());
    EXPECT_THROW(sh(grandchild + " & echo $! > '" + pidFile + "'; : > '" + marker + "'; wait"),
                 Cancelled);
    const pid_t pid = readPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(gone(pid)) << grandchild;
    ::unlink(marker.c_str());
  }
}

TEST_F(ChildRunnerTest, APendingCancelRequestStartsNothingUnlessPublishing) {
  const std::string marker = run.state + "/cancel-" + run.id();
  const std::vector<std::pair<const char*, std::function<void(bool)>>> requests = {
      {"flag", [&](bool on) { run.guards.cancelled = on; }},
      {"signal", [&](bool on) { engineSignalCancel = on; }},
      {"marker", [&](bool on) { on ? writeFile(marker, "") : (void)::unlink(marker.c_str()); }},
  };
  for (const auto& [name, request] : requests) {
    request(true);
    EXPECT_THROW(sh("echo never"), Cancelled) << name;
    EXPECT_TRUE(logEvents(run).empty()) << name;
    run.guards.publishing = true;
    EXPECT_EQ(sh("echo deferred"), "deferred\n") << name;
    run.guards.publishing = false;
    request(false);
    ::unlink((run.state + "/logs/" + run.id() + ".jsonl").c_str());
  }
}

void raiseCancelFlag(int) {
  engineSignalCancel = 1;
}

TEST_F(ChildRunnerTest, TheSignalFlagStopsARunningChild) {
  struct sigaction action {
  }, previous{};
  action.sa_handler = raiseCancelFlag;
  ::sigaction(SIGUSR1, &action, &previous);
  EXPECT_THROW(sh("kill -USR1 $PPID; sleep 60"), Cancelled);
  ::sigaction(SIGUSR1, &previous, nullptr);
}

// The child lives on through two looks taken after the marker appeared.
TEST_F(ChildRunnerTest, AMarkerMadeWhilePublishingDoesNotStopTheChild) {
  run.guards.publishing = true;
  run.runner.timings.heartbeat = 0;
  EXPECT_EQ(
      sh(": > '" + run.state + "/cancel-" + run.id() + "'; " + awaitLogLines(2) + "echo flushed"),
      "flushed\n");
}

TEST_F(ChildRunnerTest, ACancelMarkerOfAnotherRunHasNoEffect) {
  writeFile(run.state + "/cancel-20200101T000000Z-0123456789", "");
  run.runner.timings.heartbeat = 0;
  EXPECT_EQ(sh(awaitLogLines(1) + "echo ran"), "ran\n");
}

TEST_F(ChildRunnerTest, ALostDriveStopsTheChild) {
  const std::string drive = dir.path() + "/drive";
  makeDirs(drive);
  struct stat st;
  ASSERT_EQ(::stat(drive.c_str(), &st), 0);
  run.guards.mount = drive;
  run.guards.identity =
      DriveIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  try {
    sh("mv '" + drive + "' '" + drive + ".away'; sleep 60");
    FAIL() << "the child ran on";
  } catch (const Disconnected& e) {
    EXPECT_EQ(e.message, "Drive disconnected");
  }
  // Replaced by another folder under the same path.
  makeDirs(drive);
  try {
    sh("echo never");
    FAIL() << "started on a replaced drive";
  } catch (const Disconnected& e) {
    EXPECT_EQ(e.message, "Drive disconnected or replaced");
  }
}

TEST_F(ChildRunnerTest, ALongChildGetsHeartbeatEvents) {
  run.runner.timings.heartbeat = 0.05;
  run.runner.timings.maxPause = 0.01;
  sh(awaitLogLines(2));
  const auto events = logEvents(run);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(detailOf(events[0]), "");
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(*events[i].getString("stage"), "Testing");
    EXPECT_EQ(detailOf(events[i]).rfind("Process active; progress not measured \u2014 ", 0), 0u);
    EXPECT_TRUE(detailOf(events[i]).ends_with(" seconds elapsed"));
  }
}

TEST_F(ChildRunnerTest, AfterASuccessfulChildTheObserverSeesTheStage) {
  std::vector<std::string> seen;
  run.observer.commandEnded = [&](RunContext&, const std::string& stage) { seen.push_back(stage); };
  sh("true");
  EXPECT_THROW(sh("false"), RuntimeFailure);
  EXPECT_EQ(seen, std::vector<std::string>{"Testing"});
}

}  // namespace

namespace {

// Tools run together are waited for in list order: each one's event and
// output come in turn, the first failure in the list is the one reported
// (not a later tool's, though it fails sooner), and a failure stops the
// tools still running.
TEST_F(ChildRunnerTest, ToolsRunTogetherReportInListOrder) {
  const std::string marker = dir.path() + "/late";
  const std::string secondEnded = dir.path() + "/second-ended";
  const std::string fourthStarted = dir.path() + "/fourth-started";
  makeFifo(secondEnded);
  makeFifo(fourthStarted);
  for (std::size_t together : {1u, 4u}) {
    // Run together, the first tool ends only after the second has failed,
    // and the second fails only once the fourth has written its pid.
    const std::string first = together > 1 ? "cat '" + secondEnded + "' >/dev/null; " : "";
    const std::string second =
        together > 1 ? "cat '" + fourthStarted + "' >/dev/null; exec 3>'" + secondEnded + "'; "
                     : "";
    const std::vector<RunContext::Command> commands = {
        {{"/bin/sh", "-c", first + "echo first"}, "First", 60},
        {{"/bin/sh", "-c", second + "echo second; exit 4"}, "Second", 60},
        {{"/bin/sh", "-c", "exit 5"}, "Third", 60},
        {{"/bin/sh", "-c",
          "echo $$ >'" + marker + ".pid'; echo >'" + fourthStarted + "'; sleep 30; touch '" +
              marker + "'"},
         "Fourth",
         60}};
    std::vector<std::string> outputs;
    EXPECT_EQ(failureText([&] {
                run.runner.commandsInOrder(commands, together, [&](std::size_t i, std::string out) {
                  outputs.push_back(std::to_string(i) + out);
                });
              }),
              "Second failed (exit 4): second")
        << together;
    EXPECT_EQ(outputs, std::vector<std::string>{"0first\n"}) << together;
  }
  std::vector<std::string> stages;
  for (const JSON& event : logEvents(run)) stages.push_back(*event.getString("stage"));
  EXPECT_EQ(stages, (std::vector<std::string>{"First", "Second", "First", "Second"}));
  // The fourth tool started with the others and was stopped with the failure.
  const pid_t fourth = readPid(marker + ".pid");
  ASSERT_GT(fourth, 0);
  EXPECT_TRUE(gone(fourth));
  EXPECT_FALSE(exists(marker));
}

}  // namespace

namespace {

// A chain of shell steps: each step is the script for the output before it
// (empty at the start); a step given as "!text" throws RuntimeFailure text.
ChildRunner::Chain shellChain(const std::string& name,
                              std::vector<std::function<std::string(const std::string&)>> steps) {
  return
      [name, steps, step = std::size_t{0}](
          const std::optional<std::string>& output) mutable -> std::optional<RunContext::Command> {
        if (step == steps.size()) return std::nullopt;
        const std::string script = steps[step](output.value_or(""));
        ++step;
        if (script.starts_with("!")) throw RuntimeFailure(script.substr(1));
        return RunContext::Command{{"/bin/sh", "-c", script}, name + std::to_string(step), 60};
      };
}

// Chains run together report as if run one after another: each tool's
// event and end in chain order, outputs passed along each chain, the first
// failure in that order (not a later chain's, though it comes sooner, nor
// a chain's own failure after a tool that failed), and every tool still
// running is stopped.
TEST_F(ChildRunnerTest, ChainsRunTogetherReportInChainOrder) {
  const std::string marker = dir.path() + "/late";
  const std::string bEnded = dir.path() + "/b-ended";
  makeFifo(bEnded);
  const auto fixed = [](std::string script) {
    return [script](const std::string&) { return script; };
  };
  std::vector<std::string> ended;
  run.observer.commandEnded = [&](RunContext&, const std::string& stage) {
    ended.push_back(stage);
  };
  for (std::size_t together : {1u, 4u}) {
    SCOPED_TRACE(together);
    ended.clear();
    const std::size_t before = logEvents(run).size();
    std::string passedOn;
    // Run together, A's first tool ends only after B's second has failed.
    const std::string a1 = together > 1 ? "cat '" + bEnded + "' >/dev/null; " : "";
    const std::string b2 = together > 1 ? "exec 3>'" + bEnded + "'; " : "";
    const std::vector<ChildRunner::Chain> chains = {
        shellChain("A", {fixed(a1 + "echo a"),
                         [&](const std::string& out) {
                           passedOn = out;
                           return "true";
                         }}),
        shellChain("B", {fixed("echo b"), fixed(b2 + "echo broken; exit 3"), fixed("true")}),
        shellChain("C", {fixed("true"), fixed("!C broke")}),
        shellChain("D", {fixed("echo $$ >'" + marker + ".pid'; sleep 30; touch '" + marker + "'")}),
    };
    EXPECT_EQ(failureText([&] { run.runner.chainsInOrder(chains, together); }),
              "B2 failed (exit 3): broken");
    EXPECT_EQ(passedOn, "a\n");
    std::vector<std::string> stages;
    const auto events = logEvents(run);
    for (std::size_t i = before; i < events.size(); ++i)
      stages.push_back(*events[i].getString("stage"));
    EXPECT_EQ(stages, (std::vector<std::string>{"A1", "A2", "B1", "B2"}));
    EXPECT_EQ(ended, (std::vector<std::string>{"A1", "A2", "B1"}));
    if (together == 4) {
      // The fourth chain started with the others and was stopped with the failure.
      const pid_t fourth = readPid(marker + ".pid");
      ASSERT_GT(fourth, 0);
      EXPECT_TRUE(gone(fourth));
      EXPECT_FALSE(exists(marker));
    }
  }
  // A chain's own failure comes after its tools, in its turn: X's tool ends
  // only after Y's failure (and Z's, at its start) was raised.
  const std::string yBroke = dir.path() + "/y-broke";
  makeFifo(yBroke);
  const std::vector<ChildRunner::Chain> chains = {
      shellChain("X", {fixed("cat '" + yBroke + "' >/dev/null")}),
      shellChain("Y", {fixed("true"),
                       [&](const std::string&) {
                         closeWriter(yBroke);
                         return std::string("!Y broke");
                       }}),
      shellChain("Z", {fixed("!Z broke")}),
  };
  EXPECT_EQ(failureText([&] { run.runner.chainsInOrder(chains, 3); }), "Y broke");
}

}  // namespace
