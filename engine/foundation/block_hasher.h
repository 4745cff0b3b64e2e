// The digest of a file as its reader fills blocks: each block handed on is
// hashed, in order, and runs of zero bytes (a file's holes) are hashed
// without being read. Asked to, the hashing runs on a thread of its own
// once a second block comes (a file of one block starts none), so that the
// reader reads, and writes, the next block while the one before is hashed:
// a long file then costs the longer of its reading and its hashing, not
// both.
//
// Only the thread that made it calls its members; check (when set) runs on
// that thread while it waits for the hashing thread and between the blocks
// of zeros it hashes itself. A failure of check passes through and leaves
// the hasher unfinished; destroying it stops the hashing thread at its next
// block.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "foundation/files.h"
#include "foundation/sha256_hex.h"

namespace Files {

class BlockHasher {
 public:
  // The first block is buffer's; alongside: hash on a thread of its own
  // from the second block on.
  BlockHasher(HashBuffer& buffer, bool alongside, const Check* check);
  ~BlockHasher();
  BlockHasher(const BlockHasher&) = delete;
  BlockHasher& operator=(const BlockHasher&) = delete;

  // The block to fill next (hashBlock bytes), once no hashing reads it.
  char* block();
  // Hashes the first size bytes of the block block() gave last.
  void add(std::size_t size);
  // Hashes count zero bytes.
  void zeros(off_t count);
  // The hexadecimal digest of everything added, once it is all hashed.
  std::string finish();

 private:
  // A block handed on (data) or a run of zeros (data null).
  struct Item {
    const char* data = nullptr;
    std::size_t size = 0;
    off_t zeros = 0;
  };
  static constexpr std::size_t ring = 4;  // blocks in turn: one filled, the rest hashed
  void work(const std::stop_token& stop);
  // Waits under lock until ready, calling check between short waits.
  template <typename Ready>
  void waitFor(std::unique_lock<std::mutex>& lock, Ready ready);

  const bool alongside_;
  const Check* check_;
  StreamingSHA256 hash_;  // the hashing thread's while it runs
  char* blocks_[ring] = {};
  std::unique_ptr<char[]> owned_[ring - 1];  // the blocks after the first
  std::size_t next_ = 0;                     // the block block() gives
  bool handed_ = false;                      // a block was hashed already
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;   // handed on, not yet hashed
  std::size_t pending_ = 0;  // blocks handed on whose hashing has not ended
  bool busy_ = false;        // the hashing thread holds an item
  std::jthread thread_;      // last: it stops before the rest goes
};

}  // namespace Files
