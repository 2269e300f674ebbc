// SipHash-1-3 (one compression round per block, three finalization rounds)
// with a 128-bit key given as two 64-bit halves. Used where a 64-bit value of
// a byte stream must be well mixed but need not be secret, such as the layout
// signatures of Corvane. The values are stable for a given key and input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace support {

class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(std::span<const std::uint8_t> bytes);
  void write(const void* data, std::size_t size);
  void write_u8(std::uint8_t value);
  // Little-endian, whatever the host's byte order.
  void write_u32(std::uint32_t value);
  void write_u64(std::uint64_t value);
  // The 4-byte bit pattern of the float, little-endian.
  void write_f32(float value);

  // The hash of everything written so far; the hasher may be written to again.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;   // pending bytes, little-endian
  std::size_t tail_len_ = 0;  // 0..7
  std::uint64_t length_ = 0;  // total bytes written
};

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

}  // namespace support
