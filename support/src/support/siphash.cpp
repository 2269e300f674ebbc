/*
 * Streams bytes into SipHash-1-3. Whole 8-byte blocks are compressed as they arrive, and leftover
 * bytes wait in a little-endian tail that the next write fills first. finish works on copies of
 * the state, so more bytes can be written and hashed again afterwards.
 */
#include "support/siphash.h"

#include <bit>
#include <cstring>

namespace support {

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  std::size_t i = 0;
  // Fill the pending tail first.
  while (tail_len_ != 0 && i < bytes.size()) {
    tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * tail_len_);
    ++i;
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  // Blocks are read as little-endian words. A big-endian host builds each word from byte 7 down to
  // byte 0, so it gets the same hash as a little-endian host.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t block;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&block, bytes.data() + i, 8);
    } else {
      block = 0;
      for (int b = 7; b >= 0; --b) block = (block << 8) | bytes[i + static_cast<std::size_t>(b)];
    }
    compress(block);
  }
  for (; i < bytes.size(); ++i) {
    tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * tail_len_);
    ++tail_len_;
  }
}

void SipHasher13::write(const void* data, std::size_t size) {
  write(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size));
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // Only the low byte of the total length survives the shift, and it sits above the 0..7 tail
  // bytes. For example, 10 bytes written leave a 2-byte tail, so b is (0x0A << 56) | tail.
  const std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  round(v0, v1, v2, v3);
  v0 ^= b;
  // The round above compresses the last block; XORing 0xff into v2 then starts the three
  // finalization rounds.
  v2 ^= 0xff;
  round(v0, v1, v2, v3);
  round(v0, v1, v2, v3);
  round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipHasher13 h(k0, k1);
  h.write(bytes);
  return h.finish();
}

}  // namespace support
