// SipHash-1-3 (one compression round per block, three finalization rounds)
// with a 128-bit key given as two 64-bit halves. Used where a 64-bit value of
// a byte stream must be well mixed but need not be secret, such as the layout
// signatures of Corvane. The values are stable for a given key and input.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace support {

class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(std::span<const std::uint8_t> bytes);
  void write(const void* data, std::size_t size);
  void write_u8(std::uint8_t value) { write_le(value, 1); }
  // Little-endian, whatever the host's byte order.
  void write_u32(std::uint32_t value) { write_le(value, 4); }
  void write_u64(std::uint64_t value) { write_le(value, 8); }
  // The 4-byte bit pattern of the float, little-endian.
  void write_f32(float value) { write_u32(std::bit_cast<std::uint32_t>(value)); }

  // The hash of everything written so far; the hasher may be written to again.
  std::uint64_t finish() const;

 private:
  // One SipRound over the state.
  static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t block) {
    v3_ ^= block;
    round(v0_, v1_, v2_, v3_);
    v0_ ^= block;
  }
  // Appends the low `n` bytes (1..8) of `value`, lowest first; the bytes
  // above them must be zero. Small typed writes are what layout signatures
  // are made of, so they go through the pending tail without a byte loop.
  void write_le(std::uint64_t value, unsigned n) {
    length_ += n;
    const unsigned room = 8 - static_cast<unsigned>(tail_len_);
    if (n < room) {
      tail_ |= value << (8 * tail_len_);
      tail_len_ += n;
      return;
    }
    compress(tail_ | (value << (8 * tail_len_)));
    // `room` bytes of the value went into the block; room is 8 only when
    // the tail was empty and n is 8, which leaves nothing over.
    const unsigned rest = n - room;
    tail_ = rest == 0 ? 0 : value >> (8 * room);
    tail_len_ = rest;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;   // pending bytes, little-endian
  std::size_t tail_len_ = 0;  // 0..7
  std::uint64_t length_ = 0;  // total bytes written
};

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

}  // namespace support
