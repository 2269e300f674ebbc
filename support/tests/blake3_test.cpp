// The binding against Debian's b3sum: the same bytes must give the same hash,
// across the chunk (1024) and block (64) boundaries and the SIMD batch sizes.
#include "support/blake3.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/run_capture.h"
#include "testing/temp_dir.h"

namespace {

// b3sum's hex digest of the file, or "" when it could not run.
std::string b3sum_of(const std::filesystem::path& file) {
  auto out = ombrel_testing::run_capture({"b3sum", "--num-threads", "1", "--no-names", file.string()});
  return out ? out->substr(0, out->find_first_of(" \n")) : "";
}

TEST(Blake3, EqualsB3sumAcrossBlockAndChunkBoundaries) {
  ombrel_testing::TempDir dir;
  std::vector<std::size_t> lengths = {0,    1,    63,   64,   65,    1023,  1024,   1025,
                                      2048, 2049, 3072, 3073, 8193, 16385, 31744, 102400,
                                      8u << 20};
  for (std::size_t n : lengths) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    const auto file = dir / "input.bin";
    {
      std::ofstream f(file, std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string expected = b3sum_of(file);
    ASSERT_EQ(expected.size(), 64u) << "b3sum did not run for length " << n;
    EXPECT_EQ(support::blake3_hex(support::blake3(bytes)), expected) << "length " << n;

    // Fed in uneven pieces, the streaming form gives the same hash.
    support::Blake3Hasher hasher;
    std::size_t at = 0;
    for (std::size_t step = 1; at < n; step = step * 3 + 1) {
      const std::size_t take = std::min(step, n - at);
      hasher.update(std::span(bytes).subspan(at, take));
      at += take;
    }
    EXPECT_EQ(support::blake3_hex(hasher.finalize()), expected) << "streamed, length " << n;
  }
}

}  // namespace
