/*
 * Writes RIFF/WAVE audio to an Output through a staging buffer. create checks the spec and builds
 * the header in that buffer: a fmt chunk, an optional fact chunk, the caller's leading chunks,
 * then a data chunk header with a zero size. That header goes to the output on the first flush.
 * The write_* methods append little-endian sample bytes, flushing whenever the buffer would pass
 * its limit, and each write first checks that the finished file still fits the 32-bit RIFF size.
 * finalize pads odd data, appends trailing chunks, then seeks back to patch the sizes, and
 * encode_wav runs this whole sequence into memory.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/wav/wav.h"
#include "fmt/format.h"

namespace ombrel::audio::wav {
namespace {

// Largest value the 32-bit RIFF and chunk size fields can hold; every size check below compares
// against it.
constexpr std::uint64_t kMaxRiffSize = std::numeric_limits<std::uint32_t>::max();

// Little-endian, low byte first, the order every RIFF field uses; put32 and le32_bytes follow the
// same order.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters, so the literal's terminating zero is never written.
void put_tag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
std::array<std::uint8_t, 4> le32_bytes(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// Rejects specs the writer cannot encode and replaces a zero bytes_per_sample with the narrowest
// width, which is why spec is taken by reference. Float requires 32 bits, so a float spec always
// ends up with 4-byte samples.
std::expected<void, std::string> check_spec(WavSpec& spec) {
  if (spec.channels == 0) return std::unexpected(std::string("a WAV file needs at least one channel"));
  if (spec.sample_format == SampleFormat::Float) {
    if (spec.bits_per_sample != 32) {
      return std::unexpected(fmt::format("{}-bit float samples are not supported", spec.bits_per_sample));
    }
  } else if (spec.bits_per_sample == 0 || spec.bits_per_sample > 32) {
    return std::unexpected(fmt::format("{}-bit integer samples are not supported", spec.bits_per_sample));
  }
  // Rounds bits up to whole bytes: 12 bits gives (12 + 7) / 8 = 2, and 24 bits gives 3.
  const std::uint16_t narrowest = static_cast<std::uint16_t>((spec.bits_per_sample + 7) / 8);
  if (spec.bytes_per_sample == 0) spec.bytes_per_sample = narrowest;
  if (spec.bytes_per_sample < narrowest || spec.bytes_per_sample > 4) {
    return std::unexpected(
        fmt::format("{} bytes cannot hold {}-bit samples", spec.bytes_per_sample, spec.bits_per_sample));
  }
  // block_align is written as a 16-bit field, so channels times width must fit in it; widening to
  // 32 bits first keeps the product from wrapping.
  if (static_cast<std::uint32_t>(spec.channels) * spec.bytes_per_sample > 0xFFFF) {
    return std::unexpected(std::string("too many channels for a WAV file"));
  }
  return {};
}

}  // namespace

std::expected<WavWriter, std::string> WavWriter::create(std::unique_ptr<Output> output, WavSpec spec,
                                                        std::size_t buffer_bytes) {
  // Same as the full overload, with no extra chunks.
  return create(std::move(output), spec, buffer_bytes, ExtraChunks{});
}

namespace {
// Writes the id, a 32-bit little-endian size and the data, then a zero pad byte when the size is
// odd; the stored size excludes the pad. chunk_bytes must count exactly what this writes.
void put_chunk(std::vector<std::uint8_t>& out, const RawChunk& chunk) {
  out.insert(out.end(), chunk.id.begin(), chunk.id.end());
  put32(out, static_cast<std::uint32_t>(chunk.data.size()));
  out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  if (chunk.data.size() & 1u) out.push_back(0);
}
// A 5-byte chunk takes 8 + 5 + 1 = 14 bytes.
std::uint64_t chunk_bytes(const RawChunk& chunk) { return 8 + chunk.data.size() + (chunk.data.size() & 1u); }
}  // namespace

std::expected<WavWriter, std::string> WavWriter::create(std::unique_ptr<Output> output, WavSpec spec,
                                                        std::size_t buffer_bytes, ExtraChunks chunks) {
  // Chunk sizes are summed in 64 bits and checked before anything is written, so an oversize
  // request fails without touching the output.
  std::uint64_t extra = 0;
  for (const auto* list : {&chunks.before_data, &chunks.after_data}) {
    for (const RawChunk& chunk : *list) {
      // The size field is 32 bits, so a larger chunk could not be described at all.
      if (chunk.data.size() > kMaxRiffSize) return std::unexpected(std::string("a chunk exceeds the 4 GiB limit"));
      extra += chunk_bytes(chunk);
    }
  }
  if (extra > kMaxRiffSize) return std::unexpected(std::string("WAV data would exceed the 4 GiB limit of the format"));
  if (auto ok = check_spec(spec); !ok) return std::unexpected(std::move(ok.error()));
  WavWriter w;
  w.output_ = std::move(output);
  w.spec_ = spec;
  // A floor of 64 bytes guarantees that one sample of up to 4 bytes always fits after a flush.
  w.staging_limit_ = std::max<std::size_t>(buffer_bytes, 64);
  w.staging_.reserve(w.staging_limit_);

  const bool is_float = spec.sample_format == SampleFormat::Float;
  const std::uint16_t container_bits = static_cast<std::uint16_t>(spec.bytes_per_sample * 8);
  // The extended fmt layout is used for more than two channels, for integer samples wider than 16
  // bits, or for samples that do not fill their container, such as 20 bits in 3 bytes.
  const bool extensible = spec.channels > 2 || (!is_float && spec.bits_per_sample > 16) ||
                          spec.bits_per_sample != container_bits;
  const std::uint16_t block_align = static_cast<std::uint16_t>(spec.channels * spec.bytes_per_sample);
  // Clamped rather than wrapped when sample rate times block_align exceeds the 32-bit field.
  const std::uint32_t byte_rate = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(spec.sample_rate) * block_align, kMaxRiffSize));

  // The header is assembled in the staging buffer so it reaches the output with the first flush.
  // The offsets recorded here count from the start of the writer's output, and finalize later
  // seeks back to them.
  std::vector<std::uint8_t>& h = w.staging_;
  put_tag(h, "RIFF");
  // RIFF size placeholder, patched by finalize.
  put32(h, 0);
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  // fmt chunk length: 16 for the basic layout, 18 when a float file adds a zero extension size,
  // and 40 when the 22-byte extension follows.
  put32(h, extensible ? 40 : (is_float ? 18 : 16));
  // Format tag: one value for the extended layout, otherwise one for float and another for
  // integer. The extended layout repeats the float or integer choice in its sub-format below.
  put16(h, extensible ? 0xFFFE : (is_float ? 0x0003 : 0x0001));
  put16(h, spec.channels);
  put32(h, spec.sample_rate);
  put32(h, byte_rate);
  put16(h, block_align);
  put16(h, container_bits);
  if (extensible) {
    // Extension size 22: valid bits (2 bytes), channel mask (4 bytes) and a 16-byte sub-format
    // made of the 2-byte tag and the 14-byte tail.
    put16(h, 22);
    put16(h, spec.bits_per_sample);
    // A channel mask is set only for one or two channels; it is zero for more.
    put32(h, spec.channels == 1 ? 0x4u : (spec.channels == 2 ? 0x3u : 0u));
    put16(h, is_float ? 0x0003 : 0x0001);
    const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    h.insert(h.end(), tail, tail + 14);
  } else if (is_float) {
    put16(h, 0);
  }
  // Float files carry a fact chunk whose 4-byte value, the frame count, is written as zero here
  // and patched by finalize at fact_offset_.
  if (is_float) {
    put_tag(h, "fact");
    put32(h, 4);
    w.fact_offset_ = h.size();
    put32(h, 0);
  }
  for (const RawChunk& chunk : chunks.before_data) put_chunk(h, chunk);
  // Trailing chunks are only measured at this point. Their size counts toward every later limit
  // check and toward the final RIFF size; finalize writes them after the data.
  for (const RawChunk& chunk : chunks.after_data) w.trailing_bytes_ += chunk_bytes(chunk);
  w.trailing_chunks_ = std::move(chunks.after_data);
  put_tag(h, "data");
  // Placeholder for the data chunk size; finalize writes data_bytes_ here.
  w.data_size_offset_ = h.size();
  put32(h, 0);
  w.header_bytes_ = h.size();
  // If writing the header fails, the writer is discarded and the error returned.
  if (auto ok = w.flush_staging(); !ok) return std::unexpected(std::move(ok.error()));
  return w;
}

std::expected<WavWriter, std::string> WavWriter::create_file(const std::filesystem::path& path, WavSpec spec,
                                                             std::size_t buffer_bytes) {
  // The spec is checked before the file is created, so a bad spec leaves no empty file behind.
  if (auto ok = check_spec(spec); !ok) return std::unexpected(std::move(ok.error()));
  auto file = FileOutput::create(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return create(std::make_unique<FileOutput>(std::move(*file)), spec, buffer_bytes);
}

// Counts individual samples across all channels, not frames: 100 stereo 16-bit frames are 400
// bytes, giving 200.
std::uint64_t WavWriter::samples_written() const { return data_bytes_ / spec_.bytes_per_sample; }

// The buffer is emptied even when the write fails, so the failed bytes are not retried.
std::expected<void, std::string> WavWriter::flush_staging() {
  if (staging_.empty()) return {};
  auto ok = output_->write(staging_);
  staging_.clear();
  return ok;
}

// Fails if the writer is finalized, or if n more data bytes would push the final RIFF size past
// the 32-bit limit; nothing is buffered here.
std::expected<void, std::string> WavWriter::reserve_bytes(std::uint64_t n) {
  if (finalized_) return std::unexpected(std::string("the WAV file is already finalized"));
  // The RIFF size counts everything after its own 8 bytes, the pad byte included.
  const std::uint64_t after = data_bytes_ + n;
  // Example: with a 44-byte plain header and no trailing chunks, 44 - 8 + after + pad must stay at
  // or below 4294967295. So after can reach 4294967258, which is even and needs no pad, while
  // 4294967259 would add a pad byte and overflow.
  if (header_bytes_ - 8 + after + (after & 1u) + trailing_bytes_ > kMaxRiffSize) {
    return std::unexpected(std::string("WAV data would exceed the 4 GiB limit of the format"));
  }
  return {};
}

std::expected<void, std::string> WavWriter::reserve_sample() {
  if (auto ok = reserve_bytes(spec_.bytes_per_sample); !ok) return ok;
  // Flushes first when the sample would overflow the buffer, so the single-sample writers can
  // append bytes without further checks.
  if (staging_.size() + spec_.bytes_per_sample > staging_limit_) return flush_staging();
  return {};
}

std::expected<void, std::string> WavWriter::write_data_bytes(std::span<const std::uint8_t> bytes) {
  // Partial samples are refused so that data_bytes_ always stays a whole number of samples.
  if (bytes.size() % spec_.bytes_per_sample != 0) {
    return std::unexpected(std::string("sample bytes are not a multiple of the sample width"));
  }
  if (auto ok = reserve_bytes(bytes.size()); !ok) return ok;
  while (!bytes.empty()) {
    if (staging_.size() >= staging_limit_) {
      if (auto ok = flush_staging(); !ok) return ok;
    }
    // Copies as much as fits, so a large span may flush several times in one call.
    const std::size_t n = std::min(bytes.size(), staging_limit_ - staging_.size());
    staging_.insert(staging_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    data_bytes_ += n;
    bytes = bytes.subspan(n);
  }
  return {};
}

std::expected<void, std::string> WavWriter::write_f32_block(std::span<const float> samples) {
  if (spec_.sample_format != SampleFormat::Float) {
    return std::unexpected(std::string("cannot write float samples to an integer WAV file"));
  }
  // Float specs always have 4-byte samples, so 4 bytes per value is the full width.
  if (auto ok = reserve_bytes(samples.size() * 4); !ok) return ok;
  while (!samples.empty()) {
    // Flushes when not even one more 4-byte value fits; the batch below then takes as many whole
    // values as the remaining space holds.
    if (staging_.size() + 4 > staging_limit_) {
      if (auto ok = flush_staging(); !ok) return ok;
    }
    const std::size_t n = std::min(samples.size(), (staging_limit_ - staging_.size()) / 4);
    const std::size_t at = staging_.size();
    staging_.resize(at + n * 4);
    std::uint8_t* out = staging_.data() + at;
    // On a little-endian host the float bytes are already in file order and are copied in one
    // block; otherwise each value's bits are reordered through le32_bytes.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, samples.data(), n * 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t raw;
        std::memcpy(&raw, &samples[i], sizeof raw);
        const auto bytes = le32_bytes(raw);
        std::memcpy(out + 4 * i, bytes.data(), 4);
      }
    }
    data_bytes_ += n * 4;
    samples = samples.subspan(n);
  }
  return {};
}

std::expected<void, std::string> WavWriter::write_int(std::int32_t sample) {
  if (spec_.sample_format != SampleFormat::Int) {
    return std::unexpected(std::string("cannot write integer samples to a float WAV file"));
  }
  const unsigned bits = spec_.bits_per_sample;
  // The range of a two's-complement value of the given width: 16 bits allows -32768 to 32767. It
  // is computed in 64 bits so that 32-bit samples do not overflow.
  const std::int64_t lo = -(std::int64_t{1} << (bits - 1));
  const std::int64_t hi = (std::int64_t{1} << (bits - 1)) - 1;
  if (sample < lo || sample > hi) {
    return std::unexpected(fmt::format("sample {} does not fit in {} bits", sample, bits));
  }
  if (auto ok = reserve_sample(); !ok) return ok;
  const unsigned width = spec_.bytes_per_sample;
  // Samples narrower than their container are left-aligned: 20 bits in 3 bytes shift left by 4,
  // leaving the low bits zero.
  const std::uint32_t shifted = static_cast<std::uint32_t>(sample) << (8 * width - bits);
  if (width == 1) {
    // One-byte samples are stored unsigned, offset by 128: -128 becomes 0, 0 becomes 128 and 127
    // becomes 255, with the addition wrapping through the byte cast.
    staging_.push_back(static_cast<std::uint8_t>(shifted + 128u));
  } else {
    for (unsigned i = 0; i < width; ++i) staging_.push_back(static_cast<std::uint8_t>(shifted >> (8 * i)));
  }
  data_bytes_ += width;
  return {};
}

std::expected<void, std::string> WavWriter::write_f32(float sample) {
  if (spec_.sample_format != SampleFormat::Float) {
    return std::unexpected(std::string("cannot write float samples to an integer WAV file"));
  }
  if (auto ok = reserve_sample(); !ok) return ok;
  std::uint32_t raw;
  std::memcpy(&raw, &sample, sizeof raw);
  const auto bytes = le32_bytes(raw);
  staging_.insert(staging_.end(), bytes.begin(), bytes.end());
  data_bytes_ += 4;
  return {};
}

std::expected<void, std::string> WavWriter::finalize() {
  // finalized_ is set before any write, so a failed finalize cannot be repeated and later writes
  // are refused.
  if (finalized_) return std::unexpected(std::string("the WAV file is already finalized"));
  finalized_ = true;
  // The pad byte after odd data counts in neither data_bytes_ nor the data size field.
  if (data_bytes_ & 1u) staging_.push_back(0);
  for (const RawChunk& chunk : trailing_chunks_) {
    if (staging_.size() >= staging_limit_) {
      if (auto ok = flush_staging(); !ok) return ok;
    }
    put_chunk(staging_, chunk);
  }
  if (auto ok = flush_staging(); !ok) return ok;
  // Counts everything after the first 8 bytes: a 44-byte header with 1000 data bytes and no
  // trailing chunks gives 44 - 8 + 1000 = 1036.
  const std::uint64_t riff = header_bytes_ - 8 + data_bytes_ + (data_bytes_ & 1u) + trailing_bytes_;
  // Overwrites the 4 bytes at offset with the low 32 bits of value; reserve_bytes has already kept
  // these values within range.
  const auto patch = [&](std::uint64_t offset, std::uint64_t value) -> std::expected<void, std::string> {
    if (auto ok = output_->seek(offset); !ok) return ok;
    const auto bytes = le32_bytes(static_cast<std::uint32_t>(value));
    return output_->write(bytes);
  };
  if (auto ok = patch(riff_size_offset_, riff); !ok) return ok;
  if (fact_offset_) {
    // Frames are data bytes divided by bytes per frame: 4000 bytes of 2-channel 4-byte floats
    // gives 500.
    const std::uint64_t frames = data_bytes_ / (static_cast<std::uint64_t>(spec_.bytes_per_sample) * spec_.channels);
    if (auto ok = patch(*fact_offset_, frames); !ok) return ok;
  }
  if (auto ok = patch(data_size_offset_, data_bytes_); !ok) return ok;
  // Seeks to the end of the file so the output position is left after the last chunk before the
  // final flush.
  if (auto ok = output_->seek(header_bytes_ + data_bytes_ + (data_bytes_ & 1u) + trailing_bytes_); !ok) return ok;
  return output_->flush();
}

namespace {
template <class T>
std::expected<std::vector<std::uint8_t>, std::string> encode(WavSpec spec, std::span<const T> samples) {
  // The raw pointer is kept because the writer takes ownership of the output. It stays valid while
  // the writer lives, and take() is called only after finalize.
  auto out = std::make_unique<MemoryOutput>();
  MemoryOutput* mem = out.get();
  auto writer = WavWriter::create(std::move(out), spec);
  if (!writer) return std::unexpected(std::move(writer.error()));
  // Each sample goes through the single-sample writer, so range and format checks apply to every
  // value and the first failure ends the encoding.
  for (T s : samples) {
    std::expected<void, std::string> ok;
    if constexpr (std::is_same_v<T, float>) {
      ok = writer->write_f32(s);
    } else {
      ok = writer->write_int(s);
    }
    if (!ok) return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = writer->finalize(); !ok) return std::unexpected(std::move(ok.error()));
  return mem->take();
}
}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_wav(WavSpec spec, std::span<const std::int32_t> samples) {
  return encode(spec, samples);
}
std::expected<std::vector<std::uint8_t>, std::string> encode_wav(WavSpec spec, std::span<const float> samples) {
  return encode(spec, samples);
}

}  // namespace ombrel::audio::wav
