// SHA-256 as the engine uses it, through OpenSSL: the incremental hasher
// of file contents and digests written as 64 lower-case hexadecimal
// characters, two per digest byte, in digest order, without separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The incremental hasher: create, update with runs of bytes, finish with the
// hexadecimal digest (after which it starts over, empty).
struct StreamingSHA256 {
  StreamingSHA256();
  ~StreamingSHA256();
  StreamingSHA256(const StreamingSHA256&) = delete;
  StreamingSHA256& operator=(const StreamingSHA256&) = delete;
  void update(const void* data, std::size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // Hashes count zero bytes (a file's hole), calling more() between blocks
  // of them; false from more() stops at once and leaves the hash
  // unfinished. A run of zeros after a given state always ends in the same
  // state, so the ends of long runs are kept for the process (a bounded
  // number) and hashing the same bytes again, as a copy read back does,
  // takes the kept state in place of the zeros.
  bool zeros(std::uint64_t count, const std::function<bool()>& more);
  std::string finish();

  struct State;
  std::unique_ptr<State> h;  // the library's hashing state
};

namespace SHA256Hex {

// The digest of the bytes (a text's UTF-8 bytes). Never fails.
std::string of(std::string_view bytes);

// The bytes themselves as lower-case hexadecimal, two digits each.
std::string hex(std::span<const unsigned char> bytes);

}  // namespace SHA256Hex
