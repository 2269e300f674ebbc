/*
 * Builds and measures test audio: tone makes an interleaved sine, to_int quantizes it, and wav_16
 * wraps it in a 16-bit WAV. write_file stores that WAV in a TempDir, and ffmpeg_convert runs the
 * ffmpeg command on it and reads the result back. level_of and energy_share_at then score decoded
 * interleaved samples one channel at a time. A TempDir must outlive the files written into it,
 * since its destructor deletes the whole folder.
 */
#include "fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "support/spawn.h"

namespace audio_decode_test {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing six X's in place, so the pattern needs a writable buffer that
  // ends in them.
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-decode-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<float> tone(std::uint32_t rate, std::uint16_t channels, std::uint64_t frames, double hz,
                        double amplitude) {
  std::vector<float> out;
  out.reserve(frames * channels);
  for (std::uint64_t i = 0; i < frames; ++i) {
    // The phase depends only on the frame index, so every channel of a frame gets the same value;
    // for example, rate 8000 and hz 2000 give 0, amplitude, 0, -amplitude, repeating.
    const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    for (std::uint16_t c = 0; c < channels; ++c) out.push_back(static_cast<float>(v));
  }
  return out;
}

std::vector<std::int32_t> to_int(const std::vector<float>& samples, unsigned bits) {
  // For 16 bits the scale is 2^15 = 32768.
  const double scale = std::ldexp(1.0, static_cast<int>(bits) - 1);
  std::vector<std::int32_t> out;
  out.reserve(samples.size());
  for (float s : samples) {
    double v = std::round(static_cast<double>(s) * scale);
    // 1.0 rounds to 32768 and is clamped to 32767, while -1.0 stays -32768.
    v = std::clamp(v, -scale, scale - 1);
    out.push_back(static_cast<std::int32_t>(v));
  }
  return out;
}

std::vector<std::uint8_t> wav_16(std::uint32_t rate, std::uint16_t channels, const std::vector<float>& samples) {
  const auto ints = to_int(samples, 16);
  auto bytes = ombrel::audio::wav::encode_wav({channels, rate, 16, ombrel::audio::wav::SampleFormat::Int}, ints);
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The check comes after the write, so a file that failed to open is also reported here.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector rather than an error.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ffmpeg(const std::vector<std::string>& args) {
  // -nostdin keeps ffmpeg from reading the test's stdin, and -y overwrites an existing output
  // without asking.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return support::run_and_wait(argv) == 0;
}

std::optional<std::vector<std::uint8_t>> ffmpeg_convert(const std::filesystem::path& input,
                                                        const std::filesystem::path& output,
                                                        const std::vector<std::string>& codec_args) {
  std::vector<std::string> args = {"-i", input.string()};
  args.insert(args.end(), codec_args.begin(), codec_args.end());
  // The output path goes last, after the codec options that apply to it.
  args.push_back(output.string());
  if (!ffmpeg(args)) return std::nullopt;
  return read_file(output);
}

Level level_of(const std::vector<float>& samples, std::uint16_t channels, std::uint16_t channel, std::size_t skip) {
  Level level;
  double sum = 0;
  std::size_t n = 0;
  // Starts at frame skip on the chosen channel and steps one frame at a time; with 2 channels,
  // channel 1 and skip 3, it starts at index 7.
  for (std::size_t i = skip * channels + channel; i < samples.size(); i += channels) {
    const double v = samples[i];
    sum += v * v;
    level.peak = std::max(level.peak, std::abs(v));
    ++n;
  }
  // An empty selection gives both rms and peak as 0.
  level.rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  return level;
}

double energy_share_at(const std::vector<float>& samples, std::uint16_t channels, std::uint16_t channel,
                       std::uint32_t rate, double hz, std::size_t from, std::size_t to) {
  // Correlation with a sine and a cosine at hz over the window (Goertzel's
  // single bin, written out).
  double re = 0, im = 0, total = 0;
  std::size_t n = 0;
  for (std::size_t f = from; f < to && f * channels + channel < samples.size(); ++f, ++n) {
    const double v = samples[f * channels + channel];
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(f) / rate;
    re += v * std::cos(phase);
    im += v * std::sin(phase);
    total += v * v;
  }
  // A silent or empty window returns 0 to avoid dividing by zero.
  if (n == 0 || total == 0) return 0;
  // For a sine of amplitude A at hz over n frames, re²+im² ≈ (A·n/2)² and total ≈ A²·n/2, so the
  // result is about 1.
  return 2.0 * (re * re + im * im) / static_cast<double>(n) / total;
}

}  // namespace audio_decode_test
