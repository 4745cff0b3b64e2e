// Placeholder until Git mirror sources land: they refuse, never pretend to work.
#include "backup/backup_engine.h"
#include "foundation/errors.h"

namespace {
[[noreturn]] void unavailable(const JSON* source = nullptr) {
  const std::string* name = source ? source->getString("name") : nullptr;
  throw RuntimeFailure((name ? *name + ": " : std::string()) +
                       "Git sources are not available in this build");
}
}  // namespace

WorkerResult BackupEngine::git(const JSON& source, const JSON*) {
  unavailable(&source);
}
JSON BackupEngine::refs(const std::string&) {
  unavailable();
}
void BackupEngine::restoreGit(const std::string&, const std::string&, const JSON&,
                              const std::string&) {
  unavailable();
}
