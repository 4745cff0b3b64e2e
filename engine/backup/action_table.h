// The engine's actions in one table, as the command line's parser and the
// entry point read it: each action's name, the kind that says how the entry
// point runs it, and its function (actions.h). A new action is one row here.
#pragma once

#include <exception>
#include <string_view>
#include <variant>

#include "backup/invocation.h"
#include "foundation/json.h"

namespace ActionTable {

// How the entry point runs an action: what it prepares first and how the
// action reports.
enum class Kind {
  // Reads the folders, makes the state folder's folders, then prints one
  // answer line: the function's object with "ok" added, or the failure's.
  answer,
  // Reads the folders and the settings (or why they could not be loaded);
  // the action reports through its records, exit status and standard error.
  recorded,
  // Reads the folders; the exit status is the whole report, and a failure
  // to read them is 1.
  statusOnly,
  // Reads no folder ("copy-worker" works on the files its options name).
  worker,
};

using AnswerFunction = JSON (*)(const Invocation& call);
using RecordedFunction = int (*)(const Invocation& call, const JSON& settings,
                                 std::exception_ptr unreadable);
using StatusFunction = int (*)(const Invocation& call);

struct Action {
  std::string_view name;
  Kind kind;
  // AnswerFunction for answer, RecordedFunction for recorded, StatusFunction
  // for the other kinds.
  std::variant<AnswerFunction, RecordedFunction, StatusFunction> function;
};

// The action of that name (exact bytes), or nullptr when there is none.
const Action* find(std::string_view name);

}  // namespace ActionTable
