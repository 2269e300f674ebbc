#include "gui_app/waveform/audio_file/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>
#include <fmt/format.h>

#include "app_dirs/resolution.h"
#include "gui_app/waveform/audio_file/summary_buffers.h"
#include "support/siphash.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::waveform::audio_file {
namespace {

namespace fs = std::filesystem;

static_assert(sizeof(std::pair<float, float>) == 8, "a bucket is two packed floats");
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr std::uint64_t kFixedBytes = 88;  // everything but the path and the levels
constexpr std::uint64_t kLevelHeaderBytes = 16;
// From this size on, a hit hashes the audio file on a second thread.
constexpr std::size_t kHashBesideReadBytes = 256 * 1024;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Little-endian field writer into a buffer of known size.
struct Writer {
  std::uint8_t* at;
  void bytes(const void* data, std::size_t n) {
    if (n != 0) std::memcpy(at, data, n);
    at += n;
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void u128v(u128 v) {
    u64(static_cast<std::uint64_t>(v));
    u64(static_cast<std::uint64_t>(v >> 64));
  }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
};

std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}
std::uint32_t le32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

// The header up to the first level: fixed fields and the path.
std::vector<std::uint8_t> encode_head(const CachedWaveformFile& file) {
  const std::string& path = file.path.native();
  std::vector<std::uint8_t> out(kFixedBytes + path.size());
  Writer w{out.data()};
  w.u32(file.version);
  w.u64(path.size());
  w.bytes(path.data(), path.size());
  w.u64(file.file_len);
  w.u128v(file.modified_ns);
  w.u64(file.content_revision);
  w.u32(file.sample_rate);
  w.u64(file.channels);
  w.u64(file.frames);
  w.u64(file.summary.frames);
  w.u64(file.summary.lanes);
  w.u64(file.summary.levels.size());
  return out;
}

void encode_level_head(const CachedGpuSignalSummaryLevel& level, std::uint8_t* out) {
  Writer w{out};
  w.u64(level.bucket_frames);
  w.u64(level.bucket_count());
  (void)w;
}

void encode_buckets(const SummaryBuckets& buckets, std::uint8_t* out) {
  if constexpr (kLittleEndian) {
    if (!buckets.empty()) std::memcpy(out, buckets.data(), buckets.size() * 8);
  } else {
    Writer w{out};
    for (const auto& [lo, hi] : buckets) {
      w.f32(lo);
      w.f32(hi);
    }
  }
}

// Reads the record field by field from a source that knows how many bytes
// it still holds, so every count is checked before memory is reserved.
template <class Source>
std::optional<CachedWaveformFile> parse(Source& src) {
  std::uint8_t b[16];
  auto u32 = [&](std::uint32_t& v) {
    if (!src.read(b, 4)) return false;
    v = le32(b);
    return true;
  };
  auto u64 = [&](std::uint64_t& v) {
    if (!src.read(b, 8)) return false;
    v = le64(b);
    return true;
  };
  CachedWaveformFile file;
  std::uint64_t path_len = 0;
  if (!u32(file.version) || !u64(path_len) || path_len > src.left()) return std::nullopt;
  std::string path(path_len, '\0');
  if (!src.read(path.data(), path_len) || !support::utf8::is_valid(path)) return std::nullopt;
  file.path = fs::path(std::move(path));
  std::uint64_t lo = 0, hi = 0, level_count = 0;
  if (!u64(file.file_len) || !u64(lo) || !u64(hi) || !u64(file.content_revision) || !u32(file.sample_rate) ||
      !u64(file.channels) || !u64(file.frames) || !u64(file.summary.frames) || !u64(file.summary.lanes) ||
      !u64(level_count)) {
    return std::nullopt;
  }
  file.modified_ns = (static_cast<u128>(hi) << 64) | lo;
  if (level_count > src.left() / kLevelHeaderBytes) return std::nullopt;
  file.summary.levels.reserve(std::min(level_count, kMaxReservedLevels));
  for (std::uint64_t k = 0; k < level_count; ++k) {
    CachedGpuSignalSummaryLevel level;
    std::uint64_t count = 0;
    if (!u64(level.bucket_frames) || !u64(count)) return std::nullopt;
    // M buckets need 8 x M bytes: compared by division, so no product overflows.
    if (count > src.left() / 8) return std::nullopt;
    auto buckets = new_summary_buckets_to_fill(static_cast<std::size_t>(count));
    if constexpr (kLittleEndian) {
      if (!src.fill_buckets(buckets->data(), count)) return std::nullopt;
    } else {
      for (auto& [min, max] : *buckets) {
        if (!src.read(b, 8)) return std::nullopt;
        min = std::bit_cast<float>(le32(b));
        max = std::bit_cast<float>(le32(b + 4));
      }
    }
    level.buckets = std::move(buckets);
    file.summary.levels.push_back(std::move(level));
  }
  return file;
}

// Whether no packed value is infinite or NaN (an exponent of all ones),
// looked at while the bytes are still in the processor's cache.
bool packed_all_finite(const std::uint8_t* bytes, std::size_t count) {
  // A value is infinite or NaN when its bits without the sign exceed the
  // largest finite float's. Compared as signed 32-bit values (which they
  // are, the sign cleared), four at a time in vector registers, and or-ed.
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  constexpr std::int32_t kLargestFinite = 0x7f7fffff;
  constexpr std::int32_t kMagnitude = 0x7fffffff;
  const Lanes magnitude = {kMagnitude, kMagnitude, kMagnitude, kMagnitude};
  const Lanes largest = {kLargestFinite, kLargestFinite, kLargestFinite, kLargestFinite};
  const std::size_t values = 2 * count;
  Lanes bad = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= values; i += 4) {
    Lanes v;
    std::memcpy(&v, bytes + 4 * i, sizeof v);
    bad |= (v & magnitude) > largest;
  }
  std::int32_t tail = 0;
  for (; i < values; ++i) {
    std::int32_t v;
    std::memcpy(&v, bytes + 4 * i, 4);
    tail |= (v & kMagnitude) > kLargestFinite ? 1 : 0;
  }
  return (bad[0] | bad[1] | bad[2] | bad[3] | tail) == 0;
}


struct SpanSource {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  std::uint64_t left() const { return bytes.size() - pos; }
  bool read(void* dst, std::uint64_t n) {
    if (n > left()) return false;
    if (n != 0) std::memcpy(dst, bytes.data() + pos, n);
    pos += n;
    return true;
  }
  bool fill_buckets(std::pair<float, float>* dst, std::uint64_t count) { return read(dst, count * 8); }
};

// A file read front to back: small fields through a buffer, bucket data
// straight into its level, so a hit costs no second copy of the file.
struct FdSource {
  int fd = -1;
  std::uint64_t remaining = 0;  // bytes of the file not yet handed out, by its size
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(256 * 1024);
  std::size_t begin = 0, end = 0;
  bool failed = false;

  std::uint64_t left() const { return remaining; }
  bool read_raw(std::uint8_t* dst, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::read(fd, dst, n);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      dst += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  bool read(void* out, std::uint64_t n) {
    if (n > remaining) return false;
    auto* dst = static_cast<std::uint8_t*>(out);
    const std::size_t from_buf = std::min<std::size_t>(n, end - begin);
    if (from_buf != 0) std::memcpy(dst, buf.data() + begin, from_buf);
    begin += from_buf;
    dst += from_buf;
    std::uint64_t rest = n - from_buf;
    remaining -= from_buf;
    if (rest == 0) return true;
    if (rest >= buf.size()) {
      if (!read_raw(dst, rest)) return false;
      remaining -= rest;
      return true;
    }
    // Refill: as much as the file still holds, at most a buffer.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), remaining));
    std::size_t have = 0;
    while (have < rest) {
      const ssize_t got = ::read(fd, buf.data() + have, want - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      have += static_cast<std::size_t>(got);
    }
    std::memcpy(dst, buf.data(), rest);
    begin = rest;
    end = have;
    remaining -= rest;
    return true;
  }
  // Bucket data is read straight into the level's storage (reused storage
  // is not zeroed first: every byte is overwritten), and each piece is
  // looked at while it is still in the processor's cache: a value that is
  // not finite ends the read, and the file is a miss.
  bool fill_buckets(std::pair<float, float>* dst, std::uint64_t count) {
    if (count > remaining / 8) return false;
    auto* out = reinterpret_cast<std::uint8_t*>(dst);
    const std::uint64_t total = count * 8;
    std::uint64_t done = std::min<std::uint64_t>(total, end - begin);
    if (done != 0) std::memcpy(out, buf.data() + begin, static_cast<std::size_t>(done));
    begin += static_cast<std::size_t>(done);
    remaining -= done;
    std::uint64_t checked = 0;  // whole buckets looked at
    while (done < total) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(total - done, 256 * 1024));
      if (!read_raw(out + done, piece)) return false;
      done += piece;
      remaining -= piece;
      if (!packed_all_finite(out + checked * 8, static_cast<std::size_t>(done / 8 - checked))) return false;
      checked = done / 8;
    }
    return packed_all_finite(out + checked * 8, static_cast<std::size_t>(count - checked));
  }
};

// "{key:016x}." followed by anything this program writes as a temporary name.
bool is_our_temporary(const std::string& name) {
  if (name.size() < 16 + 4 || !name.ends_with(".tmp")) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  if (name.size() == 20) return true;  // "{key}.tmp", the older single name
  if (name[16] != '.') return false;
  const std::string middle = name.substr(17, name.size() - 21);  // "{pid}-{tid}-{n}"
  int dashes = 0;
  for (char c : middle) {
    if (c == '-') {
      ++dashes;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dashes == 2;
}

bool write_all(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// The levels are written from their own buffers: the same bytes as the
// encoder's, without a second buffer of the file's size.
bool write_file_body(int fd, const CachedWaveformFile& file) {
  const auto head = encode_head(file);
  if (!write_all(fd, head.data(), head.size())) return false;
  std::vector<std::uint8_t> scratch;
  for (const auto& level : file.summary.levels) {
    std::uint8_t level_head[kLevelHeaderBytes];
    encode_level_head(level, level_head);
    if (!write_all(fd, level_head, sizeof level_head)) return false;
    if (level.bucket_count() == 0) continue;
    if constexpr (kLittleEndian) {
      if (!write_all(fd, level.buckets->data(), level.buckets->size() * 8)) return false;
    } else {
      scratch.resize(level.buckets->size() * 8);
      encode_buckets(*level.buckets, scratch.data());
      if (!write_all(fd, scratch.data(), scratch.size())) return false;
    }
  }
  return true;
}

std::atomic<std::uint64_t> g_temp_counter{0};

// Whether no min or max is infinite or NaN: an exponent of all ones. Checked
// without an early exit, so the loop runs in vector registers over the
// millions of buckets a hit reads.
bool all_finite(const SummaryBuckets& buckets) {
  std::uint32_t bad = 0;
  for (const auto& [lo, hi] : buckets) {
    const std::uint32_t a = std::bit_cast<std::uint32_t>(lo) & 0x7f800000u;
    const std::uint32_t b = std::bit_cast<std::uint32_t>(hi) & 0x7f800000u;
    bad |= static_cast<std::uint32_t>(a == 0x7f800000u) | static_cast<std::uint32_t>(b == 0x7f800000u);
  }
  return bad == 0;
}

}  // namespace

std::optional<FileStamp> file_len_and_modified_ns(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  FileStamp stamp;
  stamp.len = static_cast<std::uint64_t>(st.st_size);
  stamp.modified_ns = static_cast<u128>(st.st_mtim.tv_sec) * 1'000'000'000u + static_cast<u128>(st.st_mtim.tv_nsec);
  return stamp;
}

std::uint64_t waveform_cache_key(const fs::path& path, const FileStamp& stamp) {
  support::SipHasher13 hasher(0, 0);
  hasher.write_u32(1);
  const std::string text = support::utf8::lossy(path.native());
  hasher.write(text.data(), text.size());
  hasher.write_u8(0xFF);
  hasher.write_u64(stamp.len);
  hasher.write_u64(static_cast<std::uint64_t>(stamp.modified_ns));
  hasher.write_u64(static_cast<std::uint64_t>(stamp.modified_ns >> 64));
  return hasher.finish();
}

fs::path waveform_cache_file_in(const fs::path& dir, const fs::path& path, const FileStamp& stamp) {
  return dir / fmt::format("{:016x}.wfc", waveform_cache_key(path, stamp));
}

std::optional<fs::path> waveform_cache_path(const fs::path& path, const FileStamp& stamp) {
  auto dir = ombrel_library::app_dirs::resolve_waveform_cache_dir();
  if (!dir) return std::nullopt;
  return waveform_cache_file_in(*dir, path, stamp);
}

std::uint64_t hash_audio_content(std::span<const std::uint8_t> bytes) {
  support::SipHasher13 hasher(0, 0);
  hasher.write_u64(bytes.size());
  hasher.write(bytes);
  const std::uint64_t h = hasher.finish();
  return h == 0 ? 1 : h;
}

std::uint64_t cached_waveform_file_size(const CachedWaveformFile& file) {
  std::uint64_t size = sat_add(kFixedBytes, file.path.native().size());
  for (const auto& level : file.summary.levels) {
    const std::uint64_t m = level.bucket_count();
    size = sat_add(size, sat_add(kLevelHeaderBytes, m > UINT64_MAX / 8 ? UINT64_MAX : m * 8));
  }
  return size;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_cached_waveform_file(const CachedWaveformFile& file) {
  if (!support::utf8::is_valid(file.path.native())) {
    return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  }
  std::vector<std::uint8_t> out(cached_waveform_file_size(file));
  const auto head = encode_head(file);
  std::memcpy(out.data(), head.data(), head.size());
  std::uint8_t* at = out.data() + head.size();
  for (const auto& level : file.summary.levels) {
    encode_level_head(level, at);
    at += kLevelHeaderBytes;
    if (level.buckets) encode_buckets(*level.buckets, at);
    at += level.bucket_count() * 8;
  }
  return out;
}

std::optional<CachedWaveformFile> decode_cached_waveform_file(std::span<const std::uint8_t> bytes) {
  SpanSource src{bytes};
  return parse(src);
}

namespace {

// Every rule but the values' finiteness.
bool shape_is_well_formed(const CachedWaveformFile& file) {
  const auto& s = file.summary;
  if (file.version != kCacheFileVersion || file.sample_rate == 0 || file.channels == 0 || file.frames == 0 ||
      s.frames == 0 || s.lanes == 0 || s.levels.empty()) {
    return false;
  }
  for (const auto& level : s.levels) {
    const std::uint64_t m = level.bucket_count();
    if (level.bucket_frames == 0 || m == 0 || m % s.lanes != 0) return false;
  }
  return true;
}

}  // namespace

bool cached_waveform_is_well_formed(const CachedWaveformFile& file) {
  if (!shape_is_well_formed(file)) return false;
  for (const auto& level : file.summary.levels) {
    if (!all_finite(*level.buckets)) return false;
  }
  return true;
}

std::optional<LoadedSample> load_cached_waveform_in(const fs::path& dir, const fs::path& path,
                                                    const audio::SharedBytes& bytes) {
  if (!bytes || !support::utf8::is_valid(path.native())) return std::nullopt;
  const auto stamp = file_len_and_modified_ns(path);
  if (!stamp) return std::nullopt;
  const fs::path cache_file = waveform_cache_file_in(dir, path, *stamp);
  const int fd = ::open(cache_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // The audio file's content revision (a hash of all its bytes) is worked
  // out beside the read of the levels, not after it.
  std::future<std::uint64_t> revision;
  if (bytes->size() >= kHashBesideReadBytes) {
    try {
      revision = std::async(std::launch::async, [b = bytes] { return hash_audio_content(*b); });
    } catch (const std::system_error&) {
      // No thread to spare: hashed below.
    }
  }
  auto content_revision = [&] { return revision.valid() ? revision.get() : hash_audio_content(*bytes); };
  std::optional<CachedWaveformFile> file;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    FdSource src{fd, static_cast<std::uint64_t>(st.st_size)};
    file = parse(src);
  }
  // The file reader refuses a value that is not finite as it copies it (on
  // little-endian machines; elsewhere the values are looked at here).
  const bool well_formed = file && (kLittleEndian ? shape_is_well_formed(*file) : cached_waveform_is_well_formed(*file));
  if (!well_formed || file->path != path || file->file_len != stamp->len ||
      file->modified_ns != stamp->modified_ns || file->content_revision != content_revision()) {
    ::close(fd);
    return std::nullopt;
  }
  // A hit counts as a use: pruning removes the least recently used first.
  (void)::futimens(fd, nullptr);
  ::close(fd);

  auto summary = std::make_shared<GpuSignalSummary>();
  summary->frames = file->summary.frames;
  summary->lanes = file->summary.lanes;
  summary->levels.reserve(file->summary.levels.size());
  for (auto& level : file->summary.levels) summary->levels.push_back({level.bucket_frames, std::move(level.buckets)});
  LoadedSample sample;
  sample.path = path;
  sample.bytes = bytes;
  sample.summary = std::move(summary);
  sample.content_revision = file->content_revision;
  sample.channels = file->channels;
  sample.frames = file->frames;
  sample.sample_rate = file->sample_rate;
  return sample;
}

std::optional<LoadedSample> load_cached_waveform(const fs::path& path, const audio::SharedBytes& bytes) {
  auto dir = ombrel_library::app_dirs::resolve_waveform_cache_dir();
  if (!dir) return std::nullopt;
  return load_cached_waveform_in(*dir, path, bytes);
}

void store_cached_waveform_in(const fs::path& dir, const LoadedSample& sample, std::uint64_t cap_bytes) {
  if (sample.path.empty() || sample.byte_count() == 0 || !sample.summary) return;
  if (!support::utf8::is_valid(sample.path.native())) return;
  const auto stamp = file_len_and_modified_ns(sample.path);
  if (!stamp) return;
  store_cached_waveform_stamped(dir, sample, *stamp, cap_bytes);
}

void store_cached_waveform_stamped(const fs::path& dir, const LoadedSample& sample, const FileStamp& stamp_value,
                                   std::uint64_t cap_bytes) {
  if (sample.path.empty() || sample.byte_count() == 0 || !sample.summary) return;
  if (!support::utf8::is_valid(sample.path.native())) return;
  const FileStamp* stamp = &stamp_value;
  CachedWaveformFile file;
  file.path = sample.path;
  file.file_len = stamp->len;
  file.modified_ns = stamp->modified_ns;
  file.content_revision = sample.content_revision;
  file.sample_rate = sample.sample_rate;
  file.channels = sample.channels;
  file.frames = sample.frames;
  file.summary.frames = sample.summary->frames;
  file.summary.lanes = sample.summary->lanes;
  file.summary.levels = collect_summary_levels(sample.summary->levels);

  const std::uint64_t key = waveform_cache_key(sample.path, *stamp);
  const fs::path target = dir / fmt::format("{:016x}.wfc", key);
  // A name of this writer's own, so two workers storing the same file never
  // write into one temporary file.
  const fs::path temp =
      dir / fmt::format("{:016x}.{}-{}-{}.tmp", key, ::getpid(), static_cast<long>(::syscall(SYS_gettid)),
                        g_temp_counter.fetch_add(1, std::memory_order_relaxed));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written = write_file_body(fd, file);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return;
  }
  prune_waveform_cache(dir, cap_bytes, target);
}

void store_cached_waveform(const LoadedSample& sample) {
  if (sample.path.empty() || sample.byte_count() == 0) return;
  auto dir = ombrel_library::app_dirs::resolve_waveform_cache_dir();
  if (!dir) return;
  store_cached_waveform_in(*dir, sample);
}

void prune_waveform_cache(const fs::path& dir, std::uint64_t cap_bytes, const fs::path& spare) {
  struct Entry {
    fs::path path;
    std::uint64_t size;
    struct timespec mtime;
  };
  std::vector<Entry> caches;
  std::uint64_t total = 0;
  const auto now = std::chrono::system_clock::now();
  const auto stale_before = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - 3600;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    const std::string name = p.filename().native();
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (name.ends_with(".wfc")) {
      caches.push_back({p, static_cast<std::uint64_t>(st.st_size), st.st_mtim});
      total = sat_add(total, static_cast<std::uint64_t>(st.st_size));
    } else if (is_our_temporary(name) && st.st_mtim.tv_sec < stale_before) {
      ::unlink(p.c_str());
    }
  }
  if (total <= cap_bytes) return;
  std::sort(caches.begin(), caches.end(), [](const Entry& a, const Entry& b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
    return a.mtime.tv_nsec < b.mtime.tv_nsec;
  });
  for (const auto& e : caches) {
    if (total <= cap_bytes) break;
    if (!spare.empty() && e.path == spare) continue;
    if (::unlink(e.path.c_str()) == 0) total -= e.size;
  }
}

}  // namespace ombrel::gui_app::waveform::audio_file
