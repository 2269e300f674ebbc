/*
 * Overwrites a WAV file with its samples scaled so that the largest magnitude reaches full scale,
 * and always writes the result as 32-bit float. normalize_wav_in_place opens the file through
 * open_wav_with_header_fix, which trims a zero-padded fmt chunk before the reader sees it. It then
 * reads every sample as f32, scales the samples with apply_peak_gain and gathers the other chunks
 * with kept_chunks. The result goes to an exclusively created temporary file beside the target,
 * renamed over it only after finalizing, while TempFileGuard deletes the temporary on any earlier
 * return. Matching temporaries older than an hour are cleared from that folder first.
 */
#include "gui_app/waveform/normalize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/wav/wav.h"
#include "fmt/format.h"
#include "gui_app/waveform/audio_file/load.h"
#include "gui_app/waveform/audio_file/wav_decode.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::waveform {

namespace fs = std::filesystem;
using audio::wav::FileInput;
using audio::wav::FileOutput;
using audio::wav::Input;
using audio::wav::system_error_text;

namespace {

// Peaks at or below this are treated as silence and left unscaled.
constexpr float kEpsilon = 1.1920929e-7f;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The corrected first bytes of a file, then the file from where the header
// read stopped.
class HeaderFixInput final : public Input {
 public:
  // corrected holds the trimmed header bytes and file_offset the count originally read. Reading
  // 4096 bytes and trimming 2 serves 4094 corrected bytes, then the file from byte 4096.
  HeaderFixInput(std::vector<std::uint8_t> corrected, FileInput file, std::uint64_t file_offset)
      : corrected_(std::move(corrected)), file_(std::move(file)), file_offset_(file_offset) {}

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> dst) override {
    const std::size_t n = std::min(corrected_.size() - position_, dst.size());
    // Once the corrected bytes are used up, reads go straight to the file, which the seek below
    // has already positioned.
    if (n == 0) return file_.read(dst);
    std::memcpy(dst.data(), corrected_.data() + position_, n);
    position_ += n;
    // The seek happens as the last corrected byte is served, so the next read continues at
    // file_offset.
    if (position_ == corrected_.size()) {
      if (auto ok = file_.seek(file_offset_); !ok) return std::unexpected(std::move(ok.error()));
    }
    return n;
  }

  std::optional<std::uint64_t> remaining() const override {
    if (position_ == corrected_.size()) return file_.remaining();
    const auto size = file_.size();
    if (!size) return std::nullopt;
    // Corrected bytes still to serve plus the file beyond file_offset; unknown when the file's
    // size is unknown.
    return (corrected_.size() - position_) + (*size > file_offset_ ? *size - file_offset_ : 0);
  }

 private:
  std::vector<std::uint8_t> corrected_;
  std::size_t position_ = 0;
  FileInput file_;
  std::uint64_t file_offset_ = 0;
};

std::expected<void, std::string> unsupported_extension(const fs::path& path) {
  const std::string ext = path.extension().native();
  std::string shown = "this file type";
  // The extension is quoted only when it is non-empty valid UTF-8; otherwise a generic phrase is
  // shown.
  if (!ext.empty() && support::utf8::is_valid(ext)) shown = ext;
  return std::unexpected(fmt::format("Normalize overwrite only supports WAV files; {} is not supported", shown));
}

// Integer samples (in the reader's data bytes) as f32: the signed value over
// 2^(bits - 1); 8-bit samples are unsigned with the offset 128.
void int_bytes_to_f32(std::span<const std::uint8_t> bytes, const audio::wav::WavSpec& spec, float* out) {
  const unsigned width = spec.bytes_per_sample;
  const unsigned bits = spec.bits_per_sample;
  // For 16 bits the scale is 1/32768, so -32768 maps to -1.0 and 32767 to just under 1.
  const float scale = 1.0f / static_cast<float>(std::uint64_t{1} << (bits - 1));
  const std::size_t count = bytes.size() / width;
  const std::uint8_t* p = bytes.data();
  if (width == 1) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(static_cast<int>(p[i]) - 128) * scale;
    return;
  }
  if (width == 2 && bits == 16) {
    const std::uint8_t* end = p + 2 * count;
    for (; p != end; p += 2, ++out) {
      *out = static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)))) * scale;
    }
    return;
  }
  // For other widths, the assembled bytes are shifted to the top of 32 bits and back
  // arithmetically to sign-extend them, then drop removes the low padding bits. 24-bit bytes FF FF
  // 7F give 8388607, times 1/2^23 about 0.99999988.
  const unsigned shift = 32 - 8 * width;
  const unsigned drop = 8 * width - bits;  // valid bits narrower than the container sit at its top
  for (std::size_t i = 0; i < count; ++i, p += width) {
    std::uint32_t raw = 0;
    for (unsigned k = 0; k < width; ++k) raw |= static_cast<std::uint32_t>(p[k]) << (8 * k);
    const std::int32_t value = (static_cast<std::int32_t>(raw << shift) >> shift) >> drop;
    out[i] = static_cast<float>(value) * scale;
  }
}

std::expected<std::vector<float>, std::string> read_all_samples(audio::wav::WavReader& reader) {
  const audio::wav::WavSpec spec = reader.spec();
  const bool is_float = spec.sample_format == audio::wav::SampleFormat::Float;
  if (is_float && spec.bytes_per_sample != 4) {
    // The reader's own refusal, in the sample reader's words.
    auto refused = audio_file::next_float_sample(reader);
    if (!refused) return std::unexpected(std::move(refused.error()));
    return std::unexpected(std::string("Sample error: unsupported float width"));
  }
  // Sized from the header's sample count; the loop stops early if the data runs out, and resize
  // trims the unused tail.
  std::vector<float> samples(reader.sample_count());
  std::vector<std::uint8_t> block(kNormalizeBufferBytes - kNormalizeBufferBytes % spec.bytes_per_sample);
  std::size_t at = 0;
  while (at < samples.size()) {
    auto got = reader.read_data_bytes(block);
    if (!got) return std::unexpected(fmt::format("Sample error: {}", got.error()));
    if (*got == 0) break;
    const std::span<const std::uint8_t> bytes(block.data(), *got);
    if (is_float) {
      // Block sizes are whole 4-byte samples here, so the data bytes are copied directly as f32
      // values.
      std::memcpy(samples.data() + at, bytes.data(), bytes.size());
    } else {
      int_bytes_to_f32(bytes, spec, samples.data() + at);
    }
    at += *got / spec.bytes_per_sample;
  }
  samples.resize(at);
  return samples;
}

// Gain to full scale; NaN samples become 0 with the gain (a NaN clamped
// would be a full-scale click). Without gain the samples stay as they are.
void apply_peak_gain(std::vector<float>& samples) {
  // Plain loops over the flat list: this runs over every sample of the file.
  float* p = samples.data();
  const std::size_t n = samples.size();
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = p[i] < 0.0f ? -p[i] : p[i];
    if (a > peak) peak = a;  // false for NaN
  }
  // An infinite peak or a near-silent file is left untouched; otherwise a peak of 0.5 gives gain
  // 2, turning -0.25 into -0.5.
  if (!std::isfinite(peak) || peak <= kEpsilon) return;
  const float gain = 1.0f / peak;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = p[i] * gain;
    // v != v holds only for NaN; the clamp keeps float rounding from pushing a sample past full
    // scale.
    p[i] = v != v ? 0.0f : (v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v));
  }
}

// The chunks a rewrite keeps: everything but fmt, fact, data and PEAK.
std::expected<audio::wav::ExtraChunks, std::string> kept_chunks(const fs::path& path) {
  auto chunks = audio::wav::list_wav_chunks(path);
  if (!chunks) return std::unexpected(std::move(chunks.error()));
  std::vector<audio::wav::WavChunk> before;
  std::vector<audio::wav::WavChunk> after;
  for (const auto& chunk : *chunks) {
    // The writer produces its own fmt and data chunks, and fact and PEAK state counts and levels
    // of the old data, so all four are dropped.
    if (chunk.is("fmt ") || chunk.is("fact") || chunk.is("data") || chunk.is("PEAK")) continue;
    (chunk.after_data ? after : before).push_back(chunk);
  }
  audio::wav::ExtraChunks out;
  auto raw_before = audio::wav::read_wav_chunks(path, before);
  if (!raw_before) return std::unexpected(std::move(raw_before.error()));
  auto raw_after = audio::wav::read_wav_chunks(path, after);
  if (!raw_after) return std::unexpected(std::move(raw_after.error()));
  out.before_data = std::move(*raw_before);
  out.after_data = std::move(*raw_after);
  return out;
}

// Shared by every call in the process; together with the pid in the name it keeps concurrent
// temporaries apart.
std::atomic<std::uint64_t> g_temp_counter{0};

// Creates the temporary file exclusively, trying the next number when a
// name is taken.
std::expected<std::pair<FileOutput, fs::path>, std::string> create_temp_beside(const fs::path& target) {
  const fs::path dir = target.parent_path();
  const std::string name = target.filename().native();
  for (int attempt = 0;; ++attempt) {
    const fs::path temp = dir / normalize_temp_name(name, static_cast<long>(::getpid()), g_temp_counter++);
    // Created owner-only; normalize_wav_in_place sets the target's mode on it before writing
    // samples.
    auto file = FileOutput::create_exclusive(temp, 0600);
    if (file) return std::pair<FileOutput, fs::path>(std::move(*file), temp);
    // An existing name means a collision, so the next number is tried, up to 65 attempts; a
    // failure on a name that does not exist is returned at once.
    if (attempt >= 64 || fs::symlink_status(temp).type() == fs::file_type::not_found) {
      return std::unexpected(fmt::format("Failed to create file: {}", file.error()));
    }
  }
}

void fsync_folder(const fs::path& dir) {
  // Syncing the folder makes the completed rename durable; a failure here is ignored because the
  // rename has already succeeded.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Removes the temporary file unless it has been renamed into place.
struct TempFileGuard {
  fs::path path;
  bool armed = true;
  ~TempFileGuard() {
    if (armed) ::unlink(path.c_str());
  }
};

}  // namespace

// "a.wav", pid 42 and n 7 give ".a.wav.ombrel-42-7.tmp", whose leading dot hides it in ordinary
// listings.
std::string normalize_temp_name(const std::string& file_name, long pid, std::uint64_t n) {
  return fmt::format(".{}.ombrel-{}-{}.tmp", file_name, pid, n);
}

bool is_normalize_temp_name(const std::string& name) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::string_view kMark = ".ombrel-";
  // The shortest accepted name is a dot, one name character, the mark, a digit, a dash, a digit
  // and ".tmp".
  if (name.size() < 1 + 1 + kMark.size() + 3 + kSuffix.size() || name[0] != '.' || !name.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view body(name.data(), name.size() - kSuffix.size());
  // rfind takes the last mark, so a file name containing ".ombrel-" still parses; mark at least 2
  // requires the dot plus one name character before it.
  const std::size_t mark = body.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return false;
  const std::string_view numbers = body.substr(mark + kMark.size());
  const std::size_t dash = numbers.find('-');
  // Both numbers must be non-empty digit runs around the first dash: ".a.wav.ombrel-42-7.tmp"
  // passes and ".a.wav.ombrel-42.tmp" does not.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == numbers.size()) return false;
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(numbers.substr(0, dash)) && digits(numbers.substr(dash + 1));
}

void remove_stale_normalize_temps(const fs::path& dir) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (!is_normalize_temp_name(entry.filename().native())) continue;
    std::error_code entry_ec;
    // Only regular files are removed, never a link, even one with a matching name.
    if (!fs::is_regular_file(fs::symlink_status(entry, entry_ec))) continue;
    const auto modified = fs::last_write_time(entry, entry_ec);
    // The one-hour age keeps a temporary that another normalize may still be writing; entries
    // whose time cannot be read are skipped.
    if (entry_ec || now - modified < std::chrono::hours(1)) continue;
    fs::remove(entry, entry_ec);
  }
}

// Walks the chunks from offset 12, each padded to even size; a chunk that does not fit within both
// the file and the buffer ends the search.
bool trim_padded_fmt_chunk(std::vector<std::uint8_t>& bytes, std::uint64_t file_len) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 ||
      bytes.size() < 20) {
    return false;
  }
  const std::uint64_t limit = std::min<std::uint64_t>(file_len, bytes.size());
  std::uint64_t offset = 12;
  while (true) {
    if (offset + 8 > bytes.size()) return false;
    const std::uint8_t* head = bytes.data() + offset;
    const std::uint32_t size = le32(head + 4);
    const std::uint64_t data_end = offset + 8 + size;
    if (data_end > limit) return false;
    if (std::memcmp(head, "fmt ", 4) != 0) {
      offset = data_end + (size & 1u);
      continue;
    }
    const std::uint8_t* data = head + 8;
    // Accepts only a PCM (1) or IEEE float (3) fmt chunk whose extension size at byte 16 is zero
    // and whose bytes past 18 are all zero.
    if (size % 2 != 0 || size < 19) return false;
    const std::uint16_t tag = le16(data);
    if ((tag != 1 && tag != 3) || le16(data + 16) != 0) return false;
    if (!std::all_of(data + 18, data + size, [](std::uint8_t b) { return b == 0; })) return false;
    // The chunk shrinks to 18 bytes and the RIFF size follows: a 20-byte fmt in a 1000-byte file
    // cuts 2, giving length 998 and RIFF size 990.
    put32(bytes.data() + offset + 4, 18);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset + 8 + 18);
    bytes.erase(first, first + static_cast<std::ptrdiff_t>(size - 18));
    const std::uint64_t cut = size - 18;
    const std::uint64_t new_len = file_len > cut ? file_len - cut : 0;
    const std::uint64_t riff = new_len > 8 ? new_len - 8 : 0;
    put32(bytes.data() + 4, static_cast<std::uint32_t>(std::min<std::uint64_t>(riff, 0xFFFFFFFFu)));
    return true;
  }
}

std::expected<std::unique_ptr<Input>, std::string> open_wav_with_header_fix(const fs::path& path) {
  auto file = FileInput::open(path);
  if (!file) return std::unexpected(fmt::format("Failed to open {}: {}", path.string(), file.error()));
  std::vector<std::uint8_t> head(kHeaderFixBytes);
  std::size_t got = 0;
  while (got < head.size()) {
    auto n = file->read(std::span<std::uint8_t>(head.data() + got, head.size() - got));
    if (!n) return std::unexpected(fmt::format("Failed to read header of {}: {}", path.string(), n.error()));
    if (*n == 0) break;
    got += *n;
  }
  head.resize(got);
  // Nothing was read, so the file is still at its start and needs no rewind.
  if (got == 0) return std::make_unique<FileInput>(std::move(*file));
  // With an unknown size the bytes read serve as the length, so chunk bounds are checked against
  // the buffer.
  const std::uint64_t length = file->size().value_or(got);
  if (trim_padded_fmt_chunk(head, length)) {
    return std::make_unique<HeaderFixInput>(std::move(head), std::move(*file), got);
  }
  // When nothing was trimmed, the buffered bytes are discarded and the reader starts again from
  // byte 0.
  if (auto ok = file->seek(0); !ok) {
    return std::unexpected(fmt::format("Failed to rewind {}: {}", path.string(), ok.error()));
  }
  return std::make_unique<FileInput>(std::move(*file));
}

std::expected<void, std::string> normalize_wav_in_place(const fs::path& path) {
  if (!audio_file::has_wav_extension(path)) return unsupported_extension(path);

  auto input = open_wav_with_header_fix(path);
  if (!input) return std::unexpected(std::move(input.error()));
  auto reader = audio::wav::WavReader::open(std::move(*input));
  if (!reader) return std::unexpected(fmt::format("Invalid wav: {}", reader.error()));
  auto samples = read_all_samples(*reader);
  if (!samples) return std::unexpected(std::move(samples.error()));
  // A file without samples is refused instead of being rewritten as an empty float file.
  if (samples->empty()) return std::unexpected(std::string("No audio data to normalize"));
  apply_peak_gain(*samples);

  auto chunks = kept_chunks(path);
  if (!chunks) return std::unexpected(fmt::format("Invalid wav: {}", chunks.error()));

  // A symbolic link stays a link: the file it leads to is replaced.
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    // canonical follows every link, so the rename below replaces the final file and the link keeps
    // pointing to it.
    target = fs::canonical(path, ec);
    if (ec) return std::unexpected(fmt::format("Failed to create file: {}", ec.message()));
  }
  struct stat st {};
  // Permission bits come from the target; if stat fails, 0644 is used.
  const unsigned mode = ::stat(target.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0644u;
  remove_stale_normalize_temps(target.parent_path());

  auto created = create_temp_beside(target);
  if (!created) return std::unexpected(std::move(created.error()));
  TempFileGuard guard{created->second};
  auto output = std::make_unique<FileOutput>(std::move(created->first));
  if (auto ok = output->set_permissions(mode); !ok) {
    return std::unexpected(fmt::format("Failed to create file: {}", ok.error()));
  }

  const audio::wav::WavSpec source = reader->spec();
  // Output is always 32-bit float with the source's channel count; a sample rate of 0 becomes 1.
  const audio::wav::WavSpec spec{source.channels, source.sample_rate == 0 ? 1u : source.sample_rate, 32,
                                 audio::wav::SampleFormat::Float, 4};
  auto writer = audio::wav::WavWriter::create(std::move(output), spec, kNormalizeBufferBytes, std::move(*chunks));
  if (!writer) return std::unexpected(fmt::format("Failed to write wav: {}", writer.error()));
  if (auto ok = writer->write_f32_block(*samples); !ok) {
    return std::unexpected(fmt::format("Failed to write sample: {}", ok.error()));
  }
  // Finishing writes the sizes and flushes the file to the device.
  if (auto ok = writer->finalize(); !ok) return std::unexpected(fmt::format("Failed to finalize wav: {}", ok.error()));
  // The temporary lies in the target's folder, so rename replaces the target in one step; on
  // failure the guard removes the temporary.
  if (::rename(guard.path.c_str(), target.c_str()) != 0) {
    return std::unexpected(fmt::format("Failed to replace {}: {}", path.string(), system_error_text(errno)));
  }
  // The temporary's name no longer exists after the rename, so the guard must not unlink it.
  guard.armed = false;
  fsync_folder(target.parent_path());
  return {};
}

}  // namespace ombrel::gui_app::waveform
