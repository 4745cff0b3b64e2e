// Git mirror sources: BackupEngine::git, refs and restoreGit.
//
// Every run makes fresh mirror clones of the source's mirrors in the staging
// folder, points each at its mirror's "origin" and fetches from it, so that
// the backup holds what the remote has now. When every clone's references
// equal those of the current point's item and that item's archive still
// verifies on the drive, the item is carried forward; otherwise the clones
// are packed into one archive, which is unpacked again and every repository
// in it checked before the archive becomes the component's item.
//
// The source mirrors are only read: cloned from and asked for their origin.
// Git and tar run through the run's child-process runner, which adds Git's
// options and environment (no terminal prompts, ssh in batch mode).
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_engine.h"
#include "backup/git_archive.h"
#include "backup/git_refs.h"
#include "backup/item_record.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/ordered_work.h"
#include "foundation/sources.h"
#include "foundation/text.h"

namespace {

const char* const gitTool = "/usr/bin/git";
constexpr double commandLimit = 1800;
constexpr double fetchLimit = 300;

// Whether anything, a link included, is at path.
bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A repository that borrows objects from another is not whole on its own.
bool usesAlternates(const std::string& repository) {
  return present(repository + "/objects/info/alternates");
}

// The mirror names key the item's references object, which cannot hold two
// canonically equivalent names apart: such mirrors are refused rather than
// one of them left unverified.
void requireDistinctNames(const std::string& folder, const std::vector<std::string>& names) {
  std::map<std::string, const std::string*> seen;  // canonical form to the first name
  for (const std::string& name : names) {
    const auto [earlier, added] = seen.emplace(Text::nfc(name), &name);
    if (!added) throw Files::nameFailure(folder + "/" + *earlier->second, folder + "/" + name);
  }
}

}  // namespace

JSON BackupEngine::refs(const std::string& repository) {
  const std::string listing =
      command({gitTool, "-C", repository, "for-each-ref", "--format=%(refname) %(objectname)"},
              "Reading repository references", commandLimit);
  // "--verify": in a bare repository an unborn HEAD would otherwise be
  // echoed back as the text "HEAD" instead of failing.
  const std::string head = command({gitTool, "-C", repository, "rev-parse", "--verify", "HEAD"},
                                   "Reading repository HEAD", commandLimit);
  return GitRefs::record(listing, head);
}

WorkerResult BackupEngine::git(const JSON& source, const JSON* previous) {
  const std::string name = ItemRecord::text(source, "name");
  const std::string path = ItemRecord::text(source, "path");
  const std::vector<std::string> repos = BackupSources::gitRepos(source);
  if (repos.empty()) throw RuntimeFailure(name + ": no Git mirrors found");
  requireDistinctNames(path, repos);

  const std::string folder = sourceStage(source);
  const std::string mirrors = folder + "/Mirrors";
  if (::mkdir(mirrors.c_str(), 0777) != 0) throwErrno(mirrors);

  JSON references = JSON(JSON::Object{});
  for (const std::string& repo : repos) {
    const std::string src = path + "/" + repo;
    const std::string dst = mirrors + "/" + repo;
    const std::string address = Text::trimWhitespaceAndNewlines(
        Text::decode(command({gitTool, "-C", src, "remote", "get-url", "origin"},
                                "Reading " + repo + " origin", commandLimit)));
    command({gitTool, "clone", "--mirror", "--no-hardlinks", "--", src, dst}, "Staging " + repo,
            commandLimit);
    command({gitTool, "-C", dst, "remote", "set-url", "--", "origin", address},
            "Configuring " + repo, commandLimit);
    command({gitTool, "-C", dst, "fetch", "--prune", "origin"}, "Updating " + repo, fetchLimit);
    if (usesAlternates(dst)) throw RuntimeFailure("Repository depends on external objects");
    references.set(repo, refs(dst));
  }

  // The clones are made and fetched on every run: they are how a change is found.
  if (previous && previous->isObject()) {
    const JSON* known = previous->get("refs");
    if (known && known->isObject() && *known == references && valid(previous)) {
      return {*previous, false};
    }
  }

  const std::string archive = folder + "/" + name + ".tar.gz";
  command(GitArchive::archiveCommand(archive, mirrors, repos),
          "Compressing " + name + " on internal storage", commandLimit);
  restoreGit(archive, folder + "/Restore", references, name);
  const std::string digest = Files::sha(archive, guards.checker());
  return {JSON::object(
              {{"kind", "file"}, {"sha256", digest}, {"refs", references}, {"local", archive}}),
          true};
}

void BackupEngine::restoreGit(const std::string& archive, const std::string& target,
                              const JSON& expected, const std::string& name) {
  event("Restoring " + name, "Testing the archive on encrypted internal storage");
  if (::mkdir(target.c_str(), 0777) != 0) throwErrno(target);

  // Every member is vetted before anything is unpacked.
  const std::string listing =
      command(GitArchive::listingCommand(archive), "Checking " + name + " archive", commandLimit);
  for (const std::string& line : GitArchive::listingLines(listing)) {
    guards.check();
    GitArchive::checkListingLine(line);
  }
  command(GitArchive::unpackCommand(archive, target), "Extracting " + name + " recovery test",
          commandLimit);
  GitArchive::checkUnpackedTree(target);

  std::vector<std::string> names;
  if (const JSON::Object* records = expected.object()) {
    for (const auto& [repo, record] : *records) names.push_back(repo);
  }
  Text::sort(names);
  // Every repository is checked on its own, up to one per core at once; in
  // the order of the names, each one's verification (its event, failure and
  // references) comes as if they ran one after another. A repository that
  // fails before its verification starts ends the list there.
  std::vector<Command> verifications;
  std::optional<RuntimeFailure> stopped;
  for (const std::string& repo : names) {
    // The names come from a manifest: each must be a folder of the target.
    if (!GitArchive::isChildName(repo)) {
      stopped = RuntimeFailure("Unsafe archive member");
      break;
    }
    if (usesAlternates(target + "/" + repo)) {
      stopped = RuntimeFailure("Restored repository has external dependencies");
      break;
    }
    verifications.push_back({{gitTool, "-C", target + "/" + repo, "fsck", "--full"},
                             "Verifying restored " + repo,
                             commandLimit});
  }
  commandsInOrder(verifications, defaultThreads(), [&](std::size_t i, const std::string&) {
    if (!(refs(target + "/" + names[i]) == *expected.get(names[i]))) {
      throw RuntimeFailure("Restored repository references do not match");
    }
  });
  if (stopped) throw *stopped;
}
