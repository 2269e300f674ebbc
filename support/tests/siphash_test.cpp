#include "support/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{0});
  return v;
}

// Reference values of SipHash-1-3 with a zero key, as CPython 3.11 computes
// them for `hash(bytes)` when PYTHONHASHSEED=0 (its hash secret is then zero).
TEST(SipHash13, MatchesReferenceValuesWithZeroKey) {
  struct Case {
    std::vector<std::uint8_t> input;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {{'a'}, 4644417185603328019ULL},
      {{'a', 'b', 'c'}, 13851880170939887858ULL},
      {counting_bytes(7), 3389392686435873370ULL},
      {counting_bytes(8), 16921169381604339434ULL},
      {counting_bytes(15), 17514137373579004394ULL},
      {counting_bytes(64), 8493894268803903686ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::siphash13(0, 0, c.input), c.expected) << "length " << c.input.size();
  }
}

TEST(SipHash13, StreamingWritesEqualOneWrite) {
  const auto bytes = counting_bytes(64);
  const std::uint64_t whole = support::siphash13(0, 0, bytes);
  for (std::size_t split : {1u, 3u, 7u, 8u, 9u, 31u, 63u}) {
    support::SipHasher13 h;
    h.write(bytes.data(), split);
    h.write(bytes.data() + split, bytes.size() - split);
    EXPECT_EQ(h.finish(), whole) << "split at " << split;
  }
  // Typed writes are little-endian byte writes.
  support::SipHasher13 typed;
  typed.write_u64(0x0706050403020100ULL);
  typed.write_u32(0x0b0a0908U);
  typed.write_u8(0x0c);
  EXPECT_EQ(typed.finish(), support::siphash13(0, 0, counting_bytes(13)));
  // A different key gives a different value.
  EXPECT_NE(support::siphash13(1, 0, bytes), whole);
}

// Typed writes carry over the pending tail at every offset: after 0..7
// leading bytes, a mix of 1-, 4- and 8-byte writes hashes like the same bytes
// written one by one.
TEST(SipHash13, TypedWritesAtEveryTailOffsetEqualByteWrites) {
  for (std::size_t lead = 0; lead < 8; ++lead) {
    support::SipHasher13 typed;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < lead; ++i) {
      typed.write_u8(static_cast<std::uint8_t>(0xa0 + i));
      bytes.push_back(static_cast<std::uint8_t>(0xa0 + i));
    }
    const std::uint64_t v64 = 0x8877665544332211ULL;
    const std::uint32_t v32 = 0xddccbbaaU;
    for (int round = 0; round < 3; ++round) {
      typed.write_u64(v64);
      typed.write_u32(v32);
      typed.write_u8(0xee);
      typed.write_f32(1.5f);  // 0x3fc00000
      for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<std::uint8_t>(v64 >> (8 * b)));
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(v32 >> (8 * b)));
      bytes.push_back(0xee);
      for (const std::uint8_t b : {0x00, 0x00, 0xc0, 0x3f}) bytes.push_back(b);
    }
    support::SipHasher13 bytewise;
    for (const std::uint8_t b : bytes) bytewise.write(&b, 1);
    EXPECT_EQ(typed.finish(), bytewise.finish()) << "lead " << lead;
    EXPECT_EQ(typed.finish(), support::siphash13(0, 0, bytes)) << "lead " << lead;
  }
}

}  // namespace
