// The engine's command line and source actions, driven through the binaries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "test_support.h"

namespace {

// The three escaped bytes are the UTF-8 form of an ellipsis. The usage test compares the whole of
// standard error with this prefix, the case's message and a newline, so extra output of any kind
// fails it.
const std::string usagePrefix =
    "usage: halvorn-engine ACTION [--option value \xE2\x80\xA6]\nhalvorn-engine: error: ";

// A private home folder and a state folder (not made yet) for one test.
class EngineCommandLine : public ::testing::Test {
 protected:
  // The program's path goes in front of the arguments, as argv[0]. HOME is the test's own
  // temporary folder, so "~" and the default state folder resolve inside it and not in the real
  // home of whoever runs the tests.
  ProcessResult engine(std::vector<std::string> args, const std::string& cwd = {},
                       const std::string& program = HALVORN_ENGINE) {
    args.insert(args.begin(), program);
    return runProcess(args, {{"HOME", home.path()}}, cwd);
  }
  // Adds the test's state folder after the given arguments. Tests that need the default, a
  // relative or an unusable state folder call engine() directly.
  ProcessResult action(std::vector<std::string> args) {
    args.push_back("--state");
    args.push_back(state);
    return engine(args);
  }
  JSON parsed(const std::string& text) { return JSON::parse(text); }

  TempDir home;
  TempDir work;
  // Built from work, so it must stay declared after it: members are initialised in declaration
  // order. Neither "deep" nor the folder below it exists at first, so the first action has to make
  // both.
  std::string state = work / "deep/Halvorn Backup";
};

// The steps build on each other through one settings.json: the counts 1, 2 and 3 in the answers,
// and the later listing and refusal, hold only in this order.
TEST_F(EngineCommandLine, SourcesLifecycleInAFreshStateFolder) {
  makeDirs(home / "Documents");
  makeDirs(home / "Code/app.git");
  makeDirs(home / "Code/lib.git");
  writeFile(home / "Vault.sparsebundle.dmg", "image bytes");

  // Name and path are given untidily on purpose. The blanks around the name are gone in the
  // answer, and the listing further down shows the path without its ".." and trailing slash.
  ProcessResult added = action({"add-source", "--name", " Documents ", "--type", "folder", "--path",
                                home / "Documents/../Documents/"});
  EXPECT_EQ(added.status, 0) << added.err;
  // Compared as raw text, unlike the answers below, which pins the compact form, the key order and
  // the closing newline.
  EXPECT_EQ(added.out, "{\"added\":\"Documents\",\"ok\":true,\"sources\":1}\n");
  EXPECT_EQ(fileMode(state), 0700);
  EXPECT_EQ(fileMode(state + "/settings.json"), 0600);

  // This call uses the "--option=value" form. The repository list splits at its commas into "
  // lib.git ", an empty item and a tab; trimming and dropping blanks leaves just "lib.git", as the
  // listing shows.
  EXPECT_EQ(action({"add-source", "--name=Code", "--type=git", "--path=" + home / "Code", "--repos",
                    " lib.git ,,\t"})
                .answer(),
            parsed(R"({"added": "Code", "ok": true, "sources": 2})"));
  EXPECT_EQ(action({"add-source", "--name", "Vault", "--type", "image", "--path",
                    home / "Vault.sparsebundle.dmg"})
                .answer(),
            parsed(R"({"added": "Vault", "ok": true, "sources": 3})"));

  // disabling: "--enabled" left out counts as false
  ProcessResult disabled = action({"enable-source", "--name", "documents"});
  EXPECT_EQ(disabled.status, 0);
  // The name was given as "documents" and matched without regard to case; the answer carries the
  // stored spelling.
  EXPECT_EQ(disabled.answer(), parsed(R"({"name": "Documents", "enabled": false, "ok": true})"));

  ProcessResult removed = action({"remove-source", "--name", "VAULT"});
  EXPECT_EQ(removed.status, 0);
  // Here the answer repeats the name as it was typed, "VAULT", not the stored "Vault".
  EXPECT_EQ(removed.answer(), parsed(R"({"removed": "VAULT", "ok": true,
      "note": "Earlier recovery points still contain it; nothing was deleted"})"));

  ProcessResult listed = action({"sources"});
  EXPECT_EQ(listed.status, 0);
  // Code holds two repositories, but repoCount is 1 because the source is limited to lib.git.
  // Documents stays listed while disabled, and Vault is gone.
  EXPECT_EQ(listed.answer(), parsed(R"({"ok": true, "sources": [
      {"name": "Documents", "type": "folder", "path": ")" +
                                    home / "Documents" + R"(",
       "enabled": false, "problems": []},
      {"name": "Code", "type": "git", "path": ")" +
                                    home / "Code" + R"(", "enabled": true,
       "repos": ["lib.git"], "problems": [], "repoCount": 1}]})"));
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1);

  // a refusal: exit 2, the message as it stands, nothing changed
  const std::string before = readFile(state + "/settings.json");
  // Documents was disabled above and Vault removed, so Code is the last enabled source.
  ProcessResult refused = action({"remove-source", "--name", "Code"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.answer(),
            parsed(R"({"ok": false, "error": "At least one enabled source is required"})"));
  EXPECT_EQ(readFile(state + "/settings.json"), before);

  // the home folder holds the state folder's usual place
  ProcessResult whole = engine({"add-source", "--name", "Home", "--type", "folder", "--path", "~"});
  // This call went through engine() without "--state", so the state folder's default place lies
  // under HOME, which is what "~" names.
  EXPECT_EQ(whole.status, 2);
  EXPECT_EQ(
      whole.answer(),
      parsed(R"({"ok": false, "error": "Home: contains Halvorn Backup's own state folder"})"));

  // the folder where drives are mounted
  if (exists("/mnt")) {
    ProcessResult mounts =
        action({"add-source", "--name", "Mounts", "--type", "folder", "--path", "/mnt"});
    EXPECT_EQ(mounts.status, 2);
    EXPECT_EQ(
        mounts.answer(),
        parsed(
            R"({"ok": false, "error": "Mounts: contains /mnt, where backup drives are mounted"})"));
  }
}

TEST_F(EngineCommandLine, UsageErrorsGoToStandardErrorWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "the following arguments are required: action"},
      {{"sources", "--bogus", "1"}, "unrecognized arguments: --bogus"},
      {{"--nope=1"}, "unrecognized arguments: --nope=1"},
      {{"sources", "again"}, "unrecognized arguments: again"},
      {{"sources", "--state"}, "argument --state: expected one argument"},
      {{"backup"}, "argument action: invalid choice: 'backup'"},
      {{"add-source", "--type", "tarball"}, "argument --type: invalid choice: 'tarball'"},
      {{"enable-source", "--enabled", "yes"}, "argument --enabled: invalid choice: 'yes'"},
      {{"sources", "--keep", "two"}, "argument --keep: invalid int value: 'two'"},
      {{"copy-worker", "--source", "/a", "--destination", "/b"},
       "copy-worker needs --source, --destination and --progress"},
      // a byte that is not UTF-8 never reaches "settings.json" or an answer
      {{"add-source", "--name", "x", "--type", "folder", "--path", "/home/me/src/x\xFF"},
       "argument --path: the value is not valid UTF-8 text"},
      {{"trust", "--uuid", "0D1A5C2E", "--name", "Backup \xFF"},
       "argument --name: the value is not valid UTF-8 text"},
      {{"remove-source", "--name", "a\xFF"}, "argument --name: the value is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Goes in front, as a single argument, so that the case ending in a bare "--state" still ends
    // with an option that lacks its value. The empty case still has no action.
    args.insert(args.begin(), "--state=" + state);
    ProcessResult result = engine(args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, usagePrefix + c.message + "\n");
  }
  // Every case named a state folder, so this shows that arguments are checked before the folder is
  // made.
  EXPECT_FALSE(exists(state)) << "a usage error touched the state folder";
}

TEST_F(EngineCommandLine, FailuresAnswerOkFalse) {
  // a state folder that cannot be made: reported like an action failure
  writeFile(work / "file", "");
  ProcessResult blocked = engine({"sources", "--state", work / "file/state"});
  EXPECT_EQ(blocked.status, 1);
  // Error 20 is ENOTDIR: "file" is a regular file, so no folder can be made below it.
  EXPECT_EQ(blocked.answer(), parsed(R"({"ok": false, "error":
      "Unexpected problem (OSError): [Errno 20] Not a directory: ')" +
                                     work / "file/state" + R"('"})"));

  // volume facts that are not available: a technical failure, exit 1
  ProcessResult unavailable =
      runProcess({HALVORN_ENGINE_SIM, "drives", "--state", state},
                 {{"HOME", home.path()}, {"HALVORN_SIMULATED_VOLUMES", std::nullopt}});
  EXPECT_EQ(unavailable.status, 1);
  const JSON answer = unavailable.answer();
  // A missing "ok" is compared as a default JSON value, so it fails the check instead of
  // dereferencing null.
  EXPECT_EQ(answer.get("ok") ? *answer.get("ok") : JSON(), JSON(false)) << unavailable.out;
  // Must be an ASSERT, since the next line dereferences the result.
  ASSERT_TRUE(answer.getString("error"));
  EXPECT_TRUE(answer.getString("error")->starts_with("Unexpected problem (RuntimeError): "));

  // settings that cannot be loaded stop a run before it starts
  makeDirs(state);
  // The link's target does not exist, yet the expected message is about the link itself and not
  // about a missing file.
  ASSERT_EQ(symlink("elsewhere.json", (state + "/settings.json").c_str()), 0);
  ProcessResult run = action({"run"});
  EXPECT_EQ(run.status, 1);
  // Unlike the source actions, a run reports this failure as plain text on standard error, with no
  // JSON answer.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "halvorn-engine: Settings file cannot be a link\n");
}

TEST_F(EngineCommandLine, PresetBesideTheProgramAndRelativeFolders) {
  // a copy of the engine with a preset beside it, started through a link
  makeDirs(work / "app/Resources");
  makeDirs(work / "bin");
  const std::string program = work / "app/Resources/halvorn-engine";
  // A real copy, made executable, because the preset is looked for beside the program and the
  // built engine's own folder must not take part.
  writeFile(program, readFile(HALVORN_ENGINE), 0755);
  makeDirs(home / "Pictures");
  writeFile(work / "app/Resources/config.json",
            R"({"sources": [{"name": "Pictures", "type": "folder", "path": ")" + home / "Pictures" +
                R"("}], "libraryExtras": ["Read Me.txt"]})");
  // No config.json lies in "bin", so listing Pictures below proves that the link is followed to
  // the real program before the preset is looked for.
  ASSERT_EQ(symlink(program.c_str(), (work / "bin/engine").c_str()), 0);

  ProcessResult listed =
      engine({"sources", "--state", "rel/state"}, work.path(), work / "bin/engine");
  EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
  // The preset gives no "enabled" key; the listing shows such a source as enabled.
  EXPECT_EQ(listed.answer(),
            parsed(R"({"ok": true, "sources": [{"name": "Pictures",
      "type": "folder", "path": ")" +
                   home / "Pictures" + R"(", "enabled": true, "problems": []}]})"));
  EXPECT_TRUE(exists(work / "rel/state"));

  // the first change writes the preset's other keys into settings.json
  ProcessResult enabled =
      engine({"enable-source", "--name", "Pictures", "--enabled", "true", "--state", "rel/state"},
             work.path(), work / "bin/engine");
  EXPECT_EQ(enabled.status, 0);
  EXPECT_EQ(
      JSON::parse(readFile(work / "rel/state/settings.json")),
      parsed(R"({"sources": [{"name": "Pictures", "type": "folder", "path": ")" +
             home / "Pictures" + R"(", "enabled": true}], "libraryExtras": ["Read Me.txt"]})"));

  // "--config" relative to the working folder replaces the preset beside the program
  writeFile(work / "other.json", R"({"sources": null})");
  // Uses a new state folder, so the settings just saved in "rel/state" play no part. A null
  // "sources" reads as an empty list.
  EXPECT_EQ(engine({"sources", "--config", "other.json", "--state", "fresh"}, work.path(),
                   work / "bin/engine")
                .answer(),
            parsed(R"({"ok": true, "sources": []})"));
}

// Settings changes made at once by many engine processes all land: each
// one's read, change and write of "settings.json" waits for the others.
TEST_F(EngineCommandLine, ConcurrentSourceChangesAreAllKept) {
  constexpr int count = 40;
  std::vector<std::unique_ptr<ChildProcess>> adding;
  // All the processes are started before any is waited for, so that they overlap. The state folder
  // does not exist yet, so they also compete to make it.
  for (int i = 0; i < count; ++i) {
    const std::string folder = home / std::string("Folder ").append(std::to_string(i));
    makeDirs(folder);
    adding.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{HALVORN_ENGINE, "add-source", "--name",
                                 std::string("F").append(std::to_string(i)), "--type", "folder",
                                 "--path", folder, "--state", state},
        Environment{{"HOME", home.path()}}));
  }
  for (auto& child : adding) {
    const ProcessResult added = child->finish();
    EXPECT_EQ(added.status, 0) << added.out << added.err;
  }
  const JSON listed = action({"sources"}).answer();
  std::vector<std::string> kept;
  for (const JSON& row : *listed.get("sources")->arrayValue())
    kept.push_back(*row.getString("name"));
  // A lost update shows up as a smaller count: if two processes both read five sources and each
  // wrote back six, one addition would vanish although both exited with 0.
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(count)) << listed.line();
}

}  // namespace
