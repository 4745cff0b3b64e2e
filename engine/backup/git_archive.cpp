/*
 * Builds the tar command lines that pack, list and unpack an archive, and rejects archives with
 * links, special files or names that lead outside the target. Listing output is split by
 * listingLines and judged line by line in checkListingLine, which needs nothing unpacked.
 * checkUnpackedTree applies the type and link rules again to the files on disk. Both checks report
 * by throwing RuntimeFailure.
 */
#include "backup/git_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/folder_names.h"
#include "foundation/paths.h"

namespace GitArchive {

namespace {

const char* const unsafeMember = "Unsafe archive member";
const char* const linkedMember = "Git archive must be self-contained without links";

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// The text of the C-quoted string that starts at text[at] (the opening
// quote), as GNU tar's "c" quoting style writes it; absent when it is not
// closed or holds an escape that style never writes.
std::optional<std::string> unquote(std::string_view text, std::size_t at) {
  std::string out;
  for (std::size_t i = at + 1; i < text.size();) {
    const char c = text[i++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i == text.size()) return std::nullopt;
    const char escaped = text[i++];
    // The one-letter escapes and the characters they stand for.
    static constexpr std::string_view letters = "abfnrtv\\\"'?";
    // Must keep the same order as letters, since the index is shared: "n" is at index 3 in letters
    // and the line feed at index 3 here.
    static constexpr std::string_view meanings = "\a\b\f\n\r\t\v\\\"'?";
    if (const std::size_t k = letters.find(escaped); k != std::string_view::npos) {
      out += meanings[k];
      continue;
    }
    if (!isOctal(escaped)) return std::nullopt;
    int value = escaped - '0';
    // Takes at most three octal digits in all: \303 gives 3, then 24, then 195, the byte 0xC3.
    // Three digits can reach 511, so a value such as \400 (256) is refused below.
    for (int digits = 1; digits < 3 && i < text.size() && isOctal(text[i]); ++digits) {
      value = value * 8 + (text[i++] - '0');
    }
    if (value > 0xFF) return std::nullopt;
    out += static_cast<char>(value);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> archiveCommand(const std::string& archive, const std::string& folder,
                                        const std::vector<std::string>& names) {
  // Sorted names, fixed owner and group, zero modification times and dropped access and change
  // times keep folder order, user and clock out of the archive. The header name pattern has no
  // process number for the same reason. The closing "--" keeps a name that begins with "-" from
  // being read as an option.
  std::vector<std::string> args = {
      tarTool,
      "--sort=name",
      "--format=posix",
      "--pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime",
      "--owner=0",
      "--group=0",
      "--numeric-owner",
      "--mtime=@0",
      "-czf",
      archive,
      "-C",
      folder,
      "--",
  };
  args.insert(args.end(), names.begin(), names.end());
  return args;
}

std::vector<std::string> listingCommand(const std::string& archive) {
  // Names exactly as stored (no leading "/" stripped), quoted so that no
  // byte of a name can end the line or hide the name's end.
  return {tarTool, "--quoting-style=c", "--numeric-owner", "--absolute-names", "-tvzf", archive};
}

std::vector<std::string> unpackCommand(const std::string& archive, const std::string& target) {
  return {tarTool, "-xzf", archive, "-C", target};
}

std::optional<Member> parseListingLine(std::string_view line) {
  // The columns before the name hold no quote, as owners are listed as numbers, so the first quote
  // opens the name. A line starting with "-" and holding "a/b" in quotes gives type '-' and name
  // a/b; a link target after the name is ignored.
  const std::size_t quote = line.find('"');
  if (line.empty() || quote == std::string_view::npos) return std::nullopt;
  std::optional<std::string> name = unquote(line, quote);
  if (!name) return std::nullopt;
  return Member{line.front(), std::move(*name)};
}

std::vector<std::string> listingLines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    // Clamping npos to the size lets a last line without a line feed count too. Empty lines are
    // dropped: "a\n\nb" gives "a" and "b".
    const std::size_t end = std::min(output.find('\n'), output.size());
    if (end > 0) lines.emplace_back(output.substr(0, end));
    output.remove_prefix(std::min(end + 1, output.size()));
  }
  return lines;
}

bool leavesFolder(std::string_view name) {
  if (!name.empty() && name.front() == '/') return true;
  while (!name.empty()) {
    const std::size_t end = std::min(name.find('/'), name.size());
    // Whole components are compared, so "a/../b" is refused even though it would stay inside,
    // while "..a/b" passes.
    if (name.substr(0, end) == "..") return true;
    name.remove_prefix(std::min(end + 1, name.size()));
  }
  return false;
}

bool isChildName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

void checkListingLine(std::string_view line) {
  const std::optional<Member> member = parseListingLine(line);
  // A line that cannot be parsed is treated like a name that leaves the folder, so unexpected
  // output fails the check.
  if (!member || leavesFolder(member->name)) throw RuntimeFailure(unsafeMember);
  switch (member->type) {
    case '-':
    case 'd':
      return;
    case 'l':
    case 'h':
      throw RuntimeFailure(linkedMember);
    default:
      throw RuntimeFailure(unsafeMember);
  }
}

void checkUnpackedTree(const std::string& root) {
  // Depth first with an explicit stack of open folders, so that no tree is
  // too deep for the walk: each folder is listed whole before it is entered.
  struct Folder {
    UniqueFd fd;
    std::string path;
    // Holds the text of the names; each entry of names is resolved against it, so the two must
    // live together.
    std::string arena;
    std::vector<FolderName> names;
    std::size_t next = 0;
  };
  auto open = [](UniqueFd fd, std::string path) {
    if (!fd) throwErrno(path);
    auto folder = std::make_unique<Folder>();
    folder->fd = std::move(fd);
    folder->path = std::move(path);
    if (!readFolderNames(folder->fd.get(), folder->arena, folder->names)) {
      throwErrno(folder->path);
    }
    return folder;
  };

  // Each level of depth keeps one descriptor open until its folder is popped. Holding folders by
  // pointer keeps their addresses fixed when the vector grows.
  std::vector<std::unique_ptr<Folder>> stack;
  stack.push_back(
      open(UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), root));
  while (!stack.empty()) {
    Folder& folder = *stack.back();
    if (folder.next == folder.names.size()) {
      stack.pop_back();
      continue;
    }
    // next moves on before a subfolder is entered, so the walk resumes at the following entry once
    // that subfolder is popped.
    const char* name = folder.names[folder.next++].in(folder.arena);
    struct stat st;
    if (::fstatat(folder.fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      stack.push_back(
          open(UniqueFd(openFolderAt(folder.fd.get(), name)), joinPath(folder.path, name)));
    } else if (S_ISREG(st.st_mode)) {
      // A hard link looks like a regular file and shows only in its link count: two names for one
      // file both report 2, so whichever is met first fails.
      if (st.st_nlink > 1) throw RuntimeFailure(linkedMember);
    } else if (S_ISLNK(st.st_mode)) {
      throw RuntimeFailure(linkedMember);
    } else {
      throw RuntimeFailure(unsafeMember);
    }
  }
}

}  // namespace GitArchive
