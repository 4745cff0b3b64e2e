// Malformed documents where the engine reads them: "settings.json" in the
// state folder, and on the drive "CURRENT.json", a point's "manifest.json" and
// the trust marker. Every action ends with an exit status (never a signal)
// and an answer or run record that names the problem, and nothing that was
// there is overwritten or lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_drive.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

// The bytes of a document, shown short in test names and failures.
struct Document {
  std::string bytes;
  Document(const char* text) : bytes(text) {}
  Document(std::string text) : bytes(std::move(text)) {}
};
void PrintTo(const Document& document, std::ostream* out) {
  *out << ::testing::PrintToString(document.bytes.substr(0, 40)) << " (" << document.bytes.size()
       << " bytes)";
}

const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');

// Texts that are not JSON at all.
const std::vector<Document> notJSON = {
    "",                                 // empty
    "{\"drives\": [{\"uuid\": \"0D1A",  // cut short
    "not json",                         //
    "\xff\xfe{\x00}"s,                  // binary
    "{\"a\": \"nul \x00 inside\"}"s,    // a raw control character in a text
    "1e999",                            // a number out of range
    deep,                               // nesting deeper than any document
    "{\"a\": \"\xc3\x28\"}",            // a text that is not UTF-8
};

// Each case's name: its position.
std::string position(const ::testing::TestParamInfo<Document>& info) {
  return "Case" + std::to_string(info.index);
}

void expectNoSignal(const ProcessResult& result, const std::string& what) {
  EXPECT_EQ(result.signal, 0) << what << " ended on a signal";
}

// --- settings.json ---------------------------------------------------------------

class MalformedSettings : public ::testing::TestWithParam<Document> {};

// The answering actions answer with the text; "run", "audit" and "eject",
// which answer with nothing, write their own records: the run record (status,
// history, log) and the ejection log.
TEST_P(MalformedSettings, EveryActionNamesTheFileAndNothingOverwritesIt) {
  SimDrive sim;
  makeDirs(sim.state);
  const std::string settings = sim.state + "/settings.json";
  writeFile(settings, GetParam().bytes, 0600);
  const std::string unreadable =
      "The file \"" + settings + "\" couldn't be read because it isn't in the correct format.";
  const std::vector<std::vector<std::string>> answering = {
      {"sources"},
      {"drives"},
      {"trust", "--uuid", SimDrive::uuid, "--name", "Office"},
      {"add-source", "--name", "Docs", "--type", "folder", "--path", sim.home / "src"},
      {"mark", "--uuid", SimDrive::uuid},
  };
  for (const auto& args : answering) {
    const ProcessResult result = sim.engine(args);
    expectNoSignal(result, args[0]);
    EXPECT_EQ(result.status, 1) << args[0] << result.out;
    const JSON answer = result.answer();
    EXPECT_EQ(answer.get("ok") ? *answer.get("ok") : JSON(), JSON(false)) << args[0];
    EXPECT_NE(text(answer, "error").find(unreadable), std::string::npos)
        << args[0] << ": " << result.out;
  }
  for (const char* action : {"run", "audit"}) {
    const ProcessResult result = sim.engine({action});
    expectNoSignal(result, action);
    EXPECT_EQ(result.status, 1) << action;
    EXPECT_EQ(result.err.rfind("halvorn-engine: " + unreadable, 0), 0u)
        << action << ": " << result.err;
    const JSON record = sim.record();
    const std::string id = text(record, "runID");
    EXPECT_EQ(text(record, "status"), "failed") << action;
    EXPECT_EQ(text(record, "stage"), "Backup incomplete") << action;
    EXPECT_EQ(text(record, "detail").rfind(unreadable, 0), 0u) << action << ": " << record.line();
    EXPECT_EQ(JSON::parse(readFile(sim.state + "/history/" + id + ".json")), record) << action;
    const std::string log = readFile(sim.state + "/logs/" + id + ".jsonl");
    EXPECT_NE(log.find(JSON(text(record, "detail")).line()), std::string::npos) << action;
  }
  const ProcessResult ejected = sim.engine({"eject"});
  expectNoSignal(ejected, "eject");
  EXPECT_EQ(ejected.status, 1);
  const std::string log = readFile(sim.state + "/ejection.log");
  const std::string failed = "Ejection failed: " + unreadable;
  EXPECT_NE(log.find(" Ejection requested.\n"), std::string::npos) << log;
  EXPECT_NE(log.find(failed), std::string::npos) << log;
  EXPECT_EQ(log.back(), '\n');
  EXPECT_NE(ejected.out.find(failed), std::string::npos) << ejected.out;
  EXPECT_EQ(readFile(settings), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(NotJSONOrNoObject, MalformedSettings,
                         ::testing::Values(notJSON[0], notJSON[1], notJSON[2], notJSON[3],
                                           notJSON[4], notJSON[5], notJSON[6], notJSON[7], "[1, 2]",
                                           "5"),
                         position);

// --- Documents on the drive, after one backup -------------------------------------

class OnTheDrive : public ::testing::TestWithParam<Document> {
 protected:
  void SetUp() override {
    sim.trust();  // also writes the trust marker
    sim.addDocsAndVault();
    ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
    point = text(sim.record(), "runID");
    writeFile(sim.docs + "/a.txt", "alpha, changed");  // the next backup publishes
  }

  // Runs an action that must not end on a signal; its exit status.
  int run(const char* action) const {
    const ProcessResult result = sim.engine({action});
    expectNoSignal(result, action);
    return result.status;
  }

  // A key of the drive's row in the answer of "drives" (null when absent).
  JSON driveField(const char* key) const {
    const ProcessResult result = sim.engine({"drives"});
    expectNoSignal(result, "drives");
    EXPECT_EQ(result.status, 0) << result.out;
    const JSON answer = result.answer();
    const JSON* rows = answer.get("drives");
    const JSON* value = rows && rows->isArray() && !rows->arrayValue()->empty()
                            ? rows->arrayValue()->front().get(key)
                            : nullptr;
    return value ? *value : JSON();
  }

  SimDrive sim;
  std::string point;
};

// "CURRENT.json" that is not JSON: backups and restore tests refuse, naming
// the file, and leave the library as it was.
class MalformedCurrent : public OnTheDrive {};

TEST_P(MalformedCurrent, StopsBackupsAndRestoreTestsUntouched) {
  writeFile(sim.library + "/CURRENT.json", GetParam().bytes, 0600);
  for (const char* action : {"run", "audit"}) {
    EXPECT_EQ(run(action), 1) << action;
    EXPECT_EQ(text(sim.record(), "status"), "failed") << action;
    EXPECT_EQ(text(sim.record(), "detail")
                  .rfind("The file \"" + sim.library +
                             "/CURRENT.json\" couldn't be read because it isn't in the correct "
                             "format.",
                         0),
              0u)
        << action << ": " << text(sim.record(), "detail");
  }
  EXPECT_EQ(readFile(sim.library + "/CURRENT.json"), GetParam().bytes);
  EXPECT_EQ(names(sim.library + "/Points"), std::vector<std::string>{point});
  EXPECT_EQ(driveField("library"),
            JSON::object({{"runID", nullptr}, {"created", nullptr}, {"unreadable", true}}));
}

INSTANTIATE_TEST_SUITE_P(NotJSON, MalformedCurrent, ::testing::ValuesIn(notJSON), position);

// "CURRENT.json" that is JSON of the wrong shape counts as a point without
// usable items: the backup stages every source anew and publishes a sound point.
class MisshapenCurrent : public OnTheDrive {};

TEST_P(MisshapenCurrent, IsReplacedByASoundPoint) {
  writeFile(sim.library + "/CURRENT.json", GetParam().bytes, 0600);
  EXPECT_EQ(run("run"), 0) << sim.record().line();
  const JSON record = sim.record();
  EXPECT_EQ(text(record, "status"), "completed");
  EXPECT_EQ(*record.get("components"), JSON::object({{"Docs", "verified"}, {"Vault", "verified"}}));
  EXPECT_EQ(text(sim.current(), "runID"), text(record, "runID"));
  EXPECT_EQ(run("audit"), 0) << sim.record().line();
}

INSTANTIATE_TEST_SUITE_P(
    WrongShapes, MisshapenCurrent,
    ::testing::Values("[]", "{}", "{\"components\": 5}",
                      "{\"components\": {\"Docs\": 5, \"Vault\": \"Vault.img\"}}",
                      "{\"components\": {\"Docs\": {\"kind\": \"directory\", \"inventory\": 5},"
                      " \"Vault\": {\"kind\": \"file\", \"path\": 5, \"sha256\": 7}}}",
                      "{\"components\": {\"Docs\": {}, \"Vault\": {\"kind\": \"file\", "
                      "\"refs\": {}, \"path\": \"Points\"}}}"),
    position);

// A point's "manifest.json" that is not JSON or not an object: only the
// space check, which reads every manifest, is skipped; backups and restore
// tests go on, and the manifest stays as it is.
class MalformedManifest : public OnTheDrive {};

TEST_P(MalformedManifest, DoesNotStopBackupsOrRestoreTests) {
  const std::string manifest = sim.library + "/Points/" + point + "/manifest.json";
  writeFile(manifest, GetParam().bytes, 0600);
  EXPECT_EQ(run("run"), 0) << sim.record().line();
  EXPECT_EQ(text(sim.record(), "status"), "completed");
  EXPECT_EQ(run("audit"), 0) << sim.record().line();
  EXPECT_EQ(readFile(manifest), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(NotJSONOrNoObject, MalformedManifest,
                         ::testing::Values(notJSON[0], notJSON[3], notJSON[6], "[1, 2]"), position);

// A trust marker that does not hold the drive's token, whatever its form:
// the drive is refused before anything is written to it.
class MalformedMarker : public OnTheDrive {};

TEST_P(MalformedMarker, RefusesTheDriveAndWritesNothing) {
  const std::string marker = sim.library + "/.trust-marker";
  const std::string original = readFile(marker);
  if (GetParam().bytes == "<folder>") {
    removeTree(marker);
    makeDirs(marker);
  } else if (GetParam().bytes == "<link to the right marker>") {
    writeFile(sim.home / "marker-copy", original);
    removeTree(marker);
    ASSERT_EQ(::symlink((sim.home / "marker-copy").c_str(), marker.c_str()), 0);
  } else {
    writeFile(marker, GetParam().bytes, 0600);
  }
  const std::string current = readFile(sim.library + "/CURRENT.json");
  const auto library = names(sim.library);

  const std::string refusal =
      "This drive has the right ID but not its trust marker; it may be a different drive. "
      "Nothing was written to it";
  for (const char* action : {"run", "audit"}) {
    EXPECT_EQ(run(action), 69) << action;
    EXPECT_EQ(text(sim.record(), "status"), "skipped") << action;
    EXPECT_EQ(text(sim.record(), "detail"), refusal) << action;
  }
  EXPECT_EQ(readFile(sim.library + "/CURRENT.json"), current);
  EXPECT_EQ(names(sim.library), library);
  EXPECT_EQ(names(sim.library + "/Points"), std::vector<std::string>{point});
  // The list says what a run does with the drive.
  EXPECT_EQ(driveField("markerOK"), JSON(false));
  EXPECT_EQ(driveField("eligible"), JSON(false));
  EXPECT_EQ(driveField("problems"), JSON::array({refusal}));
}

INSTANTIATE_TEST_SUITE_P(
    AnyForm, MalformedMarker,
    ::testing::Values(notJSON[0], notJSON[2], notJSON[3], notJSON[6], "[]", "{\"marker\": 5}",
                      "{\"marker\": \"0000000000000000000000000000000000000000000000000000000000"
                      "000000\"}",
                      "<folder>", "<link to the right marker>"),
    position);

}  // namespace
