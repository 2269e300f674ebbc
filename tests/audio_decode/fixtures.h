// Audio the decoding tests make themselves: signals written with our own WAV
// writer, converted to the other containers by Debian's ffmpeg command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/shared_bytes.h"
#include "audio/wav/wav.h"

namespace audio_decode_test {

// A fresh temporary folder, removed when dropped.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// `frames` frames of a sine at `hz` and `amplitude` on every channel.
std::vector<float> tone(std::uint32_t rate, std::uint16_t channels, std::uint64_t frames, double hz,
                        double amplitude);

// Floats in [-1, 1] as integers of `bits` bits (rounded, clamped).
std::vector<std::int32_t> to_int(const std::vector<float>& samples, unsigned bits);

// A WAV file of 16-bit integer samples.
std::vector<std::uint8_t> wav_16(std::uint32_t rate, std::uint16_t channels, const std::vector<float>& samples);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// ffmpeg -i input [codec_args...] output. Returns the output's bytes, or
// none when ffmpeg failed.
std::optional<std::vector<std::uint8_t>> ffmpeg_convert(const std::filesystem::path& input,
                                                        const std::filesystem::path& output,
                                                        const std::vector<std::string>& codec_args);
// ffmpeg with a whole argument list after "-hide_banner -loglevel error -y".
bool ffmpeg(const std::vector<std::string>& args);

// Root mean square and peak of the given channel.
struct Level {
  double rms = 0;
  double peak = 0;
};
Level level_of(const std::vector<float>& samples, std::uint16_t channels, std::uint16_t channel, std::size_t skip = 0);

// Share of a channel's energy (frames [from, to)) that lies at `hz`, 0..1.
double energy_share_at(const std::vector<float>& samples, std::uint16_t channels, std::uint16_t channel,
                       std::uint32_t rate, double hz, std::size_t from, std::size_t to);

}  // namespace audio_decode_test
