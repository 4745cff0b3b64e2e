#include "foundation/paths.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

#ifndef __APPLE__
TEST(Paths, DefaultStateIsInTheUsersDataFolder) {
  ScopedEnv home("HOME", "/home/ann");
  struct Case {
    const char* dataHome;
    std::string expected;
  } cases[] = {
      {nullptr, "/home/ann/.local/share/Halvorn Backup"},
      {"", "/home/ann/.local/share/Halvorn Backup"},
      {"/data/ann", "/data/ann/Halvorn Backup"},
      // a relative data folder is invalid and ignored
      {"relative/share", "/home/ann/.local/share/Halvorn Backup"},
  };
  for (const auto& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(Paths::defaultState(), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
  }
}
#endif

}  // namespace
