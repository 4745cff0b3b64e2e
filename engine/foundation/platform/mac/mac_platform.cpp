/*
 * Answers questions about a Mac by running the system's command-line tools through one injected
 * runner, shared with the volumes object, and reading what they print. The three checks throw when
 * their tool fails, so a caller never takes "could not find out" for a plain yes or no. Output
 * that is parsed goes through PropertyList or is split into lines. Copying only builds a command
 * for the caller to run, and ejection is handed to Eject without using the runner.
 */
#include "foundation/platform/mac/mac_platform.h"

#include <string_view>

#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/platform/eject_tool_run.h"
#include "foundation/platform/former_edition_job.h"
#include "foundation/platform/platform_text.h"
#include "foundation/property_list.h"
#include "foundation/text.h"

namespace {

// The first piece of a line split at blanks, empty pieces left out.
std::string_view firstPiece(std::string_view line) {
  // Only the blank separates, not the tab. "  /dev/disk3s5  97" gives "/dev/disk3s5", and a line
  // of blanks gives an empty view.
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::size_t end = line.find(' ', start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// A path handed to a tool as a plain argument: one that starts with "-" is
// written as "./-…" so the tool can never take it for an option.
std::string asOperand(const std::string& path) {
  return !path.empty() && path.front() == '-' ? "./" + path : path;
}

}  // namespace

// The runner is copied first and moved second. Members are initialised in the order of their
// declaration, so runner_ must stay declared before volumes_.
MacPlatform::MacPlatform(ToolRunner runner, std::string volumesFolder)
    : runner_(runner), volumes_(std::move(runner), std::move(volumesFolder)) {}

void MacPlatform::encryptedLocal(const std::string& path) {
  ToolResult df = runner_("/bin/df", {"-P", resolveLinks(path)});
  if (df.status != 0) throw RuntimeFailure(PlatformText::unableToLocateStaging);
  auto found = Text::splitNonEmpty(df.output, '\n');
  if (found.empty()) throw RuntimeFailure(PlatformText::unableToLocateStaging);
  // With -P each file system takes one line, so the last line starts with the device of the path,
  // after any header.
  std::string device(firstPiece(found.back()));
  // Only a device path goes on to the disk tool.
  if (device.rfind("/dev/", 0) != 0) throw RuntimeFailure(PlatformText::unableToLocateStaging);

  ToolResult disk = runner_(DiskTool::path, {"info", "-plist", device});
  if (disk.status != 0) throw Disconnected(PlatformText::unableToIdentify);
  auto dictionary = PropertyList::dictionary(disk.output);
  if (!dictionary) throw Disconnected(PlatformText::unableToIdentify);
  // A missing key or a value of another type, such as the number 1, counts as not true, so an
  // unreported fact fails the check.
  auto isTrue = [&](const char* key) {
    const JSON* value = dictionary->get(key);
    return value && value->boolValue() && *value->boolValue();
  };
  if (!isTrue("Internal") || !isTrue("FileVault")) {
    throw RuntimeFailure(PlatformText::onMac.stagingNotEncrypted);
  }
}

bool MacPlatform::legacyBusy() {
  ToolResult ps = runner_("/bin/ps", {"-axo", "command="});
  if (ps.status != 0) throw RuntimeFailure(PlatformText::cannotCheckLegacy);
  for (std::string_view line : Text::splitNonEmpty(ps.output, '\n')) {
    if (runsFormerEditionJob(line)) return true;
  }
  return false;
}

bool MacPlatform::vaultMounted(const std::string& path) {
  ToolResult hdiutil = runner_("/usr/bin/hdiutil", {"info", "-plist"});
  if (hdiutil.status != 0) throw RuntimeFailure(PlatformText::cannotCheckVault);
  auto dictionary = PropertyList::dictionary(hdiutil.output);
  if (!dictionary) throw RuntimeFailure(PlatformText::cannotCheckVault);
  // "images" counts only as a list of dictionaries; anything else lists none.
  std::vector<std::string> imagePaths;
  const JSON* images = dictionary->get("images");
  if (!images || !images->arrayValue()) return false;
  for (const JSON& image : *images->arrayValue()) {
    // One entry that is no dictionary voids the whole list, even when an earlier entry names the
    // vault.
    if (!image.isObject()) return false;
    const std::string* imagePath = image.getString("image-path");
    // An image without a path is entered as "/", which can match only a path that itself resolves
    // to "/".
    imagePaths.push_back(imagePath ? *imagePath : "/");
  }
  return listsResolvedPath(imagePaths, path);
}

std::vector<std::string> MacPlatform::copyTreeCommand(const std::string& source,
                                                      const std::string& destination) {
  return {"/usr/bin/ditto", "--rsrc",          "--extattr",
          "--acl",          asOperand(source), asOperand(destination)};
}

std::optional<EjectOutcome> MacPlatform::ejectVolume(const std::string& device) {
  return Eject::diskutilEject(device);
}
