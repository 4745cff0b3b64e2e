#include "foundation/block_hasher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/sha256_hex.h"

namespace {

// One step of a reader: a block of size bytes of one letter, or a run of
// zeros.
struct Step {
  std::size_t size;
  char letter;  // 0: a run of zeros
};

// The digest of the steps through a hasher, on one thread or two.
std::string hashed(const std::vector<Step>& steps, bool alongside) {
  Files::HashBuffer buffer;
  const Files::Check check = [] {};
  Files::BlockHasher hash(buffer, alongside, &check);
  for (const Step& step : steps) {
    if (step.letter == 0) {
      hash.zeros(static_cast<off_t>(step.size));
      continue;
    }
    char* block = hash.block();
    std::memset(block, step.letter, step.size);
    hash.add(step.size);
  }
  return hash.finish();
}

std::string expected(const std::vector<Step>& steps) {
  std::string bytes;
  for (const Step& step : steps) bytes.append(step.size, step.letter);
  return SHA256Hex::of(bytes);
}

// Blocks are hashed in the order they were handed on, zeros where they
// came, whether or not a second thread hashes them, and every block filled
// while others wait to be hashed keeps its own bytes.
TEST(BlockHasher, HashesEveryBlockAndRunOfZerosInOrder) {
  constexpr std::size_t block = Files::hashBlock;
  const std::vector<std::vector<Step>> cases = {
      {},
      {{5, 'a'}},
      {{0, 0}},
      {{block, 'a'}, {block, 'b'}, {block, 'c'}, {block, 'd'}, {block, 'e'}, {17, 'f'}},
      {{block, 'a'}, {3 * block + 5, 0}, {block, 'b'}, {1, 'c'}, {block / 2, 0}},
      {{block / 2, 'a'},
       {block, 'b'},
       {block / 3, 'c'},
       {block, 'd'},
       {block, 'e'},
       {block, 'f'},
       {block, 'g'},
       {block, 'h'},
       {7, 0}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(hashed(cases[i], false), expected(cases[i])) << i;
    EXPECT_EQ(hashed(cases[i], true), expected(cases[i])) << i;
  }
}

// A check that fails while the reader waits for the hashing thread stops the
// wait; the hasher then goes without finishing.
TEST(BlockHasher, ACheckThatFailsWhileWaitingPassesThrough) {
  Files::HashBuffer buffer;
  bool stop = false;
  const Files::Check check = [&] {
    if (stop) throw std::runtime_error("stopped");
  };
  Files::BlockHasher hash(buffer, true, &check);
  hash.block();
  hash.add(Files::hashBlock);
  hash.block();
  hash.add(Files::hashBlock);
  hash.zeros(off_t{1} << 34);  // far longer to hash than any wait
  stop = true;
  EXPECT_THROW(hash.finish(), std::runtime_error);
}

}  // namespace
