#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "backup/held_lock.h"
#include "backup/retention.h"
#include "backup/retention_test_library.h"
#include "durability_record.h"
#include "foundation/errors.h"
#include "foundation/fd.h"

namespace {

using Texts = std::vector<std::string>;

Texts texts(const JSON* array) {
  Texts out;
  if (array && array->arrayValue())
    for (const auto& t : *array->arrayValue()) out.push_back(*t.string());
  return out;
}

std::string engineError(const std::function<void()>& action) {
  try {
    action();
  } catch (const EngineError& e) {
    return e.message;
  }
  return "no EngineError";
}

// A, B, C oldest first; each point stores one item; carries says which
// items of older points a newer point uses.
struct Chain : TestLibrary {
  std::map<std::string, std::string> items;  // id -> its own item path
  void add(const std::string& id, const Texts& carries = {}) {
    items[id] = file(id, "item/" + id + ".img", std::string(5000, 'x'));
    std::map<std::string, std::string> components = {{"own", items[id]}};
    for (const auto& older : carries) components["from-" + older] = items.at(older);
    point(id, components);
  }
};

TEST(RetentionPlan, KeepMustBeAtLeastOneBeforeAnythingIsRead) {
  TempDir mount;
  for (auto keep : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0},
                    std::optional<std::int64_t>{-3}}) {
    EXPECT_EQ(engineError([&] { Retention::plan(mount.path(), keep); }),
              "Keep at least 1 recovery point");
    EXPECT_EQ(engineError([&] { Retention::prune(mount.path(), keep, "t", [](auto&) {}); }),
              "Keep at least 1 recovery point");
  }
}

TEST(RetentionPlan, EmptyLibraryPlansNothing) {
  TestLibrary lib;
  const JSON expected =
      JSON::object({{"remove", JSON::array()}, {"freed", 0}, {"token", nullptr}, {"keep", 4}});
  EXPECT_EQ(Retention::plan(lib.mount.path(), 4), expected);
  TempDir noLibrary;
  EXPECT_EQ(Retention::plan(noLibrary.path(), 4), expected);
  EXPECT_EQ(Retention::prune(lib.mount.path(), 4, std::nullopt, [](auto&) {}),
            JSON::object({{"removed", JSON::array()}, {"freed", 0}}));
}

TEST(RetentionPlan, KeepsNewestAndCurrentAndWhatTheyUse) {
  struct Case {
    const char* name;
    std::map<std::string, Texts> carries;
    std::string current;
    std::int64_t keep;
    Texts remove, kept;
  };
  const std::vector<Case> cases = {
      {"nothing carried", {}, "C", 1, {"A", "B"}, {"C"}},
      {"C carries B", {{"C", {"B"}}}, "C", 1, {"A"}, {"C"}},
      {"current older than newest", {}, "B", 1, {"A"}, {"B", "C"}},
      {"keep two", {}, "C", 2, {"A"}, {"B", "C"}},
      {"keep more than there are", {}, "C", 9, {}, {"A", "B", "C"}},
      // B stays for C, and B itself uses A: A must stay too.
      {"chain through a staying point", {{"B", {"A"}}, {"C", {"B"}}}, "C", 1, {}, {"C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Chain lib;
    for (const std::string id : {"A", "B", "C"})
      lib.add(id, c.carries.count(id) ? c.carries.at(id) : Texts{});
    lib.current(c.current);
    const JSON plan = Retention::plan(lib.mount.path(), c.keep);
    EXPECT_EQ(texts(plan.get("remove")), c.remove);
    EXPECT_EQ(texts(plan.get("kept")), c.kept);
    EXPECT_EQ(*plan.get("keep"), JSON(c.keep));
    EXPECT_EQ(*plan.get("note"), JSON("Dry run: nothing was changed"));
    std::int64_t freed = 0;
    for (const auto& id : c.remove) freed += lib.size({lib.items[id], lib.manifest(id)});
    EXPECT_EQ(*plan.get("freed"), JSON(freed));
    if (c.remove.empty())
      EXPECT_TRUE(plan.get("token")->isNull());
    else
      EXPECT_EQ(*plan.get("token"), JSON(Retention::token(lib.mount.path(), c.keep, c.remove)));
  }
}

// A point that stays only because a kept point uses it protects what it
// uses in turn, also through an empty folder and through several points.
// Backups and restore tests go by "CURRENT.json": when the current point's
// manifest lacks a component that "CURRENT.json" names (edited, damaged),
// the point that holds that component's only copy stays, and the plan says
// why.
TEST(RetentionPlan, KeepsWhatCurrentUsesWhenItsManifestDisagrees) {
  Chain lib;
  lib.add("A");
  lib.add("B");
  const auto components = [&](const Texts& ids) {
    JSON items = JSON(JSON::Object());
    for (const auto& id : ids)
      items.set("from-" + id, JSON::object({{"kind", "file"}, {"path", lib.items[id]}}));
    return JSON::object({{"runID", "B"}, {"components", items}});
  };
  writeFile(lib.path("CURRENT.json"), components({"A", "B"}).pretty(), 0600);
  const JSON plan = Retention::plan(lib.mount.path(), 1);
  EXPECT_EQ(texts(plan.get("remove")), Texts{});
  EXPECT_EQ(*plan.get("note"),
            JSON("Dry run: nothing was changed. CURRENT.json and the current point's manifest "
                 "disagree; everything either uses is kept"));

  // When the two agree, the note is the plain one and A can go.
  writeFile(lib.path("CURRENT.json"), components({"B"}).pretty(), 0600);
  writeFile(lib.path("Points/B/manifest.json"), components({"B"}).pretty(), 0600);
  const JSON agreeing = Retention::plan(lib.mount.path(), 1);
  EXPECT_EQ(texts(agreeing.get("remove")), Texts{"A"});
  EXPECT_EQ(*agreeing.get("note"), JSON("Dry run: nothing was changed"));
}

TEST(RetentionPlan, StayingPointsProtectWhatTheyUse) {
  Chain lib;
  makeDirs(lib.path("Points/A/empty"), 0700);
  lib.point("A", {{"e", "Points/A/empty"}});
  lib.add("B");
  lib.add("C", {"B"});
  lib.point("C", {{"own", lib.items["C"]}, {"b", lib.items["B"]}, {"e", "Points/A/empty"}});
  lib.add("D");
  lib.add("E", {"C"});
  lib.add("F");
  lib.add("G", {"E"});
  lib.current("G");
  // Kept: G. G uses E, E uses C, C uses B and A's empty folder; nothing uses D or F.
  const JSON plan = Retention::plan(lib.mount.path(), 1);
  EXPECT_EQ(texts(plan.get("remove")), (Texts{"D", "F"}));
}

TEST(RetentionPlan, RefusesWhenAKeptPointHasNoManifest) {
  for (const std::string current : {"Z", "C"}) {
    SCOPED_TRACE(current);
    Chain lib;
    lib.add("A");
    lib.add("B");
    lib.file("C", "item", "data");  // no manifest
    lib.current(current);
    EXPECT_EQ(engineError([&] { Retention::plan(lib.mount.path(), 1); }),
              "A recent recovery point has no manifest; nothing was planned");
  }
  Chain lib;
  lib.file("A", "item", "data");  // an old point without a manifest is never removed
  lib.add("B");
  lib.add("C");
  lib.current("C");
  EXPECT_EQ(texts(Retention::plan(lib.mount.path(), 1).get("remove")), (Texts{"B"}));
}

TEST(RetentionPlan, TokenFingerprintsMountKeepAndRemoveList) {
  EXPECT_EQ(Retention::planText("/Volumes/Store", 3, {"A", "B"}),
            "[\"/Volumes/Store\", 3, [\"A\", \"B\"]]");
  EXPECT_EQ(Retention::planText("/m", 1, {}), "[\"/m\", 1, []]");
  const std::string base = Retention::token("/m", 1, {"A", "B"});
  EXPECT_EQ(base.size(), 16u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(base, Retention::token("/m", 1, {"A", "B"}));
  EXPECT_NE(base, Retention::token("/m", 2, {"A", "B"}));
  EXPECT_NE(base, Retention::token("/n", 1, {"A", "B"}));
  EXPECT_NE(base, Retention::token("/m", 1, {"A"}));
  EXPECT_NE(base, Retention::token("/m", 1, {"A", "B", "C"}));
}

TEST(RetentionPlan, QuotedTextEscapesPerUtf16Unit) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/Volumes/My Drive", "\"/Volumes/My Drive\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"Café", "\"Caf\\u00e9\""},
      {"e\xCC\x81", "\"e\\u0301\""},  // not normalised
      {"\xF0\x9F\x98\x80", "\"\\ud83d\\ude00\""},
      {"~ ", "\"~ \""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Retention::quotedText(text), quoted);
}

TEST(RetentionPrune, RemovesExactlyTheConfirmedPlan) {
  Chain lib;
  lib.add("A");
  lib.add("B");
  lib.add("C", {"B"});
  lib.current("C");
  makeDirs(lib.path("History"), 0700);
  writeFile(lib.path("History/keep-me.json"), "{}");
  const JSON plan = Retention::plan(lib.mount.path(), 1);
  ASSERT_EQ(texts(plan.get("remove")), (Texts{"A"}));

  Texts reports;
  const JSON answer = Retention::prune(lib.mount.path(), 1, *plan.get("token")->string(),
                                       [&](const std::string& t) { reports.push_back(t); });
  EXPECT_EQ(reports, (Texts{"Removing recovery point A"}));
  EXPECT_EQ(answer,
            JSON::object({{"removed", JSON::array({"A"})},
                          {"freed", *plan.get("freed")},
                          {"note", "History pointers to removed points are kept as a record"}}));
  EXPECT_FALSE(exists(lib.path("Points/A")));
  EXPECT_TRUE(exists(lib.path(lib.items["B"])));
  EXPECT_TRUE(exists(lib.path("CURRENT.json")));
  EXPECT_TRUE(exists(lib.path("History/keep-me.json")));
}

// A prune that stops part way (a failing drive here; a kill or a power loss
// alike) never leaves a point that is listed but lacks files: the point is
// renamed out of "Points" before anything in it is deleted, and the next
// prune removes what is left of it.
TEST(RetentionPrune, APointIsTakenOutOfTheListBeforeItIsDeleted) {
  Chain lib;
  lib.add("A");
  lib.add("B");
  lib.add("C");
  lib.current("C");
  const JSON plan = Retention::plan(lib.mount.path(), 1);
  ASSERT_EQ(texts(plan.get("remove")), (Texts{"A", "B"}));
  {
    DurabilityRecord record(lib.library, "syncFolder Points");
    EXPECT_THROW(Retention::prune(lib.mount.path(), 1, *plan.get("token")->string(),
                                  [](const std::string&) {}),
                 OSError);
    EXPECT_EQ(record.calls, (Texts{"rename Points/.removing-A", "syncFolder Points"}));
  }
  EXPECT_EQ(names(lib.path("Points")), (Texts{".removing-A", "B", "C"}));
  EXPECT_TRUE(exists(lib.path("Points/.removing-A/manifest.json")));
  // A removal killed half way: its folder without its manifest.
  makeDirs(lib.path("Points/.removing-old/item"), 0700);
  writeFile(lib.path("Points/.removing-old/item/part"), "x");

  const JSON summary = Retention::summary(lib.mount.path());
  Texts listed;
  for (const JSON& row : *summary.get("points")->arrayValue())
    listed.push_back(*row.getString("id"));
  EXPECT_EQ(listed, (Texts{"B", "C"}));

  const JSON again = Retention::plan(lib.mount.path(), 1);
  ASSERT_EQ(texts(again.get("remove")), (Texts{"B"}));
  Retention::prune(lib.mount.path(), 1, *again.get("token")->string(), [](const std::string&) {});
  EXPECT_EQ(names(lib.path("Points")), (Texts{"C"}));
}

// The files that listed points use but that are gone, as "<id>: <path>".
Texts missingFiles(const TestLibrary& lib) {
  Texts missing;
  const JSON summary = Retention::summary(lib.mount.path());
  for (const JSON& row : *summary.get("points")->arrayValue()) {
    const std::string id = *row.getString("id");
    const JSON manifest = JSON::parse(readFile(lib.path(lib.manifest(id))));
    for (const auto& [name, item] : *manifest.get("components")->object())
      if (!exists(lib.path(*item.getString("path")))) missing.push_back(id + ": " + name);
  }
  return missing;
}

// Stopped at any of its durable steps (a kill or a failing drive alike), a
// prune leaves no listed point that lacks a file it uses, though the points
// it removes use each other's files: every one leaves the list before any
// is deleted, one that uses another's files before that other. The next
// prune removes the rest.
TEST(RetentionPrune, StoppedAtAnyStepLeavesEveryListedPointWhole) {
  const auto build = [](Chain& lib) {
    lib.add("A");
    lib.add("B", {"A"});
    lib.add("C", {"A", "B"});
    lib.add("D");
    lib.current("D");
  };
  Texts steps;
  {
    Chain lib;
    build(lib);
    const JSON plan = Retention::plan(lib.mount.path(), 1);
    DurabilityRecord record(lib.library);
    Retention::prune(lib.mount.path(), 1, *plan.get("token")->string(), [](const std::string&) {});
    for (const std::string& call : record.calls)
      if (std::find(steps.begin(), steps.end(), call) == steps.end()) steps.push_back(call);
  }
  ASSERT_FALSE(steps.empty());
  for (const std::string& step : steps) {
    SCOPED_TRACE(step);
    Chain lib;
    build(lib);
    const JSON plan = Retention::plan(lib.mount.path(), 1);
    ASSERT_EQ(texts(plan.get("remove")), (Texts{"A", "B", "C"}));
    {
      DurabilityRecord record(lib.library, step);
      EXPECT_THROW(Retention::prune(lib.mount.path(), 1, *plan.get("token")->string(),
                                    [](const std::string&) {}),
                   OSError);
    }
    EXPECT_EQ(missingFiles(lib), Texts{});
    const JSON again = Retention::plan(lib.mount.path(), 1);
    const JSON* token = again.get("token");
    Retention::prune(lib.mount.path(), 1, token->string() ? *token->string() : std::string(),
                     [](const std::string&) {});
    EXPECT_EQ(names(lib.path("Points")), (Texts{"D"}));
  }
}

// What dead runs left in "Points" goes, each pending point out of the list
// first: a writer that took no lock (an older engine) then finds its folder
// gone when it publishes, instead of naming a half-removed one. A folder
// that a live process holds a lock on is its own, and stays.
TEST(RetentionLeftovers, PendingPointsGoHiddenFirstUnlessHeld) {
  TestLibrary lib;
  lib.file(".pending-dead", "00 Docs/Docs/a.txt", "a");
  makeDirs(lib.path("Points/.pending-live"), 0700);
  const std::string live = lib.path("Points/.pending-live");
  auto held =
      HeldLock::take(UniqueFd(::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), live);
  ASSERT_TRUE(held);
  {
    DurabilityRecord record(lib.library);
    Retention::removePendingPoints(lib.library);
    EXPECT_EQ(record.calls, (Texts{"rename Points/.removing-.pending-dead", "syncFolder Points"}));
  }
  EXPECT_EQ(names(lib.path("Points")), (Texts{".pending-live"}));
  held.reset();
  Retention::removePendingPoints(lib.library);
  EXPECT_EQ(names(lib.path("Points")), Texts{});
}

TEST(RetentionPrune, WrongOrStaleTokenRemovesNothing) {
  Chain lib;
  lib.add("A");
  lib.add("B");
  lib.current("B");
  const std::string stale = *Retention::plan(lib.mount.path(), 1).get("token")->string();
  lib.add("C");  // a new backup makes B removable too: the plan changed
  lib.current("C");
  const std::string refusal =
      "The plan changed or was not confirmed; run plan-prune again and confirm it";
  for (const std::optional<std::string>& token :
       {std::optional<std::string>{}, std::optional<std::string>{""},
        std::optional<std::string>{stale}, std::optional<std::string>{"0123456789abcdef"}}) {
    Texts reports;
    EXPECT_EQ(engineError([&] {
                Retention::prune(lib.mount.path(), 1, token,
                                 [&](const std::string& t) { reports.push_back(t); });
              }),
              refusal);
    EXPECT_TRUE(reports.empty());
  }
  for (const std::string id : {"A", "B", "C"}) EXPECT_TRUE(exists(lib.path(lib.items[id])));
}

// Links planted anywhere on the way lead no removal outside the point.
TEST(RetentionPrune, RemovalNeverFollowsLinks) {
  TempDir outside;
  makeDirs(outside / "victim", 0700);
  writeFile(outside / "victim/precious", "keep");

  Chain lib;
  lib.add("A");
  ASSERT_EQ(::symlink((outside / "victim").c_str(), lib.path("Points/A/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "victim/precious").c_str(), lib.path("Points/A/filelink").c_str()),
            0);
  lib.add("B");
  lib.current("B");
  const JSON plan = Retention::plan(lib.mount.path(), 1);
  ASSERT_EQ(texts(plan.get("remove")), (Texts{"A"}));
  Retention::prune(lib.mount.path(), 1, *plan.get("token")->string(), [](auto&) {});
  EXPECT_FALSE(exists(lib.path("Points/A")));
  EXPECT_EQ(readFile(outside / "victim/precious"), "keep");

  // A point folder, "Points" or the library replaced by a link is refused.
  const std::string unsafe = "Unsafe recovery point path; nothing more was removed";
  ASSERT_EQ(::symlink((outside / "victim").c_str(), lib.path("Points/L").c_str()), 0);
  EXPECT_EQ(engineError([&] { Retention::hidePoints(lib.library, {"L"}); }), unsafe);
  EXPECT_EQ(engineError([&] { Retention::hidePoints(lib.library, {"missing"}); }), unsafe);
  EXPECT_EQ(engineError([&] { Retention::hidePoints(lib.library, {".."}); }), unsafe);
  EXPECT_EQ(engineError([&] { Retention::hidePoints(lib.library, {"B/item"}); }), unsafe);
  writeFile(lib.path("Points/file"), "x");
  EXPECT_EQ(engineError([&] { Retention::hidePoints(lib.library, {"file"}); }), unsafe);

  TempDir other;
  makeDirs(other / "lib/Points/B", 0700);
  writeFile(other / "lib/Points/B/x", "x");
  ASSERT_EQ(::rename(lib.path("Points").c_str(), lib.path("Points-moved").c_str()), 0);
  ASSERT_EQ(::symlink((other / "lib/Points").c_str(), lib.path("Points").c_str()), 0);
  EXPECT_EQ(engineError([&] { Retention::hidePoints(lib.library, {"B"}); }), unsafe);
  const std::string linkedLibrary = lib.mount / "linked";
  ASSERT_EQ(::symlink((other / "lib").c_str(), linkedLibrary.c_str()), 0);
  EXPECT_EQ(engineError([&] { Retention::hidePoints(linkedLibrary, {"B"}); }), unsafe);
  EXPECT_TRUE(exists(other / "lib/Points/B/x"));
  EXPECT_EQ(readFile(outside / "victim/precious"), "keep");
}

bool setImmutable(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  int flags = 0;
  if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags |= FS_IMMUTABLE_FL;
  return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

TEST(RetentionPrune, ClearsImmutableFlagsOfItsOwnFiles) {
  Chain lib;
  lib.add("A");
  makeDirs(lib.path("Points/A/locked-dir"), 0700);
  writeFile(lib.path("Points/A/locked-dir/inner"), "x");
  if (!setImmutable(lib.path("Points/A/locked-dir/inner")) ||
      !setImmutable(lib.path("Points/A/locked-dir")) || !setImmutable(lib.path(lib.items["A"])))
    GTEST_SKIP() << "the immutable flag needs root and a file system that supports it";
  lib.add("B");
  lib.current("B");
  const JSON plan = Retention::plan(lib.mount.path(), 1);
  ASSERT_EQ(texts(plan.get("remove")), (Texts{"A"}));
  Retention::prune(lib.mount.path(), 1, *plan.get("token")->string(), [](auto&) {});
  EXPECT_FALSE(exists(lib.path("Points/A")));
}

}  // namespace
