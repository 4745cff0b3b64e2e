/*
 * Maps each action name to its kind and function in a table fixed at compile time, and finds a row
 * by scanning it in order. A static assertion over the table stops the build when a row's function
 * type does not fit its kind, so a caller can pick the variant's alternative from the kind alone.
 */
#include "backup/action_table.h"

#include <algorithm>
#include <array>

#include "backup/actions.h"

namespace ActionTable {

namespace {

using enum Kind;

// Keep the size equal to the number of rows: a row too many does not compile, but one too few
// leaves a last element with an empty name, kind answer and a null function, which the check below
// accepts.
constexpr std::array<Action, 18> table{{
    {"run", recorded, Actions::run},
    {"audit", recorded, Actions::audit},
    {"cancel", statusOnly, Actions::cancel},
    {"copy-worker", worker, Actions::copyWorker},
    {"eject", recorded, Actions::eject},
    {"drives", answer, Actions::drives},
    {"trust", answer, Actions::trust},
    {"untrust", answer, Actions::untrust},
    {"set-role", answer, Actions::setRole},
    {"copy-library", answer, Actions::copyLibrary},
    {"sources", answer, Actions::sources},
    {"add-source", answer, Actions::addSource},
    {"remove-source", answer, Actions::removeSource},
    {"enable-source", answer, Actions::enableSource},
    {"points", answer, Actions::points},
    {"plan-prune", answer, Actions::planPrune},
    {"prune", answer, Actions::prune},
    {"mark", answer, Actions::mark},
}};

// Each kind is given the function the entry point calls for it.
constexpr bool functionsFitKinds() {
  return std::all_of(table.begin(), table.end(), [](const Action& action) {
    switch (action.kind) {
      case answer:
        return std::holds_alternative<AnswerFunction>(action.function);
      case recorded:
        return std::holds_alternative<RecordedFunction>(action.function);
      case statusOnly:
      case worker:
        return std::holds_alternative<StatusFunction>(action.function);
    }
    // A kind without a case above ends here, so adding one and using it in a row fails the
    // assertion until its function type is stated.
    return false;
  });
}
static_assert(functionsFitKinds());

}  // namespace

const Action* find(std::string_view name) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [name](const Action& action) { return action.name == name; });
  // The pointer leads into the table itself, so it stays valid for the whole run and is not the
  // caller's to free.
  return found == table.end() ? nullptr : &*found;
}

}  // namespace ActionTable
