#include "backup/record_reserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/fd.h"

namespace {

// Allocates the first bytes of the open file, so that writing them needs no
// further room: 0 or the error number.
int allocate(int fd, std::int64_t bytes) {
#if defined(__APPLE__)
  fstore_t store{F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(bytes), 0};
  if (::fcntl(fd, F_PREALLOCATE, &store) != 0) return errno;
  return ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
#else
  int rc;
  do {
    rc = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  } while (rc == EINTR);
  return rc;
#endif
}

}  // namespace

std::int64_t RecordReserve::roomFor(const JSON& cfg) {
  const auto settings = static_cast<std::int64_t>(cfg.line().size());
  return 2 * (32 * 1024 + 4 * settings) + 16 * 1024;
}

int RecordReserve::take(const std::string& state, std::int64_t bytes) noexcept {
  release();
  try {
    const std::string path = state + "/" + fileName;
    // An earlier run's reserve is taken over as it stands.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return errno;
    const int number = allocate(fd.get(), bytes);
    if (number != 0) {
      // What could be had is of no use: it goes back at once.
      ::unlink(path.c_str());
      return number;
    }
    path_ = path;
    return 0;
  } catch (...) {
    return ENOMEM;
  }
}

void RecordReserve::release() noexcept {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}
