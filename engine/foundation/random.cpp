/*
 * Draws bytes from the kernel and derives UUID digits and unbiased indexes from them; both go
 * through bytes(), so a failing source surfaces as its exception.
 */
#include "foundation/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "foundation/errors.h"

namespace Random {

std::vector<unsigned char> bytes(std::size_t n) {
  std::vector<unsigned char> out(n);
  std::size_t done = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what is done.
  while (done < n) {
    ssize_t got = getrandom(out.data() + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    done += static_cast<std::size_t>(got);
  }
  return out;
}

std::string uuidHex() {
  auto b = bytes(16);
  // The high half of byte 6 becomes 4, the version, and the top bits of byte 8 become 10, the
  // variant: 0xFF turns into 0x4F and 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned char c : b) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::size_t below(std::size_t n) {
  if (n <= 1) return 0;
  // The largest multiple of n in range. For n = 10 it ends in 610 where UINT64_MAX ends in 615,
  // and the few values from there up are drawn again, since they would favour the low indexes.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % n);
  for (;;) {
    auto b = bytes(8);
    std::uint64_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    if (v < limit) return static_cast<std::size_t>(v % n);
  }
}

}  // namespace Random
