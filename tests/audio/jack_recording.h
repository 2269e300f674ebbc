// What the device tests on the JACK dummy server share: starting a helper
// program (jack_rec, ffmpeg) from an argument list, recording PortAudio's two
// output ports, reading one channel of a 16-bit recording back, finding the
// runs of sound in it, and trying again when a loaded machine spoils a take.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/wav/wav.h"

extern char** environ;

namespace ombrel::audio::device_testing {

// The program args[0] (found on PATH) with its arguments; -1 when it could not start.
inline pid_t start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Its exit status; -1 when it did not exit normally.
inline int wait_for(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// jack_rec on the JACK client's two output ports for `seconds`, in 16 bits.
inline pid_t record_ports(const std::string& client, const std::filesystem::path& to, const std::string& seconds) {
  return start({"jack_rec", "-f", to.string(), "-d", seconds, "-b", "16", client + ":out_0", client + ":out_1"});
}

// One channel of a 16-bit WAV file.
inline std::vector<std::int16_t> recorded_channel(const std::filesystem::path& path, std::uint16_t channel) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto reader = wav::WavReader::open_memory(bytes);
  EXPECT_TRUE(reader) << (reader ? "" : reader.error());
  std::vector<std::int16_t> out;
  if (!reader) return out;
  const std::uint16_t channels = reader->spec().channels;
  for (std::uint64_t i = 0;; ++i) {
    auto s = reader->read_i16();
    if (!s || !*s) break;
    if (i % channels == channel) out.push_back(**s);
  }
  return out;
}

struct SoundRun {
  std::size_t begin = 0, end = 0;
};

// Stretches of sound (samples louder than `quiet`), split where `gap`
// samples in a row are not.
template <class T>
std::vector<SoundRun> sound_runs(const std::vector<T>& x, T quiet, std::size_t gap = 2000) {
  std::vector<SoundRun> out;
  std::size_t silent = gap;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) > quiet) {
      if (silent >= gap) out.push_back({i, i + 1});
      out.back().end = i + 1;
      silent = 0;
    } else {
      ++silent;
    }
  }
  return out;
}

// Runs `take` (given the attempt's number) until one comes back clean (an
// empty text) or `attempts` are spent; the last failure, or "". A period the
// server or the recorder drops on a loaded machine spoils one take; a fault
// spoils every one.
inline std::string first_clean_take(int attempts, const std::function<std::string(int attempt)>& take) {
  std::string failure;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    failure = take(attempt);
    if (failure.empty()) break;
  }
  return failure;
}

}  // namespace ombrel::audio::device_testing
