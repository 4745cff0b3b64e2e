/*
 * Turns the text of mountinfo into MountEntry values and answers questions about them without
 * reading again. readMounts fetches the text through LinuxRoot and hands it to parseMountInfo,
 * which runs parseLine on each line and keeps the table's order. mountHolding relies on that order
 * to choose between mounts stacked at one point. An unreadable table and an empty one both give an
 * empty list.
 */
#include "foundation/platform/linux/linux_mounts.h"

#include <algorithm>

#include "foundation/paths.h"
#include "foundation/platform/linux/linux_root.h"
#include "foundation/text.h"

namespace {

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// Undoes the kernel's octal escapes ("\040" is a blank).
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs its backslash and three octal digits within the text; a shorter tail is
    // copied as it stands. For \040 the digits give 0 << 6 | 4 << 3 | 0 = 32, a blank.
    if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
        isOctal(text[i + 3])) {
      out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> optionList(std::string_view text) {
  std::vector<std::string> options;
  for (auto piece : Text::splitNonEmpty(text, ',')) options.emplace_back(piece);
  return options;
}

bool has(const std::vector<std::string>& options, std::string_view option) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

std::optional<MountEntry> parseLine(std::string_view line) {
  std::vector<std::string_view> fields = Text::splitNonEmpty(line, ' ');
  auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
  // Six fields come before the optional ones, so the dash stands at index 6 or later; the dash,
  // type, source and options make the 4 counted from there. The indexing below depends on both
  // bounds.
  if (dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 4) {
    return std::nullopt;
  }
  MountEntry entry;
  entry.device = std::string(fields[2]);
  entry.root = unescape(fields[3]);
  entry.mountPoint = unescape(fields[4]);
  entry.options = optionList(fields[5]);
  entry.type = unescape(dash[1]);
  entry.source = unescape(dash[2]);
  entry.superOptions = optionList(dash[3]);
  if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') return std::nullopt;
  return entry;
}

}  // namespace

bool MountEntry::writable() const {
  return !options.empty() && options.front() == "rw" && !has(superOptions, "ro");
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  for (auto line : Text::splitNonEmpty(text, '\n')) {
    if (auto entry = parseLine(line)) mounts.push_back(std::move(*entry));
  }
  return mounts;
}

std::vector<MountEntry> readMounts(const LinuxRoot& root) {
  auto text = root.read("proc/self/mountinfo");
  return text ? parseMountInfo(*text) : std::vector<MountEntry>{};
}

// The result points into mounts, so it lasts no longer than that vector stays unchanged; it is
// null when no mount point fits.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path) {
  const MountEntry* best = nullptr;
  for (const auto& mount : mounts) {
    if (isPathOn(path, mount.mountPoint) &&
        (!best || mount.mountPoint.size() >= best->mountPoint.size())) {
      best = &mount;
    }
  }
  return best;
}
