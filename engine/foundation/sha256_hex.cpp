#include "foundation/sha256_hex.h"

// The hashing state must be readable to key the runs of zeros by it, which
// only the plain SHA-256 functions give (EVP keeps it inside a provider);
// they run the same code as EVP's SHA-256.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

struct StreamingSHA256::State {
  SHA256_CTX ctx;
};

namespace {

// The zero bytes hashed a block at a time.
constexpr std::size_t zeroBlockSize = 1 << 20;
const unsigned char* zeroBlock() {
  static const std::unique_ptr<unsigned char[]> zeros(new unsigned char[zeroBlockSize]());
  return zeros.get();
}

// Runs shorter than this are hashed each time; longer ones are kept, up to
// keptRuns of them (about 200 bytes each).
constexpr std::uint64_t keptRunLength = 1 << 20;
constexpr std::size_t keptRuns = 16384;

// What a state is: its chaining values, its length and the bytes waiting
// for a full block (the rest of the block buffer is stale), with the length
// of the run of zeros that follows.
std::string runKey(const SHA256_CTX& before, std::uint64_t count) {
  std::string key;
  const auto add = [&](const void* bytes, std::size_t size) {
    key.append(static_cast<const char*>(bytes), size);
  };
  add(before.h, sizeof before.h);
  add(&before.Nl, sizeof before.Nl);
  add(&before.Nh, sizeof before.Nh);
  add(&before.num, sizeof before.num);
  add(before.data, std::min<std::size_t>(before.num, sizeof before.data));
  add(&count, sizeof count);
  return key;
}

// The states after the kept runs of zeros, by the state before and the
// run's length.
class KeptRuns {
 public:
  bool find(const std::string& key, SHA256_CTX* after) {
    const std::lock_guard lock(mutex_);
    const auto found = runs_.find(key);
    if (found == runs_.end()) return false;
    *after = found->second;
    return true;
  }
  void keep(std::string key, const SHA256_CTX& after) {
    const std::lock_guard lock(mutex_);
    if (runs_.size() < keptRuns) runs_.emplace(std::move(key), after);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, SHA256_CTX> runs_;
};

KeptRuns& keptRunsOfZeros() {
  static KeptRuns runs;
  return runs;
}

}  // namespace

StreamingSHA256::StreamingSHA256() : h(std::make_unique<State>()) {
  if (SHA256_Init(&h->ctx) != 1) throw std::runtime_error("SHA-256 is not available");
}

StreamingSHA256::~StreamingSHA256() = default;

void StreamingSHA256::update(const void* data, std::size_t size) {
  if (size && SHA256_Update(&h->ctx, data, size) != 1)
    throw std::runtime_error("SHA-256 update failed");
}

bool StreamingSHA256::zeros(std::uint64_t count, const std::function<bool()>& more) {
  std::string key;
  if (count >= keptRunLength) {
    key = runKey(h->ctx, count);
    if (keptRunsOfZeros().find(key, &h->ctx)) return true;
  }
  for (std::uint64_t left = count; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeroBlockSize));
    update(zeroBlock(), n);
    left -= n;
    if (more && !more()) return false;
  }
  if (!key.empty()) keptRunsOfZeros().keep(std::move(key), h->ctx);
  return true;
}

std::string StreamingSHA256::finish() {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  if (SHA256_Final(digest.data(), &h->ctx) != 1) throw std::runtime_error("SHA-256 finish failed");
  SHA256_Init(&h->ctx);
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
