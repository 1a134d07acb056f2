// Bounds-checked little-endian reads from untrusted bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace refhost {

// `length` bytes at `offset` lie within `size`, without overflowing.
inline bool rangeFits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Reads values at increasing offsets; every read fails (returns nothing and
// keeps failing) once it would go past the end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }

  std::optional<std::uint32_t> u32() {
    const auto bytes = take(4);
    if (!bytes) return std::nullopt;
    const auto &b = *bytes;
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }

  std::optional<std::int32_t> i32() {
    const auto v = u32();
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
  }

  // `count` bytes, or nothing when they are not all there.
  std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
    if (count > remaining()) {
      offset_ = bytes_.size();
      return std::nullopt;
    }
    const auto out = bytes_.subspan(offset_, count);
    offset_ += count;
    return out;
  }

  bool skip(std::size_t count) {
    if (count > remaining()) {
      offset_ = bytes_.size();
      return false;
    }
    offset_ += count;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

// Padding that brings `length` to a multiple of 4 (0..3).
inline std::uint32_t padTo4(std::uint32_t length) {
  return (4u - (length & 3u)) & 3u;
}

}  // namespace refhost
