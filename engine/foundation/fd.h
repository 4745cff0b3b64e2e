// Small POSIX helpers shared by the file code: an owning descriptor and whole
// reads and writes. Every descriptor the engine opens is O_CLOEXEC.
#pragma once

#include <string>
#include <string_view>
#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Reads the whole file (following links); throws OSError.
std::string readWholeFile(const std::string& path);
// Reads everything from fd to its end; throws OSError.
std::string readAll(int fd);
// Writes every byte, retrying short writes; returns false on failure or a
// write that writes nothing (errno set).
bool writeAll(int fd, std::string_view data);
