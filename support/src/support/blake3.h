// BLAKE3 (the default, unkeyed hash with a 32-byte output) over the official C
// implementation, which picks the widest SIMD form the processor offers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace support {

using Blake3Hash = std::array<std::uint8_t, 32>;

class Blake3Hasher {
 public:
  Blake3Hasher();
  ~Blake3Hasher();
  Blake3Hasher(Blake3Hasher&&) noexcept;
  Blake3Hasher& operator=(Blake3Hasher&&) noexcept;
  Blake3Hasher(const Blake3Hasher&) = delete;
  Blake3Hasher& operator=(const Blake3Hasher&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // The hash of everything written so far; the hasher may be updated again.
  Blake3Hash finalize() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Blake3Hash blake3(std::span<const std::uint8_t> bytes);

// The hash as 64 lower-case hexadecimal digits, as b3sum prints it.
std::string blake3_hex(const Blake3Hash& hash);

}  // namespace support
