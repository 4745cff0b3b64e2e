#include "backup/git_copy.h"

// Git and tar run through the run's child-process runner, which adds Git's
// options and environment (no terminal prompts, ssh in batch mode). The
// source mirrors are only read: cloned from and asked for their origin.
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backup/git_archive.h"
#include "backup/git_refs.h"
#include "foundation/default_threads.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/inventory.h"
#include "foundation/sources.h"
#include "foundation/text.h"

namespace {

const char* const gitTool = "/usr/bin/git";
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

// The two tools whose outputs make a repository's reference record.
ChildRunner::Command referencesCommand(const std::string& repository) {
  return {{gitTool, "-C", repository, "for-each-ref", "--format=%(refname) %(objectname)"},
          "Reading repository references",
          commandLimit};
}
ChildRunner::Command headCommand(const std::string& repository) {
  // "--verify": in a bare repository an unborn HEAD would otherwise be
  // echoed back as the text "HEAD" instead of failing.
  return {{gitTool, "-C", repository, "rev-parse", "--verify", "HEAD"},
          "Reading repository HEAD",
          commandLimit};
}

// The tools that stage one mirror: the source's origin address, a fresh
// mirror clone pointed at that origin and fetched from it, then the clone's
// references. record receives the clone's reference record at the end.
ChildRunner::Chain stagingChain(const std::string& src, const std::string& dst,
                                const std::string& repo, JSON& record) {
  using Command = ChildRunner::Command;
  return [src, dst, repo, &record, step = 0, address = std::string(), listing = std::string()](
             const std::optional<std::string>& output) mutable -> std::optional<Command> {
    switch (step++) {
      case 0:
        return Command{{gitTool, "-C", src, "remote", "get-url", "origin"},
                       "Reading " + repo + " origin",
                       commandLimit};
      case 1:
        address = Text::trimWhitespaceAndNewlines(Text::decode(*output));
        return Command{{gitTool, "clone", "--mirror", "--no-hardlinks", "--", src, dst},
                       "Staging " + repo,
                       commandLimit};
      case 2:
        return Command{{gitTool, "-C", dst, "remote", "set-url", "--", "origin", address},
                       "Configuring " + repo,
                       commandLimit};
      case 3:
        return Command{
            {gitTool, "-C", dst, "fetch", "--prune", "origin"}, "Updating " + repo, fetchLimit};
      case 4:
        if (usesAlternates(dst)) throw RuntimeFailure("Repository depends on external objects");
        return referencesCommand(dst);
      case 5:
        listing = *output;
        return headCommand(dst);
      default:
        record = GitRefs::record(listing, *output);
        return std::nullopt;
    }
  };
}

// The tools that check one restored repository: "fsck", then its
// references, which must make the record expected.
ChildRunner::Chain verifyingChain(const std::string& repository, const std::string& repo,
                                  const JSON& expected) {
  using Command = ChildRunner::Command;
  return [repository, repo, &expected, step = 0, listing = std::string()](
             const std::optional<std::string>& output) mutable -> std::optional<Command> {
    switch (step++) {
      case 0:
        return Command{{gitTool, "-C", repository, "fsck", "--full"},
                       "Verifying restored " + repo,
                       commandLimit};
      case 1:
        return referencesCommand(repository);
      case 2:
        listing = *output;
        return headCommand(repository);
      default:
        if (!(GitRefs::record(listing, *output) == expected))
          throw RuntimeFailure("Restored repository references do not match");
        return std::nullopt;
    }
  };
}

}  // namespace

JSON GitCopy::refs(const std::string& repository) {
  const ChildRunner::Command listing = referencesCommand(repository);
  const ChildRunner::Command head = headCommand(repository);
  const std::string references = run.command(listing.args, listing.stage, listing.timeout);
  return GitRefs::record(references, run.command(head.args, head.stage, head.timeout));
}

WorkerResult GitCopy::copy(const SourceEntry& source, const ManifestItem* previous) {
  const std::string name = source.nameText();
  const std::string path = source.pathText();
  const std::vector<std::string> repos = BackupSources::gitRepos(source);
  if (repos.empty()) throw RuntimeFailure(name + ": no Git mirrors found");
  requireDistinctNames(path, repos);

  const std::string folder = run.sourceStage(source);
  const std::string mirrors = folder + "/Mirrors";
  if (::mkdir(mirrors.c_str(), 0777) != 0) throwErrno(mirrors);

  // Up to one mirror per hashing thread is staged at once; the events and
  // the first failure are those of staging them one after another.
  std::vector<JSON> records(repos.size());
  std::vector<ChildRunner::Chain> chains;
  for (std::size_t i = 0; i < repos.size(); ++i) {
    chains.push_back(
        stagingChain(path + "/" + repos[i], mirrors + "/" + repos[i], repos[i], records[i]));
  }
  run.runner.chainsInOrder(chains, defaultThreads());
  JSON references = JSON(JSON::Object{});
  for (std::size_t i = 0; i < repos.size(); ++i) references.set(repos[i], std::move(records[i]));

  // The clones are made and fetched on every run: they are how a change is found.
  if (previous) {
    const JSON* known = previous->gitRefs();
    if (known && *known == references && drive.valid(previous)) return {*previous, false};
  }

  const std::string archive = folder + "/" + name + ".tar.gz";
  run.command(GitArchive::archiveCommand(archive, mirrors, repos),
              "Compressing " + name + " on internal storage", commandLimit);
  restore(archive, folder + "/Restore", references, name);
  const std::string digest = Files::sha(archive, run.guards.checker());
  return {ManifestItem{.kind = "file", .sha256 = digest, .refs = references, .local = archive},
          true};
}

void GitCopy::restore(const std::string& archive, const std::string& target, const JSON& expected,
                      const std::string& name) {
  run.event("Restoring " + name, "Testing the archive on encrypted internal storage");
  if (::mkdir(target.c_str(), 0777) != 0) throwErrno(target);

  // Every member is vetted before anything is unpacked.
  const std::string listing = run.command(GitArchive::listingCommand(archive),
                                          "Checking " + name + " archive", commandLimit);
  for (const std::string& line : GitArchive::listingLines(listing)) {
    run.guards.check();
    GitArchive::checkListingLine(line);
  }
  run.command(GitArchive::unpackCommand(archive, target), "Extracting " + name + " recovery test",
              commandLimit);
  GitArchive::checkUnpackedTree(target);

  std::vector<std::string> names;
  if (const JSON::Object* records = expected.object()) {
    for (const auto& [repo, record] : *records) names.push_back(repo);
  }
  Text::sort(names);
  // Every repository is checked on its own (its check and its references),
  // up to one per core at once; in the order of the names, each one's
  // verification (its events and failure) comes as if they ran one after
  // another. A repository that fails before its verification starts ends
  // the list there.
  std::vector<ChildRunner::Chain> verifications;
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
    verifications.push_back(verifyingChain(target + "/" + repo, repo, *expected.get(repo)));
  }
  run.runner.chainsInOrder(verifications, defaultThreads());
  if (stopped) throw *stopped;
}
