// The waveform cache file: the summary of a decoded file kept in
// cache/waveforms, one file per audio file's path and stamp, so an unchanged
// file loads again without decoding. Every failure is silent and only costs
// a decode; nothing read from a cache file is trusted before it is checked.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gui_app/waveform/audio_file/gpu_signal.h"
#include "gui_app/waveform/audio_file/loaded_sample.h"

namespace ombrel::gui_app::waveform::audio_file {

using u128 = unsigned __int128;

inline constexpr std::uint32_t kCacheFileVersion = 1;
// The waveforms folder is pruned back to this many bytes of cache files.
inline constexpr std::uint64_t kDefaultCacheCapBytes = std::uint64_t{1} << 30;
// How much a reader reserves before the data behind a count has been seen.
inline constexpr std::uint64_t kMaxReservedLevels = 32768;
inline constexpr std::uint64_t kMaxReservedBuckets = 131072;

// An audio file's length and modification time (ns since 1970).
struct FileStamp {
  std::uint64_t len = 0;
  u128 modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// None when the file cannot be stat'ed or its time lies before 1970.
std::optional<FileStamp> file_len_and_modified_ns(const std::filesystem::path& path);

// SipHash-1-3 (keys 0) of the u32 1, the path's lossy UTF-8 text and 0xFF,
// the length and the time.
std::uint64_t waveform_cache_key(const std::filesystem::path& path, const FileStamp& stamp);
// "<dir>/{key:016x}.wfc".
std::filesystem::path waveform_cache_file_in(const std::filesystem::path& dir, const std::filesystem::path& path,
                                             const FileStamp& stamp);
// The same under the application's waveform cache folder; none when that
// folder is unavailable.
std::optional<std::filesystem::path> waveform_cache_path(const std::filesystem::path& path, const FileStamp& stamp);

// SipHash-1-3 (keys 0) of the byte count (u64) and the bytes; never 0.
std::uint64_t hash_audio_content(std::span<const std::uint8_t> bytes);

struct CachedGpuSignalSummary {
  std::uint64_t frames = 0;
  std::uint64_t lanes = 0;
  std::vector<CachedGpuSignalSummaryLevel> levels;
};

struct CachedWaveformFile {
  std::uint32_t version = kCacheFileVersion;
  std::filesystem::path path;
  std::uint64_t file_len = 0;
  u128 modified_ns = 0;
  std::uint64_t content_revision = 0;
  std::uint32_t sample_rate = 0;
  std::uint64_t channels = 0;
  std::uint64_t frames = 0;
  CachedGpuSignalSummary summary;
};

// 88 + path bytes + the sum of 16 + 8 x buckets over the levels (saturating).
std::uint64_t cached_waveform_file_size(const CachedWaveformFile& file);
// The file's bytes in one buffer of exactly that size; "path contains
// invalid UTF-8 characters" for a path that is not UTF-8.
std::expected<std::vector<std::uint8_t>, std::string> encode_cached_waveform_file(const CachedWaveformFile& file);
// The fields in order; none when the bytes run out or the path is not UTF-8.
// Bytes after the last level are ignored. No count is believed before the
// bytes it needs are known to be there.
std::optional<CachedWaveformFile> decode_cached_waveform_file(std::span<const std::uint8_t> bytes);
// The rules every field must hold (version, non-zero shape, whole time
// buckets, finite values); the identity checks are the reader's.
bool cached_waveform_is_well_formed(const CachedWaveformFile& file);

// The cached record of the file at `path` whose bytes were just read, or none.
std::optional<LoadedSample> load_cached_waveform(const std::filesystem::path& path, const audio::SharedBytes& bytes);
std::optional<LoadedSample> load_cached_waveform_in(const std::filesystem::path& dir, const std::filesystem::path& path,
                                                    const audio::SharedBytes& bytes);

// Writes the record's cache file (through a temporary file of its own and a
// rename), then prunes the folder; silently does nothing on any failure.
void store_cached_waveform(const LoadedSample& sample);
void store_cached_waveform_in(const std::filesystem::path& dir, const LoadedSample& sample,
                              std::uint64_t cap_bytes = kDefaultCacheCapBytes);
// The same with the audio file's stamp taken earlier (when its bytes were read).
void store_cached_waveform_stamped(const std::filesystem::path& dir, const LoadedSample& sample,
                                   const FileStamp& stamp, std::uint64_t cap_bytes = kDefaultCacheCapBytes);

// Removes the least recently modified "*.wfc" files until at most
// `cap_bytes` of them remain (never `spare`), and this program's temporary
// files older than an hour. Nothing else is touched.
void prune_waveform_cache(const std::filesystem::path& dir, std::uint64_t cap_bytes,
                          const std::filesystem::path& spare = {});

}  // namespace ombrel::gui_app::waveform::audio_file
