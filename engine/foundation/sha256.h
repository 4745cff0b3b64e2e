// SHA-256 through OpenSSL EVP. Digests are written as 64 lower-case hex digits.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Incremental hasher: any number of update calls, then finish or finishHex, after which it starts
// over empty. It can be neither copied nor moved, so its context has exactly one owner.
class Sha256 {
 public:
  using Digest = std::array<unsigned char, 32>;
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, std::size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  Digest finish();
  std::string finishHex();

  static std::string hex(std::string_view data);
  static std::string toHex(const Digest& digest);

 private:
  struct State;
  // State is incomplete here, so the destructor must be defined in the source file.
  std::unique_ptr<State> state_;
};
