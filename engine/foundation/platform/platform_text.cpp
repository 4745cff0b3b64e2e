/*
 * Words the message for an ejection that failed, with or without a known blocking process. Both
 * functions fit the ejectFailed pointer of PlatformText::Set, so callers holding a Set get the
 * wording of its platform.
 */
#include "foundation/platform/platform_text.h"

#include "foundation/paths.h"

namespace PlatformText {

std::string macEjectFailed(const std::optional<std::string>& dissenter) {
  if (!dissenter) return "macOS could not eject the drive after three attempts. Do not unplug.";
  const std::string name = lastComponent(*dissenter);
  // These processes serve disk images, so the advice is to eject the images instead of quitting a
  // program by name. Only the last path component is compared.
  if (name == "diskimagesiod" || name == "diskimages-helper")
    return "macOS could not eject the drive: a disk image is still open or being read. Eject "
           "open disk images in the Finder sidebar, then try again. Do not unplug.";
  return "macOS could not eject the drive: " + name + " is using it. Quit " + name +
         ", then try again. Do not unplug.";
}

std::string linuxEjectFailed(const std::optional<std::string>& dissenter) {
  if (!dissenter)
    return "The drive could not be unmounted and powered off after three attempts. Do not "
           "unplug.";
  const std::string name = lastComponent(*dissenter);
  return "The drive could not be unmounted: " + name + " is using it. Quit " + name +
         ", then try again. Do not unplug.";
}

}  // namespace PlatformText
