#include "foundation/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include "foundation/block_hasher.h"
#include "foundation/default_threads.h"
#include "foundation/durability.h"
#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/file_metadata.h"
#include "foundation/library_folder.h"
#include "foundation/page_cache.h"
#include "foundation/text.h"

namespace Files {

namespace {

// Opens path for reading, following links, without blocking on a named pipe.
// Returns an empty descriptor with errno set on failure. A named pipe,
// socket or device is refused: reading one never ends or never starts.
UniqueFd openForReading(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return fd;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return UniqueFd();
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode))
    throw unsupportedSpecialFile(path, st.st_mode);
  return fd;
}

ssize_t readSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The bytes the hashing reads ask the system to read ahead of them.
constexpr off_t readAheadWindow = 8 * hashBlock;

// Asks the system to start reading the window after fd's offset into the
// page cache, from ahead (the end of what was asked before; -1 at first)
// on. Returns the new end; the reads that follow find their data on the way.
off_t readAhead(int fd, off_t ahead) {
#ifdef POSIX_FADV_WILLNEED
  if (ahead < 0) ahead = lseek(fd, 0, SEEK_CUR);
  if (ahead < 0) return ahead;
  const off_t end = lseek(fd, 0, SEEK_CUR) + readAheadWindow;
  if (end > ahead) ::posix_fadvise(fd, ahead, end - ahead, POSIX_FADV_WILLNEED);
  return std::max(end, ahead);
#else
  (void)fd;
  return ahead;
#endif
}

bool allZero(const char* data, std::size_t size) {
  return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

// Whether the open file has fewer bytes stored than its length: only then
// is it worth asking where its holes are.
bool hasHoles(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::int64_t>(st.st_blocks) * 512 < static_cast<std::int64_t>(st.st_size);
}

// A file read front to back from its offset, its holes skipped. Where the
// file system reports a hole the offset moves past it and the reader takes
// its length as that many zero bytes, which is what reading it would give.
// Skips are whole multiples of grid, so that a reader in fixed blocks reads
// at the same offsets as when it reads every byte. Where the system keeps no
// record of holes every byte is read.
class Stretches {
 public:
  Stretches(int fd, bool sparse, off_t grid) : fd_(fd), sparse_(sparse), grid_(grid) {
    if (sparse_) {
      at_ = lseek(fd_, 0, SEEK_CUR);
      sparse_ = at_ >= 0;
    }
  }

  // The length of the hole skipped at the offset (0 when data or the end is
  // there). Fails with the OSError of errno.
  off_t skipHole(const std::string& pathForErrors) {
#ifdef SEEK_DATA
    if (!sparse_ || at_ < dataEnd_) return 0;
    off_t data = lseek(fd_, at_, SEEK_DATA);
    if (data >= 0) {
      const off_t hole = lseek(fd_, data, SEEK_HOLE);
      dataEnd_ = hole > data ? hole : std::numeric_limits<off_t>::max();
    } else if (errno == ENXIO) {
      // Only a hole is left: it ends at the file's length. What follows it
      // (nothing, or what was added since) is read.
      struct stat st;
      if (fstat(fd_, &st) != 0) throwErrno(pathForErrors);
      data = std::max<off_t>(st.st_size, at_);
      dataEnd_ = std::numeric_limits<off_t>::max();
    } else {
      sparse_ = false;  // the offset is unchanged when the question fails
      return 0;
    }
    // Both questions moved the offset: it is set again, past the skip.
    const off_t skipped = (data - at_) / grid_ * grid_;
    at_ += skipped;
    if (lseek(fd_, at_, SEEK_SET) < 0) throwErrno(pathForErrors);
    return skipped;
#else
    (void)pathForErrors;
    return 0;
#endif
  }

  void advance(ssize_t n) {
    at_ += n;
  }

 private:
  int fd_;
  bool sparse_;
  off_t grid_;
  off_t at_ = 0;       // the file offset
  off_t dataEnd_ = 0;  // the end of the data at at_ as last reported
};

}  // namespace

std::string shaOfOpenFile(int fd, HashBuffer& buffer, const Check* check,
                          const std::string& pathForErrors, std::int64_t remaining,
                          bool alongside) {
  BlockHasher hash(buffer, alongside, check);
  if (check && *check) (*check)();
  off_t ahead = -1;  // the end of what was asked to be read ahead
  // Most files are read whole by their first read; only a longer one is
  // asked about holes.
  std::optional<Stretches> stretches;
  for (;;) {
    if (stretches) hash.zeros(stretches->skipHole(pathForErrors));
    char* block = hash.block();
    ssize_t n = readSome(fd, block, hashBlock);
    if (n < 0) throwErrno(pathForErrors);
    if (n == 0) return hash.finish();
    // A regular file reads short only at its end: a small file is read by
    // one call.
    const bool whole = remaining > 0 && n == remaining && static_cast<std::size_t>(n) < hashBlock;
    remaining = -1;
    if (whole) {
      hash.add(static_cast<std::size_t>(n));
      if (check && *check) (*check)();
      return hash.finish();
    }
    if (stretches) {
      stretches->advance(n);
    } else if (static_cast<std::size_t>(n) == hashBlock) {
      stretches.emplace(fd, hasHoles(fd), 1);  // from the offset after this read
    }
    // A file longer than one block: ask for the next blocks while this one
    // is hashed, so a read from a cold drive finds its data on the way.
    if (static_cast<std::size_t>(n) == hashBlock) ahead = readAhead(fd, ahead);
    hash.add(static_cast<std::size_t>(n));
    if (check && *check) (*check)();
  }
}

const char* specialFileType(mode_t mode) {
  return S_ISFIFO(mode)   ? "FIFO"
         : S_ISSOCK(mode) ? "socket"
         : S_ISCHR(mode)  ? "character device"
         : S_ISBLK(mode)  ? "block device"
                          : "unknown type";
}

RuntimeFailure unsupportedSpecialFile(const std::string& path, mode_t mode) {
  return RuntimeFailure("Unsupported special file in source: " + Text::printable(path) + " (" +
                        specialFileType(mode) + ")");
}

RuntimeFailure unreadableFile(const std::string& path, int number) {
  return RuntimeFailure("Unreadable file in source: " + Text::printable(path) + " (" +
                        std::strerror(knownErrno(number)) + ")");
}

Stamp stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throwErrno(path);
  const auto ns = [](const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
#ifdef __APPLE__
  const std::int64_t modified = ns(st.st_mtimespec), changed = ns(st.st_ctimespec);
#else
  const std::int64_t modified = ns(st.st_mtim), changed = ns(st.st_ctim);
#endif
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), modified, changed};
}

std::string sha(const std::string& path, const Check& check) {
  UniqueFd fd = openForReading(path);
  if (!fd) throw unreadableFile(path, errno);
  HashBuffer buffer;
  return shaOfOpenFile(fd.get(), buffer, &check, path, -1, defaultThreads() >= 2);
}

namespace {

// The copy into name inside the open folder at (AT_FDCWD: name is a path);
// destination names the new file in errors.
void copyInto(const std::string& source, int at, const std::string& name,
              const std::string& destination, const Check& check, const Progress& progress,
              std::string* sourceDigest) {
  using Clock = std::chrono::steady_clock;
  UniqueFd in = openForReading(source);
  if (!in) throwErrno(source);
  // The size of the file that is read, not of whatever the path names now.
  struct stat st;
  if (fstat(in.get(), &st) != 0) throwErrno(source);
  const std::int64_t total = st.st_size;
  UniqueFd out(openat(at, name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
  if (!out) throwErrno(destination);

  CopyProgress report{0, 0, total, phaseCopying};
  auto clock = Clock::now();
  if (progress) progress(report);

  // Reads fill the hasher's blocks a copy block at a time; each block, once
  // full, is hashed (on a second thread, when there is one) while the next
  // is read and written.
  HashBuffer buffer;
  std::optional<BlockHasher> hash;
  if (sourceDigest) hash.emplace(buffer, defaultThreads() >= 2, &check);
  char* block = hash ? hash->block() : buffer.bytes.get();
  std::size_t filled = 0;  // bytes of the block read and not yet hashed
  const auto handOn = [&] {
    if (!hash || filled == 0) return;
    hash->add(filled);
    block = hash->block();
    filled = 0;
  };
  if (check) check();

  // Holes are skipped in whole blocks, so every read is where it would be
  // if the holes were read, and the same reads are written.
  Stretches stretches(in.get(), static_cast<std::int64_t>(st.st_blocks) * 512 < total,
                      static_cast<off_t>(copyBlock));
  const auto reportWhenDue = [&] {
    if (Clock::now() - clock >= std::chrono::seconds(1)) {
      if (progress) progress(report);
      clock = Clock::now();
    }
  };
  for (;;) {
    if (const off_t hole = stretches.skipHole(source); hole > 0) {
      if (lseek(out.get(), hole, SEEK_CUR) < 0) throwErrno(destination);
      if (hash) {
        handOn();
        hash->zeros(hole);
      }
      report.scanned += hole;
      reportWhenDue();
      if (check) check();
    }
    char* read = block + filled;
    ssize_t n = readSome(in.get(), read, copyBlock);
    if (n < 0) throwErrno(source);
    if (n == 0) break;
    const auto count = static_cast<std::size_t>(n);
    if (allZero(read, count)) {
      if (lseek(out.get(), n, SEEK_CUR) < 0) throwErrno(destination);
    } else {
      if (!writeAll(out.get(), std::string_view(read, count))) throwErrno(destination);
      report.written += n;
    }
    if (hash) {
      filled += count;
      if (filled + copyBlock > hashBlock) handOn();
    }
    stretches.advance(n);
    report.scanned += n;
    reportWhenDue();
    if (check) check();
  }

  handOn();
  if (ftruncate(out.get(), report.scanned) != 0) throwErrno(destination);
  report.phase = phaseFlushing;
  if (progress) progress(report);
  Durability::syncFile(out.get(), destination);
  // The caller verifies the copy next: that read must come from the device.
  PageCache::drop(out.get());
  if (!FileMetadata::copy(in.get(), out.get()))
    throw RuntimeFailure("Unable to preserve file metadata");
  if (close(out.release()) != 0) throwErrno(destination);
  if (hash) *sourceDigest = hash->finish();
  report.phase = phaseFinished;
  if (progress) progress(report);
}

}  // namespace

void sparseCopy(const std::string& source, const std::string& destination, const Check& check,
                const Progress& progress, std::string* sourceDigest) {
  copyInto(source, AT_FDCWD, destination, destination, check, progress, sourceDigest);
}

void sparseCopy(const std::string& source, const LibraryFolder& into, const std::string& name,
                const Check& check, const Progress& progress, std::string* sourceDigest) {
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
      name == "." || name == "..")
    throw OSError(EINVAL, into.pathOf(name));
  copyInto(source, into.fd(), name, into.pathOf(name), check, progress, sourceDigest);
}

}  // namespace Files
