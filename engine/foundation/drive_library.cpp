// The backup library folder on a drive: its name (and the adoption of the
// former edition's folder), the trust marker inside it and the summary of its
// current recovery point.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "foundation/drives.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/library_folder.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "foundation/sha256_hex.h"

namespace Drives {

namespace {

// lstat looks at the name itself, so a link counts as present even when its target is gone.
bool present(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A small document on a drive, read without following a link at its name.
// Missing: absent, a link or not a regular file. Unreadable: there, but it
// cannot be read or is not JSON.
struct DriveDocument {
  // Missing is the default, so a bare return {} reports it.
  enum Outcome { Missing, Unreadable, Read } outcome = Missing;
  JSON json;
};

// The type is checked twice: by name before opening, and again on the open descriptor, since the
// name may have been replaced in between. The content is then read from that descriptor.
DriveDocument readDriveDocument(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return {
        errno == ENOENT || errno == ENOTDIR ? DriveDocument::Missing : DriveDocument::Unreadable,
        {}};
  if (!S_ISREG(st.st_mode)) return {};
  // O_NONBLOCK keeps the open from waiting on a FIFO; O_NOFOLLOW makes a link fail with ELOOP,
  // which counts as Missing below.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd)
    return {errno == ELOOP || errno == ENOENT ? DriveDocument::Missing : DriveDocument::Unreadable,
            {}};
  if (fstat(fd.get(), &st) != 0) return {DriveDocument::Unreadable, {}};
  if (!S_ISREG(st.st_mode)) return {};
  try {
    return {DriveDocument::Read, JSON::parse(readAll(fd.get()))};
  } catch (const std::exception&) {
    return {DriveDocument::Unreadable, {}};
  }
}

}  // namespace

// With neither name on the drive this gives the current name, the one writeMarker() creates.
std::string libraryPath(const std::string& mount) {
  const std::string current = mount + "/" + libraryName;
  if (present(current)) return current;
  const std::string old = mount + "/" + oldLibraryName;
  if (present(old)) return old;
  return current;
}

std::string markerPath(const std::string& mount) {
  return libraryPath(mount) + "/" + markerName;
}

bool adoptLibrary(const std::string& mount) {
  const std::string current = mount + "/" + libraryName;
  const std::string old = mount + "/" + oldLibraryName;
  if (Settings::isLink(current) || Settings::isLink(old))
    throw EngineError("The backup folder on this drive is a link; nothing was changed");
  const bool hasCurrent = present(current);
  const bool hasOld = present(old);
  if (hasCurrent && hasOld)
    throw EngineError(std::string("This drive has both a \"") + oldLibraryName + "\" and a \"" +
                      libraryName +
                      "\" folder; nothing was changed. Keep the one with your backups.");
  // A plain file under the former name is not a library; it stays, and the caller goes on as if
  // there were nothing to adopt.
  if (!hasOld || !isDirectory(old)) return false;
  const LibraryFolder drive = LibraryFolder::open(mount, true);
  drive.rename(oldLibraryName, drive, libraryName);
  drive.sync();
  return true;
}

// Adoption comes first so that the marker lands in the renamed former folder, not in a new one
// beside it. The token is written to the drive; the caller gets its SHA-256 digest, which
// markerMatches() later compares. A repeated call replaces the token, so a digest from before
// stops matching.
std::string writeMarker(const std::string& mount) {
  adoptLibrary(mount);
  const std::string folder = mount + "/" + libraryName;
  if (Settings::isLink(folder))
    throw EngineError("The backup folder on this drive is a link; refusing to mark it");
  const LibraryFolder library = LibraryFolder::open(mount, true).make(libraryName);

  // The token: 32 random bytes as 64 lower-case hex digits.
  const std::string token = SHA256Hex::hex(Random::bytes(32));

  library.writeDocument(markerName, JSON::object({{"marker", token}}));
  return SHA256Hex::of(token);
}

// Hashes the stored token and compares the hex texts exactly, so an upper-case digest does not
// match. A missing, linked, unreadable or non-object marker gives a plain false, not an error.
bool markerMatches(const std::string& mount, const std::string& expected) {
  const DriveDocument marker = readDriveDocument(markerPath(mount));
  if (marker.outcome != DriveDocument::Read || !marker.json.isObject()) return false;
  const std::string* token = marker.json.getString("marker");
  return SHA256Hex::of(token ? *token : std::string()) == expected;
}

// Null means there is no recovery point to show (no folder, a linked one or no CURRENT.json); the
// unreadable flag tells a damaged document from that.
JSON librarySummary(const std::string& mount) {
  const std::string library = libraryPath(mount);
  if (Settings::isLink(library)) return JSON();
  const DriveDocument current = readDriveDocument(library + "/CURRENT.json");
  switch (current.outcome) {
    case DriveDocument::Missing:
      return JSON();
    case DriveDocument::Unreadable:
      return JSON::object({{"runID", nullptr}, {"created", nullptr}, {"unreadable", true}});
    case DriveDocument::Read:
      break;
  }
  // Values pass through unchecked: {"runID": 3} gives runID 3 and created null.
  auto valueOf = [&](const char* key) {
    const JSON* value = current.json.get(key);
    return value ? *value : JSON();
  };
  return JSON::object({{"runID", valueOf("runID")}, {"created", valueOf("created")}});
}

}  // namespace Drives
