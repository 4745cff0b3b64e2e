#include "foundation/platform/linux/linux_root.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "foundation/paths.h"
#include "test_support.h"

namespace {

// Where a link under the root leads, as sysfs and /dev store their links:
// relative to the link's folder, or absolute from the root, never above it.
TEST(LinuxRoot, LinkDestinationIsLexicalAndStaysUnderTheRoot) {
  const struct Case {
    std::string link, target;
    std::optional<std::string> destination;
  } cases[] = {
      {"sys/class/block/sda", "../../devices/pci0/block/sda", "sys/devices/pci0/block/sda"},
      {"dev/disk/by-uuid/x", "../../sdb1", "dev/sdb1"},
      {"a/link", "/abs/x", "abs/x"},
      {"a/link", "//abs/x", "abs/x"},
      {"a/link", "../../../../up", "up"},
      {"a/link", "./b/./c/", "a/b/c"},
      {"top", "x/../y", "y"},
      {"top", "..", ""},
      {"a/missing", "", std::nullopt},  // no link at all
  };
  TempDir root;
  for (const Case& c : cases) {
    makeDirs(splitPath(root / c.link).first);
    ::unlink((root / c.link).c_str());
    if (!c.target.empty()) {
      ASSERT_EQ(::symlink(c.target.c_str(), (root / c.link).c_str()), 0);
    }
    EXPECT_EQ(LinuxRoot(root.path()).linkDestination(c.link), c.destination) << c.target;
  }
}

}  // namespace
