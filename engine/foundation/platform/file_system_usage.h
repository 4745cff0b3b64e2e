// How full a file system is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// (total, free) bytes of the file system holding path by statvfs: fragment
// size times total blocks, and times the blocks available to unprivileged
// users; absent when statvfs fails.
std::optional<std::pair<std::int64_t, std::int64_t>> fileSystemUsage(const std::string& path);
