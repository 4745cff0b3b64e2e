/*
 * Checks the cancel action against a temporary state folder. The fixture writes a status.json,
 * calls Actions::cancel with an Invocation built by hand and then looks at the exit status and at
 * the marker file, since a refused call must leave none behind.
 */
#include <gtest/gtest.h>

#include "backup/actions.h"
#include "backup/engine_test_platform.h"
#include "foundation/settings.h"
#include "test_support.h"

namespace {

constexpr const char* runId = "20260101T101010Z-0123456789";

class CancelActionTest : public ::testing::Test {
 protected:
  // Without an id the option is left out of the values altogether, which is not the same as an
  // empty id.
  int cancel(std::optional<std::string> id = runId) {
    Invocation call;
    call.action = "cancel";
    call.state = dir.path();
    if (id) call.values["run-id"] = *id;
    return Actions::cancel(call);
  }
  std::string marker(const std::string& id = runId) const { return dir / ("cancel-" + id); }
  void status(const std::string& text) const { writeFile(dir / "status.json", text); }

  TempDir dir;
};

TEST_F(CancelActionTest, MarksTheRunningRunNamedByItsId) {
  Settings::atomicWrite(dir / "status.json",
                        JSON::object({{"runID", runId}, {"status", "running"}}));
  EXPECT_EQ(cancel(), 0);
  EXPECT_EQ(readFile(marker()), "");
  EXPECT_EQ(fileMode(marker()), 0600);
  writeFile(marker(), "kept", 0600);
  EXPECT_EQ(cancel(), 0);  // an existing marker is opened, not truncated
  EXPECT_EQ(readFile(marker()), "kept");
}

TEST_F(CancelActionTest, RefusesEverythingElseAndCreatesNothing) {
  const std::string running =
      std::string("{\"runID\": \"") + runId + "\", \"status\": \"running\"}";
  struct Case {
    const char* name;
    std::optional<std::string> status;  // absent: no status.json
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"no status file", std::nullopt, runId},
      {"not JSON", "{running", runId},
      {"not an object", "[\"running\"]", runId},
      {"ended run", std::string("{\"runID\": \"") + runId + "\", \"status\": \"completed\"}",
       runId},
      {"other run id", running, "20260101T101010Z-9999999999"},
      {"no run id", running, std::nullopt},
      {"run id not a text", "{\"runID\": 5, \"status\": \"running\"}", "5"},
  };
  for (const auto& c : cases) {
    ::unlink((dir / "status.json").c_str());
    if (c.status) status(*c.status);
    EXPECT_EQ(cancel(c.id), 1) << c.name;
    // The case without an id checks the default marker, so a call that fell back to the running
    // run would show up.
    EXPECT_FALSE(exists(marker(c.id.value_or(runId)))) << c.name;
  }
  // A failed create.
  status(running);
  // A folder at the marker's path makes the open for writing fail, although the record names this
  // run as running.
  makeDirs(marker(), 0700);
  EXPECT_EQ(cancel(), 1);
}

}  // namespace
