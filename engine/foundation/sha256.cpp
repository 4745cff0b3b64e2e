/*
 * Computes SHA-256 digests incrementally through OpenSSL's EVP interface, with one context per
 * object that is set up on construction and again after each digest. A failing library call while
 * hashing raises a runtime_error.
 */
#include "foundation/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() {
  if (state_ && state_->ctx) EVP_MD_CTX_free(state_->ctx);
}

void Sha256::update(const void* data, std::size_t size) {
  // An empty run skips the library call, so a null pointer with size 0 is accepted.
  if (size && EVP_DigestUpdate(state_->ctx, data, size) != 1)
    throw std::runtime_error("SHA-256 update failed");
}

Sha256::Digest Sha256::finish() {
  Digest d{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(state_->ctx, d.data(), &len) != 1 || len != d.size())
    throw std::runtime_error("SHA-256 finish failed");
  // A finalised context takes no more data until it is initialised again; this lets the object
  // hash a new message.
  EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
  return d;
}

std::string Sha256::finishHex() { return toHex(finish()); }

std::string Sha256::toHex(const Digest& digest) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char c : digest) {
    // High half first, so byte 0xAF is written as "af".
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string Sha256::hex(std::string_view data) {
  Sha256 h;
  h.update(data);
  return h.finishHex();
}
