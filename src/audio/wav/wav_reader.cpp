/*
 * Parses a RIFF/WAVE header through a 64 KiB buffer in front of an Input, then hands out the data
 * chunk's samples. open reads the header up to the first data byte. Every later read goes through
 * fill, or through read_data_bytes, which drains the buffer first and then reads the input
 * directly. consumed_ counts the bytes given out, which fixes data_offset. samples_read_ bounds
 * every read by the data chunk's sample count. list_wav_chunks and read_wav_chunks instead seek
 * through a file chunk by chunk, without the buffered reader.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "audio/wav/wav.h"
#include "fmt/format.h"

namespace ombrel::audio::wav {
namespace {

// This is also the largest request fill can satisfy. The header's largest single read is 40 bytes.
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// The sub-format GUIDs of the extensible form share this tail; the first two
// bytes carry the plain format tag.
constexpr std::array<std::uint8_t, 14> kGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Turns one of the reason texts into the error value.
std::unexpected<std::string> fail(const char* reason) { return std::unexpected(std::string(reason)); }

}  // namespace

std::expected<WavReader, std::string> WavReader::open(std::unique_ptr<Input> input) {
  WavReader reader;
  reader.input_ = std::move(input);
  // The buffer must be sized before read_header, because fill reads into its free space.
  reader.buf_.resize(kBufferBytes);
  if (auto ok = reader.read_header(); !ok) return std::unexpected(std::move(ok.error()));
  return reader;
}

std::expected<WavReader, std::string> WavReader::open_memory(std::span<const std::uint8_t> bytes) {
  return open(std::make_unique<MemoryInput>(bytes));
}

std::expected<WavHeader, std::string> read_header(std::span<const std::uint8_t> bytes) {
  auto reader = WavReader::open_memory(bytes);
  if (!reader) return std::unexpected(std::move(reader.error()));
  return reader->header();
}

// Moves the unread bytes to the front, then reads as much as fits, so later small reads come from
// memory. n must not exceed the buffer size.
std::expected<void, std::string> WavReader::fill(std::size_t n) {
  if (end_ - begin_ >= n) return {};
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < n) {
    auto got = input_->read(std::span<std::uint8_t>(buf_.data() + end_, buf_.size() - end_));
    if (!got) return std::unexpected(std::move(got.error()));
    // The input ended before n bytes were available.
    if (*got == 0) return fail(reason::kShortRead);
    end_ += *got;
  }
  return {};
}

std::expected<void, std::string> WavReader::read_exact(std::uint8_t* dst, std::size_t n) {
  if (auto ok = fill(n); !ok) return ok;
  std::memcpy(dst, buf_.data() + begin_, n);
  begin_ += n;
  consumed_ += n;
  return {};
}

std::expected<void, std::string> WavReader::skip_bytes(std::uint64_t n) {
  while (n > 0) {
    // The buffer is refilled only once it is empty, and each step skips no more than what is
    // buffered.
    if (begin_ == end_) {
      if (auto ok = fill(1); !ok) return ok;
    }
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
    begin_ += step;
    consumed_ += step;
    n -= step;
  }
  return {};
}

std::expected<void, std::string> WavReader::read_header() {
  std::uint8_t riff[12];
  if (auto ok = read_exact(riff, 4); !ok) return ok;
  if (std::memcmp(riff, "RIFF", 4) != 0) return fail(reason::kNoRiff);
  // These 8 bytes are the RIFF size, which is never checked, followed by the WAVE tag.
  if (auto ok = read_exact(riff + 4, 8); !ok) return ok;
  if (std::memcmp(riff + 8, "WAVE", 4) != 0) return fail(reason::kNoWave);

  while (true) {
    std::uint8_t chunk[8];
    if (auto ok = read_exact(chunk, 8); !ok) return ok;
    const std::uint32_t size = le32(chunk + 4);
    // Only the first fmt chunk is parsed. A second one falls through and is skipped like any
    // unknown chunk.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !have_fmt_) {
      if (auto ok = read_fmt(size); !ok) return ok;
      have_fmt_ = true;
      continue;
    }
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt_) return fail(reason::kMissingFmt);
      // What is still buffered plus what the input has not handed over yet.
      if (const auto rest = input_->remaining()) {
        // For example, a 1000-byte memory file whose data header ends at byte 44 has 0 left in the
        // input and 956 in the buffer. A declared size of 2000 is then refused.
        if (size > *rest + (end_ - begin_)) return fail(reason::kInvalidDataLength);
      }
      const std::uint16_t width = header_.spec.bytes_per_sample;
      // read_fmt makes width at least 1. With width 2, a size of 1001 is refused.
      if (size % width != 0) return fail(reason::kDataNotSampleMultiple);
      // The count covers all channels: 400 bytes of 16-bit stereo give 200 samples.
      header_.sample_count = size / width;
      // Every header byte so far has passed through read_exact or skip_bytes, so consumed_ is the
      // data's file offset.
      header_.data_offset = consumed_;
      return {};
    }
    // LIST, fact, a second fmt and anything unknown: skipped with the pad byte.
    if (auto ok = skip_bytes(static_cast<std::uint64_t>(size) + (size & 1u)); !ok) return ok;
  }
}

std::expected<void, std::string> WavReader::read_fmt(std::uint32_t size) {
  // The sizes are plain PCM (16), 16 plus an empty extension (18), and the extensible form (40).
  // The rest of the code relies on f holding at most 40 bytes.
  if (size != 16 && size != 18 && size != 40) return fail(reason::kInvalidFmtSize);
  std::uint8_t f[40];
  if (auto ok = read_exact(f, size); !ok) return ok;
  // Offset 16 holds the extension length. It must be 0 for the 18-byte form and 22 for the
  // extensible form.
  if (size == 18 && le16(f + 16) != 0) return fail(reason::kInvalidFmtSize);
  if (size == 40 && le16(f + 16) != 22) return fail(reason::kInvalidFmtSize);

  const std::uint16_t tag = le16(f);
  const std::uint16_t channels = le16(f + 2);
  const std::uint32_t rate = le32(f + 4);
  const std::uint16_t block_align = le16(f + 12);
  // The byte rate at offset 8 is never read.
  const std::uint16_t container_bits = le16(f + 14);

  SampleFormat format = SampleFormat::Int;
  if (tag == kTagFloat) {
    format = SampleFormat::Float;
  } else if (tag == kTagExtensible) {
    if (size != 40) return fail(reason::kInvalidFmtSize);
  } else if (tag != kTagPcm) {
    return std::unexpected(fmt::format("unsupported format tag 0x{:04X}", tag));
  }
  if (channels == 0) return fail(reason::kZeroChannels);
  if (container_bits == 0) return fail(reason::kZeroBits);
  if (container_bits % 8 != 0) return fail(reason::kBitsNotByteMultiple);

  std::uint16_t valid_bits = container_bits;
  if (tag == kTagExtensible) {
    // In the extensible form, offset 18 holds the valid bits and offset 24 starts the sub-format
    // GUID. That GUID's first two bytes are a plain format tag.
    valid_bits = le16(f + 18);
    if (valid_bits == 0) return fail(reason::kZeroBits);
    if (valid_bits > container_bits) return fail(reason::kBitsExceedContainer);
    const std::uint16_t sub = le16(f + 24);
    if (std::memcmp(f + 26, kGuidTail.data(), kGuidTail.size()) != 0 || (sub != kTagPcm && sub != kTagFloat)) {
      return std::unexpected(std::string("unsupported extensible sub-format"));
    }
    format = sub == kTagFloat ? SampleFormat::Float : SampleFormat::Int;
  }
  const std::uint16_t width = container_bits / 8;
  // For example, stereo 24-bit data has a width of 3, so block_align must be 6.
  if (static_cast<std::uint32_t>(block_align) != static_cast<std::uint32_t>(channels) * width) {
    return fail(reason::kInconsistentFmt);
  }
  // bytes_per_sample always comes from the container, while bits_per_sample may be narrower.
  header_.spec = WavSpec{channels, rate, valid_bits, format, width};
  return {};
}

std::expected<std::optional<std::int32_t>, std::string> WavReader::read_int(unsigned max_bits, const char* what) {
  const WavSpec& s = header_.spec;
  if (s.sample_format != SampleFormat::Int) {
    return std::unexpected(fmt::format("cannot read float samples as {}", what));
  }
  // The width limit keeps the 32-bit shifts below in range. A 64-bit container is refused even
  // when its valid bits would fit.
  if (s.bits_per_sample > max_bits || s.bytes_per_sample > 4) {
    return std::unexpected(fmt::format("cannot read {}-bit samples as {}", s.bits_per_sample, what));
  }
  // None means every sample of the data chunk has been read. That is not an error.
  if (samples_read_ >= header_.sample_count) return std::optional<std::int32_t>{};
  const std::size_t width = s.bytes_per_sample;
  if (auto ok = fill(width); !ok) return std::unexpected(std::move(ok.error()));
  const std::uint8_t* p = buf_.data() + begin_;
  std::int32_t value;
  if (width == 1) {
    // 8-bit samples are unsigned on disk, so 0 becomes -128 and 255 becomes 127.
    value = static_cast<std::int32_t>(p[0]) - 128;
  } else {
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < width; ++i) raw |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    // For a 3-byte sample FF FF FF, raw is 0x00FFFFFF. Shifting it left by 8 and arithmetically
    // back gives -1.
    const unsigned shift = static_cast<unsigned>(32 - 8 * width);
    // Sign-extend from the container width through the top of the word.
    value = static_cast<std::int32_t>(raw << shift) >> shift;
  }
  // Valid bits narrower than the container sit at its top.
  value >>= (8 * width - s.bits_per_sample);
  begin_ += width;
  consumed_ += width;
  ++samples_read_;
  return std::optional<std::int32_t>(value);
}

std::expected<std::optional<std::int16_t>, std::string> WavReader::read_i16() {
  auto v = read_int(16, "16-bit integers");
  if (!v) return std::unexpected(std::move(v.error()));
  // The narrowing cast is exact because read_int already refused anything wider than 16 bits.
  if (!*v) return std::optional<std::int16_t>{};
  return std::optional<std::int16_t>(static_cast<std::int16_t>(**v));
}

std::expected<std::optional<std::int32_t>, std::string> WavReader::read_i32() {
  return read_int(32, "32-bit integers");
}

std::expected<std::optional<float>, std::string> WavReader::read_f32() {
  const WavSpec& s = header_.spec;
  if (s.sample_format != SampleFormat::Float) {
    return std::unexpected(std::string("cannot read integer samples as 32-bit floats"));
  }
  if (s.bits_per_sample != 32 || s.bytes_per_sample != 4) {
    return std::unexpected(fmt::format("cannot read {}-bit float samples as 32-bit floats", s.bits_per_sample));
  }
  if (samples_read_ >= header_.sample_count) return std::optional<float>{};
  if (auto ok = fill(4); !ok) return std::unexpected(std::move(ok.error()));
  // The bytes are assembled little-endian and then copied bit for bit into a float, so the host's
  // byte order does not matter.
  const std::uint32_t raw = le32(buf_.data() + begin_);
  float value;
  std::memcpy(&value, &raw, sizeof value);
  begin_ += 4;
  consumed_ += 4;
  ++samples_read_;
  return std::optional<float>(value);
}

std::expected<std::size_t, std::string> WavReader::read_data_bytes(std::span<std::uint8_t> dst) {
  const std::uint64_t width = header_.spec.bytes_per_sample;
  // The request is rounded down to whole samples and capped by the samples left. A 10-byte dst
  // with width 4 and 5 samples left gives n = 8.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(dst.size() / width, samples_left()) * width);
  std::size_t done = 0;
  // What the header read left in the buffer first, then straight from the input.
  const std::size_t buffered = std::min(n, end_ - begin_);
  // The header read may have buffered data bytes already, so those must go out first to keep the
  // order right.
  std::memcpy(dst.data(), buf_.data() + begin_, buffered);
  begin_ += buffered;
  done += buffered;
  while (done < n) {
    auto got = input_->read(dst.subspan(done, n - done));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return fail(reason::kShortRead);
    done += *got;
  }
  // consumed_ is updated once for both the buffered part and the directly read part.
  consumed_ += n;
  samples_read_ += n / width;
  return n;
}

std::expected<void, std::string> WavReader::skip_samples(std::uint64_t n) {
  // Capping n first keeps samples_read_ from passing sample_count.
  n = std::min(n, samples_left());
  if (auto ok = skip_bytes(n * header_.spec.bytes_per_sample); !ok) return ok;
  samples_read_ += n;
  return {};
}

namespace {

// Loops over short reads, unlike a single FileInput::read. A file that ends early gives the
// short-read reason.
std::expected<void, std::string> read_fully(FileInput& file, std::uint8_t* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    auto got = file.read(std::span<std::uint8_t>(dst + done, n - done));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return fail(reason::kShortRead);
    done += *got;
  }
  return {};
}

}  // namespace

std::expected<std::vector<WavChunk>, std::string> list_wav_chunks(const std::filesystem::path& path) {
  auto file = FileInput::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  // A source that is not a regular file has no size, so length is 0 and the loop finds no chunks.
  const std::uint64_t length = file->size().value_or(0);
  std::uint8_t riff[12];
  if (auto ok = read_fully(*file, riff, sizeof riff); !ok) return std::unexpected(std::move(ok.error()));
  if (std::memcmp(riff, "RIFF", 4) != 0) return fail(reason::kNoRiff);
  if (std::memcmp(riff + 8, "WAVE", 4) != 0) return fail(reason::kNoWave);
  std::vector<WavChunk> chunks;
  bool seen_data = false;
  std::uint64_t offset = 12;
  // The walk starts after the 12-byte RIFF/WAVE header and never uses the RIFF size field. It
  // stops when fewer than 8 bytes remain for a chunk header.
  while (offset + 8 <= length) {
    if (auto ok = file->seek(offset); !ok) return std::unexpected(std::move(ok.error()));
    std::uint8_t head[8];
    if (auto ok = read_fully(*file, head, sizeof head); !ok) return std::unexpected(std::move(ok.error()));
    WavChunk chunk;
    std::memcpy(chunk.id.data(), head, 4);
    chunk.offset = offset;
    chunk.size = le32(head + 4);
    // A chunk that declares more data than the file holds ends the list and is not added.
    if (chunk.data_offset() + chunk.size > length) break;
    chunk.after_data = seen_data;
    if (chunk.is("data")) seen_data = true;
    chunks.push_back(chunk);
    // Skips the data and the pad byte after an odd size. A chunk at 12 with size 5 has its data at
    // 20, and the next chunk starts at 26.
    offset = chunk.data_offset() + chunk.size + (chunk.size & 1u);
  }
  return chunks;
}

std::expected<std::vector<RawChunk>, std::string> read_wav_chunks(const std::filesystem::path& path,
                                                                  std::span<const WavChunk> chunks) {
  auto file = FileInput::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  std::vector<RawChunk> out;
  out.reserve(chunks.size());
  for (const WavChunk& chunk : chunks) {
    // Only the declared size is read, never the pad byte. A chunk that no longer fits the file
    // fails with the short-read reason.
    RawChunk raw{chunk.id, std::vector<std::uint8_t>(chunk.size)};
    if (auto ok = file->seek(chunk.data_offset()); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = read_fully(*file, raw.data.data(), raw.data.size()); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    out.push_back(std::move(raw));
  }
  return out;
}

}  // namespace ombrel::audio::wav
