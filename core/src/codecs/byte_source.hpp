#pragma once
// Random-access reading of an image's bytes, from memory or from an open file, so that header
// readers take only the bytes they need.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace morvane {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to out.size() bytes at `offset`; fewer only at the end of the data.
  virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

  // Up to `count` bytes at `offset` (fewer at the end of the data).
  Result<Bytes> read_up_to(std::uint64_t offset, std::size_t count);
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> data_;
};

// Reads through pread on a descriptor the caller keeps open.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  int fd_;
};

}  // namespace morvane
