#include "gui_app/waveform/audio_file/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <fmt/format.h>

#include "audio/wav/wav.h"
#include "support/page_warmer.h"
#include "gui_app/waveform/audio_file/cache_writer.h"
#include "gui_app/waveform/audio_file/downmix.h"
#include "gui_app/waveform/audio_file/file_io.h"
#include "gui_app/waveform/audio_file/gpu_signal.h"
#include "gui_app/waveform/audio_file/wav_decode.h"
#include "waveform/decode/cache.h"
#include "waveform/peak_analysis.h"

namespace ombrel::gui_app::waveform::audio_file {
namespace {

namespace decode_cache = ombrel::waveform::decode::cache;

std::string read_error(int err) { return fmt::format("failed to read audio file: {}", std::strerror(err)); }

std::expected<audio::SharedBytes, std::string> read_whole_file(const std::filesystem::path& path,
                                                               ProgressReporter* reporter) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(read_error(errno));
  std::optional<std::uint64_t> length;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) length = static_cast<std::uint64_t>(st.st_size);

  std::vector<std::uint8_t> contents;
  // The reserved room's pages are faulted in on a helper thread just ahead
  // of the chunks read into it: the reads then copy into mapped pages.
  std::optional<support::PageWarmer> warmer;
  auto reserve = [&](std::size_t n) {
    warmer.reset();  // before the storage it warms goes
    contents.reserve(n);
    warmer.emplace(std::vector{support::reserved_room(contents)});
  };
  // A regular file's whole length is reserved (up to a limit), so the bytes
  // are not moved to a bigger buffer half way: for a long WAV that copy, into
  // pages touched for the first time, cost more than the read itself.
  if (length) reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kMaxReservedReadBytes)));
  std::uint64_t total = 0;
  std::vector<std::uint8_t> chunk;  // zero-filled, for reads beyond the reserved room
  while (true) {
    // While the reserved room lasts, chunks are read straight into the tail
    // of the contents, so the file's bytes are copied once.
    const std::size_t old = contents.size();
    if (old == contents.capacity() && length && total < *length) {
      // Past the reservation, a file of known length grows by doubling
      // towards that length, never beyond it in one step.
      const std::uint64_t want = std::min<std::uint64_t>(*length, std::max<std::uint64_t>(2 * old, kReadChunkBytes));
      if (want > old) reserve(static_cast<std::size_t>(want));
    }
    const std::size_t room = std::min(contents.capacity() - old, kReadChunkBytes);
    ssize_t got = 0;
    if (room > 0) {
      contents.resize(old + room);
      got = ::read(fd, contents.data() + old, room);
      contents.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    } else {
      if (chunk.empty()) chunk.resize(kReadChunkBytes);
      got = ::read(fd, chunk.data(), chunk.size());
      if (got > 0) contents.insert(contents.end(), chunk.begin(), chunk.begin() + got);
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(read_error(err));
    }
    if (got == 0) break;
    if (__builtin_add_overflow(total, static_cast<std::uint64_t>(got), &total)) total = UINT64_MAX;
    if (reporter != nullptr && length && *length != 0) {
      throttle_progress(*reporter,
                        std::min(1.0f, static_cast<float>(static_cast<double>(total) / static_cast<double>(*length))) *
                            0.08f);
    }
  }
  ::close(fd);
  report_progress(reporter, 0.08f);
  return audio::make_shared_bytes(std::move(contents));
}

// WAV files longer than the held limit skip the display path: their
// summary would not fit in memory; the decoder streams them into peaks.
bool wav_fits_display_path(const audio::SharedBytes& bytes) {
  auto header = audio::wav::read_header(*bytes);
  if (!header) return true;  // let the display path give its own refusal
  const std::uint64_t channels = std::max<std::uint64_t>(header->spec.channels, 1);
  return header->sample_count / channels <= ombrel::waveform::peak_analysis::kMaxHeldFrames;
}

std::expected<LoadedSample, std::string> load_sample(std::filesystem::path path, ProgressReporter* reporter) {
  report_progress(reporter, 0.0f);
  auto bytes = read_whole_file(path, reporter);
  if (!bytes) return std::unexpected(std::move(bytes.error()));

  // A record whose cache file is still being written is as good as the file.
  if (auto hit = pending_cached_waveform(path, *bytes)) {
    report_progress(reporter, 0.99f);
    return std::move(*hit);
  }
  if (auto hit = load_cached_waveform(path, *bytes)) {
    report_progress(reporter, 0.99f);
    return std::move(*hit);
  }

  if (has_wav_extension(path) && wav_fits_display_path(*bytes)) {
    if (auto decoded = decode_wav_frames(path, *bytes, reporter)) {
      store_cached_waveform_later(*decoded);
      return std::move(*decoded);
    }
  }

  // The content revision (a hash of every byte: tens of milliseconds for a
  // long file) is worked out beside the decode, not after it.
  std::future<std::uint64_t> revision;
  try {
    revision = std::async(std::launch::async, [b = *bytes] { return hash_audio_content(*b); });
  } catch (const std::system_error&) {
    // No thread to spare: the summary hashes the bytes itself.
  }
  std::expected<decode_cache::DecodedWaveform, std::string> decoded;
  {
    const auto renderer = decode_cache::new_waveform_renderer(1200, 320);
    decoded = decode_cache::load_waveform(renderer, *bytes);
  }
  if (!decoded) return std::unexpected(fmt::format("failed to decode audio file: {}", decoded.error()));
  report_progress(reporter, 0.48f);

  const std::uint64_t channels = std::max<std::uint64_t>(decode_cache::decoded_channels(*decoded), 1);
  const std::uint64_t frames = decode_cache::decoded_frames(*decoded);
  std::uint32_t rate = decoded->sample_rate;
  std::shared_ptr<const std::vector<float>> mono;
  if (decoded->sample_count() > 0) {
    mono = std::make_shared<const std::vector<float>>(
        downmix_to_mono(*decoded->samples, channels, frames, 0.48f, 0.62f, reporter));
  } else if (decoded->envelope) {
    // A streamed file: the envelope is the mono signal, at its own rate, so
    // frames / sample_rate is still the file's duration. It is used where it
    // is, not copied.
    mono = decoded->envelope;
    rate = decoded->envelope_rate;
  }
  decoded = std::unexpected(std::string());  // drop the samples before the summary is built
  if (!mono || mono->empty()) return std::unexpected(std::string("audio file contains no complete frames"));

  std::function<std::uint64_t()> revision_of;
  if (revision.valid()) revision_of = [&revision] { return revision.get(); };
  LoadedSample sample = build_gpu_signal_summary(path, *bytes, rate, channels, std::move(mono), reporter, revision_of);
  store_cached_waveform_later(sample);
  return sample;
}

}  // namespace

bool has_wav_extension(const std::filesystem::path& path) {
  const std::string ext = path.extension().native();
  if (ext.size() != 4 || ext[0] != '.') return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[1]) == 'w' && lower(ext[2]) == 'a' && lower(ext[3]) == 'v';
}

std::expected<LoadedSample, std::string> load_sample_with_progress(std::filesystem::path path,
                                                                   ProgressReporter& reporter) {
  return load_sample(std::move(path), &reporter);
}

std::expected<LoadedSample, std::string> load_sample_quiet(std::filesystem::path path) {
  return load_sample(std::move(path), nullptr);
}

}  // namespace ombrel::gui_app::waveform::audio_file
