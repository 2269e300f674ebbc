// The binding against Debian's b3sum: the same bytes must give the same hash,
// across the chunk (1024) and block (64) boundaries and the SIMD batch sizes.
#include "support/blake3.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

extern char** environ;

namespace {

// b3sum's hex digest of the file, or "" when it could not run.
std::string b3sum_of(const std::filesystem::path& file, const std::filesystem::path& out) {
  std::vector<std::string> args = {"b3sum", "--num-threads", "1", "--no-names", file.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "b3sum", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "";
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  std::ifstream in(out);
  std::string hex;
  in >> hex;
  return hex;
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
    const std::string expected = b3sum_of(file, dir / "out.txt");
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
