#include "foundation/sha256_hex.h"

#include <cerrno>

#include "foundation/files.h"

namespace SHA256Hex {

std::string of(std::string_view bytes) {
  return Sha256::hex(bytes);
}

std::string ofFile(const std::string& path) {
  return Files::shaOfPath(path, nullptr, EACCES);
}

}  // namespace SHA256Hex
