#include "backup/engine_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "backup/actions.h"
#include "backup/answer.h"
#include "backup/background_remover.h"
#include "backup/command_line.h"
#include "backup/exit_status.h"
#include "backup/folders.h"
#include "backup/signal_cancel.h"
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

using AnswerAction = JSON (*)(const Invocation&);

AnswerAction answerAction(const std::string& action) {
  static const std::pair<std::string_view, AnswerAction> table[] = {
      {"drives", Actions::drives},
      {"trust", Actions::trust},
      {"untrust", Actions::untrust},
      {"set-role", Actions::setRole},
      {"copy-library", Actions::copyLibrary},
      {"sources", Actions::sources},
      {"add-source", Actions::addSource},
      {"remove-source", Actions::removeSource},
      {"enable-source", Actions::enableSource},
      {"points", Actions::points},
      {"plan-prune", Actions::planPrune},
      {"prune", Actions::prune},
      {"mark", Actions::mark},
  };
  for (const auto& [name, function] : table)
    if (name == action) return function;
  throw RuntimeFailure("The action \"" + action + "\" has no answer");
}

int cancel(Invocation& call, const char* programName) {
  try {
    locate(call, programName);
    return Actions::cancel(call);
  } catch (...) {
    return ExitStatus::failure;
  }
}

// "copy-worker" reads neither "--config" nor "--state".
int copyWorker(const Invocation& call) {
  umask(077);
  if (!call.value("source") || !call.value("destination") || !call.value("progress"))
    return usage("copy-worker needs --source, --destination and --progress");
  try {
    return Actions::copyWorker(call);
  } catch (...) {
    printError("copy-worker: ", std::current_exception());
    return ExitStatus::failure;
  }
}

// "run", "audit" and "eject": these report through their records in the
// state folder, their exit status and standard error. Settings that cannot
// be loaded fail the action once it holds the lock, so that its record
// says why.
int longAction(Invocation& call, const char* programName) {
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
    if (call.action == "eject") return Actions::eject(call, settings, unreadable);
    installSignalCancel();
    const int status = Actions::run(call, settings, call.action == "audit", unreadable);
    // The run is over: what it set aside is removed without it.
    startBackgroundRemover(call.state);
    return status;
  } catch (...) {
    printError("halvorn-engine: ", std::current_exception());
    return ExitStatus::failure;
  }
}

int answeringAction(Invocation& call, const char* programName) {
  umask(077);
  try {
    locate(call, programName);
    makeFolders(call.state);
    Answer::printLine(Answer::success(answerAction(call.action)(call)));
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
  try {
    CommandLine::Parsed parsed =
        CommandLine::parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    call.action = std::move(parsed.action);
    call.values = std::move(parsed.values);
  } catch (const CommandLine::UsageError& error) {
    return usage(error.message);
  }
  call.platformFactory = std::move(factory);

  const std::string& action = call.action;
  if (action == "cancel") return cancel(call, programName);
  if (action == "copy-worker") return copyWorker(call);
  if (action == "run" || action == "audit" || action == "eject")
    return longAction(call, programName);
  return answeringAction(call, programName);
}
