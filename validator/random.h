// A small seeded generator whose sequence is the same on every platform and
// standard library, so a printed seed reproduces a case anywhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace fwvalidate {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The check's own stream: the run's seed mixed with the check's name, so
  // adding a check does not shift the cases of the others.
  Random(std::uint64_t seed, std::string_view stream) : state_(seed ^ hashName(stream)) {}

  std::uint64_t next() {  // splitmix64
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [lo, hi], both ends included; lo <= hi.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    if (span == ~std::uint64_t{0}) return static_cast<std::int64_t>(next());
    const std::uint64_t offset = next() % (span + 1);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
  }

  bool coin() { return (next() & 1u) != 0; }

  static std::uint64_t hashName(std::string_view name) {  // FNV-1a
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char c : name) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001B3ull;
    }
    return h;
  }

 private:
  std::uint64_t state_;
};

}  // namespace fwvalidate
