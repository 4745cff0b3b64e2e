// SHA-256 digests as the engine writes them: 64 lower-case hexadecimal
// characters, two per digest byte, in digest order, without separators.
#pragma once

#include <string>
#include <string_view>

#include "foundation/sha256.h"

// The incremental hasher of file contents: create, update with runs of
// bytes, finish with the hexadecimal digest.
struct StreamingSHA256 {
  Sha256 h;
  void update(const void* data, std::size_t size) { h.update(data, size); }
  void update(std::string_view data) { h.update(data); }
  std::string finish() { return h.finishHex(); }
};

namespace SHA256Hex {

// The digest of the bytes (a text's UTF-8 bytes). Never fails.
std::string of(std::string_view bytes);

// The digest of a file's content, read in 1 MiB blocks (following links).
// A file that cannot be opened fails with OSError EACCES (the file-read
// "no permission" error); a read error with the OSError of errno.
std::string ofFile(const std::string& path);

}  // namespace SHA256Hex
