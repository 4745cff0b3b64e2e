#include "foundation/sha256_hex.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

struct StreamingSHA256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

StreamingSHA256::StreamingSHA256() : h(std::make_unique<State>()) {
  h->ctx = EVP_MD_CTX_new();
  if (!h->ctx || EVP_DigestInit_ex(h->ctx, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

StreamingSHA256::~StreamingSHA256() = default;

void StreamingSHA256::update(const void* data, std::size_t size) {
  if (size && EVP_DigestUpdate(h->ctx, data, size) != 1)
    throw std::runtime_error("SHA-256 update failed");
}

std::string StreamingSHA256::finish() {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(h->ctx, digest.data(), &length) != 1 || length != digest.size())
    throw std::runtime_error("SHA-256 finish failed");
  EVP_DigestInit_ex(h->ctx, EVP_sha256(), nullptr);
  return SHA256Hex::hex(digest);
}

namespace SHA256Hex {

std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string of(std::string_view bytes) {
  StreamingSHA256 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace SHA256Hex
