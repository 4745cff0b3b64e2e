#include "backup/engine_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "backup/action_table.h"
#include "backup/answer.h"
#include "backup/command_line.h"
#include "backup/exit_status.h"
#include "backup/folders.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/settings.h"

namespace {

int usage(const std::string& message) {
  const std::string text = CommandLine::usageText(message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return ExitStatus::usage;
}

void printError(const std::string& prefix, std::exception_ptr error) {
  Answer::printErrorLine(prefix + describeError(error).text);
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The folder of the program as started, symbolic links resolved. A program
// name without "/" was found through PATH, so it is looked up the same way.
std::string executableFolder(const char* programName) {
  std::string program = programName ? programName : "";
  if (program.find('/') == std::string::npos) {
    const char* searchPath = std::getenv("PATH");
    std::string_view folders = searchPath ? searchPath : "";
    while (!program.empty()) {
      const std::size_t colon = folders.find(':');
      std::string folder(folders.substr(0, colon));
      if (folder.empty()) folder = ".";
      if (isExecutableFile(folder + "/" + program)) {
        program = folder + "/" + program;
        break;
      }
      if (colon == std::string_view::npos) break;
      folders.remove_prefix(colon + 1);
    }
  }
  if (const std::optional<std::string> resolved = realPath(program)) program = *resolved;
  return splitPath(fromWorkingFolder(program)).first;
}

// The folders every action reads: "--config" (default: "config.json" beside
// the program) and "--state" (default: the per-user state folder).
void locate(Invocation& call, const char* programName) {
  call.executableFolder = executableFolder(programName);
  const auto config = call.value("config");
  call.config = config ? fromWorkingFolder(*config) : call.executableFolder + "/config.json";
  const auto state = call.value("state");
  call.state = fromWorkingFolder(state ? *state : Paths::defaultState());
}

// "cancel": its exit status is its whole report.
int statusOnlyAction(Invocation& call, ActionTable::StatusFunction function,
                     const char* programName) {
  try {
    locate(call, programName);
    return function(call);
  } catch (...) {
    return ExitStatus::failure;
  }
}

// "copy-worker" reads neither "--config" nor "--state".
int workerAction(const Invocation& call, ActionTable::StatusFunction function) {
  umask(077);
  if (!call.value("source") || !call.value("destination") || !call.value("progress"))
    return usage("copy-worker needs --source, --destination and --progress");
  try {
    return function(call);
  } catch (...) {
    printError("copy-worker: ", std::current_exception());
    return ExitStatus::failure;
  }
}

// "run", "audit" and "eject": these report through their records in the
// state folder, their exit status and standard error. Settings that cannot
// be loaded fail the action once it holds the lock, so that its record
// says why.
int recordedAction(Invocation& call, ActionTable::RecordedFunction function,
                   const char* programName) {
  try {
    locate(call, programName);
  } catch (...) {
    printError("halvorn-engine: ", std::current_exception());
    return ExitStatus::failure;
  }
  JSON settings;
  std::exception_ptr unreadable;
  try {
    settings = Settings::load(call.config, call.state);
  } catch (...) {
    unreadable = std::current_exception();
  }
  try {
    return function(call, settings, unreadable);
  } catch (...) {
    printError("halvorn-engine: ", std::current_exception());
    return ExitStatus::failure;
  }
}

int answerAction(Invocation& call, ActionTable::AnswerFunction function, const char* programName) {
  umask(077);
  try {
    locate(call, programName);
    makeFolders(call.state);
    Answer::printLine(Answer::success(function(call)));
    return ExitStatus::success;
  } catch (...) {
    const Answer::Failure failure = Answer::failure(std::current_exception());
    Answer::printLine(failure.answer);
    return failure.status;
  }
}

}  // namespace

int engineMain(int argc, char** argv, PlatformFactory factory) {
  // The app may quit while the engine runs and close the pipe of its
  // answer: a write there fails, it never ends the engine half way.
  std::signal(SIGPIPE, SIG_IGN);
  const char* programName = argc > 0 ? argv[0] : nullptr;
  Invocation call;
  const ActionTable::Action* action = nullptr;
  try {
    CommandLine::Parsed parsed =
        CommandLine::parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    action = parsed.action;
    call.action = action->name;
    call.values = std::move(parsed.values);
  } catch (const CommandLine::UsageError& error) {
    return usage(error.message);
  }
  call.platformFactory = std::move(factory);

  using ActionTable::Kind;
  const auto& function = action->function;
  switch (action->kind) {
    case Kind::answer:
      return answerAction(call, std::get<ActionTable::AnswerFunction>(function), programName);
    case Kind::recorded:
      return recordedAction(call, std::get<ActionTable::RecordedFunction>(function), programName);
    case Kind::statusOnly:
      return statusOnlyAction(call, std::get<ActionTable::StatusFunction>(function), programName);
    case Kind::worker:
      return workerAction(call, std::get<ActionTable::StatusFunction>(function));
  }
  return ExitStatus::failure;
}
