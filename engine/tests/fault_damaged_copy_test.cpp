// A copy in the current recovery point damaged on the drive (a flipped byte,
// a cut file, a deleted copy, a named pipe or a socket in place of a file, a
// file added to a folder), for a folder and for a disk image: the restore
// test reports it, naming where the copy differs (by its path in the
// library, so the point it was found in) and how, and the next backup stages
// the source anew instead of carrying the bad copy forward; the undamaged
// source stays carried forward.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <ctime>
#include <string>
#include <tuple>

#include "sim_drive.h"
#include "test_support.h"

namespace {

enum class Damage { corrupted, truncated, deleted, pipe, socket, added };

// Puts a Unix socket in place of the file at path (bound by its name in its
// folder: a whole path can be too long for a socket address).
void makeSocket(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const ScopedWorkingFolder there(path.substr(0, slash));
  const std::string name = path.substr(slash + 1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  ASSERT_EQ(bound, 0) << std::strerror(errno);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Damage, std::string>>& info) {
  const Damage how = std::get<0>(info.param);
  const char* damage = how == Damage::corrupted   ? "Corrupted"
                       : how == Damage::truncated ? "Truncated"
                       : how == Damage::deleted   ? "Deleted"
                       : how == Damage::pipe      ? "Pipe"
                       : how == Damage::socket    ? "Socket"
                                                  : "Added";
  return damage + std::get<1>(info.param);
}

class DamagedCopy : public ::testing::TestWithParam<std::tuple<Damage, std::string>> {
 protected:
  void SetUp() override {
    sim.trust();
    sim.addDocsAndVault();
  }

  // Damages the current point's copy of component.
  void damage(Damage how, const std::string& component) const {
    const std::string item = sim.library + "/" + SimDrive::pathOf(sim.current(), component.c_str());
    // A file of the copy: the image itself, or a file inside the folder.
    const std::string file = component == "Vault" ? item : item + "/sub/b.txt";
    switch (how) {
      case Damage::corrupted: {
        std::string bytes = readFile(file);
        bytes[bytes.size() / 2] ^= 0x20;
        writeFile(file, bytes);
        break;
      }
      case Damage::truncated:
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(readFile(file).size() / 2)), 0);
        break;
      case Damage::deleted:
        removeTree(item);
        break;
      case Damage::pipe:
        ASSERT_EQ(::unlink(file.c_str()), 0);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
      case Damage::socket:
        ASSERT_EQ(::unlink(file.c_str()), 0);
        makeSocket(file);
        break;
      case Damage::added:
        writeFile(item + "/sub/x", "extra");
        break;
    }
  }

  // The restore test's detail for the damage of component, whose copy is
  // at item in the library ("Points/<id>/...").
  static std::string reported(Damage how, const std::string& component, const std::string& item) {
    const std::string failed = component + " backup verification failed: the copy on the drive ";
    // Where the copy differs: a file inside the folder, or the image itself.
    const std::string at =
        "differs at " + (component == "Vault" ? item : item + "/sub/b.txt") + " (";
    switch (how) {
      case Damage::corrupted:
      case Damage::truncated:
        return failed + at + "content)";
      case Damage::deleted:
        return failed + "is missing: " + item;
      case Damage::pipe:
        return failed + at + "FIFO in place of a file)";
      case Damage::socket:
        return failed + at + "socket in place of a file)";
      case Damage::added:
        return failed + "differs at " + item + "/sub/x (added)";
    }
    return {};
  }

  SimDrive sim;
};

TEST_P(DamagedCopy, IsReportedAndStagedAnewByTheNextBackup) {
  const auto& [how, name] = GetParam();
  const std::string other = name == "Docs" ? "Vault" : "Docs";
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  const JSON first = sim.current();
  damage(how, name);

  // The restore test names the damaged component.
  EXPECT_EQ(sim.engine({"audit"}).status, 1);
  const JSON audit = sim.record();
  EXPECT_EQ(text(audit, "status"), name == "Docs" ? "failed" : "partial");
  EXPECT_EQ(text(audit, "stage"), "Backup incomplete");
  EXPECT_EQ(text(audit, "detail"), reported(how, name, SimDrive::pathOf(first, name.c_str())));

  // The next backup copies the damaged source again, and only that one.
  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  const JSON repaired = sim.record();
  const std::string id = text(repaired, "runID");
  EXPECT_EQ(text(repaired, "status"), "completed");
  EXPECT_EQ(*repaired.get("components"), JSON::object({{name, "verified"}, {other, "unchanged"}}));
  const JSON current = sim.current();
  EXPECT_EQ(SimDrive::pathOf(current, name.c_str()).rfind("Points/" + id + "/", 0), 0u);
  EXPECT_EQ(SimDrive::pathOf(current, other.c_str()), SimDrive::pathOf(first, other.c_str()));
  const std::string copy = sim.library + "/" + SimDrive::pathOf(current, name.c_str());
  if (name == "Vault") {
    EXPECT_EQ(readFile(copy), readFile(sim.vault));
  } else {
    EXPECT_EQ(readFile(copy + "/sub/b.txt"), "beta");
  }
  EXPECT_EQ(sim.engine({"audit"}).status, 0) << sim.record().line();
}

// The image's copy of the first point, which the second point carries
// forward, becomes another kind of file; the third point stages the image
// anew and uses the second point's folder. The second point stays, and so
// does the copy it uses: the first point is not planned away.
class DamagedCarriedCopy : public DamagedCopy {};

TEST_P(DamagedCarriedCopy, KeepsThePointThatHoldsIt) {
  const auto& [how, name] = GetParam();
  // Points of one second need not sort in the order they were made.
  const auto nextSecond = [] {
    const std::time_t now = std::time(nullptr);
    ASSERT_TRUE(waitUntil([&] { return std::time(nullptr) > now; }));
  };
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  const std::string first = text(sim.current(), "runID");
  writeFile(sim.docs + "/a.txt", "alpha, changed");
  nextSecond();
  ASSERT_EQ(sim.engine({"run"}).status, 0);
  const JSON second = sim.current();
  ASSERT_EQ(SimDrive::pathOf(second, name.c_str()).rfind("Points/" + first + "/", 0), 0u);
  damage(how, name);
  nextSecond();
  ASSERT_EQ(sim.engine({"run"}).status, 0) << sim.record().line();
  const std::string third = text(sim.current(), "runID");
  ASSERT_EQ(*sim.record().get("components"),
            JSON::object({{"Docs", "unchanged"}, {name, "verified"}}));

  const ProcessResult plan = sim.engine({"plan-prune", "--keep", "1"});
  ASSERT_EQ(plan.status, 0) << plan.out;
  EXPECT_EQ(*plan.answer().get("remove"), JSON::array()) << plan.out;
  EXPECT_EQ(*plan.answer().get("kept"), JSON::array({third}));
  const ProcessResult pruned = sim.engine({"prune", "--keep", "1"});
  ASSERT_EQ(pruned.status, 0) << pruned.out;
  EXPECT_EQ(*pruned.answer().get("removed"), JSON::array());
  EXPECT_TRUE(exists(sim.library + "/Points/" + first));
}

INSTANTIATE_TEST_SUITE_P(AnotherKindOfFile, DamagedCarriedCopy,
                         ::testing::Combine(::testing::Values(Damage::pipe, Damage::socket),
                                            ::testing::Values("Vault")),
                         caseName);

INSTANTIATE_TEST_SUITE_P(EveryDamage, DamagedCopy,
                         ::testing::Combine(::testing::Values(Damage::corrupted, Damage::truncated,
                                                              Damage::deleted, Damage::pipe,
                                                              Damage::socket),
                                            ::testing::Values("Docs", "Vault")),
                         caseName);
INSTANTIATE_TEST_SUITE_P(AFolderOnly, DamagedCopy,
                         ::testing::Combine(::testing::Values(Damage::added),
                                            ::testing::Values("Docs")),
                         caseName);

}  // namespace
