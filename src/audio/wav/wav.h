// WAV reader and writer of our own: PCM integer samples of 8 to 32 bits
// (8-bit unsigned as the format defines, wider ones signed little-endian),
// 32-bit IEEE float, and the extensible header form of both.
//
// Reader: accepts fmt chunks of 16 bytes, of 18 bytes with an empty extension
// and of 40 bytes (the extensible form); skips LIST, fact and every other
// chunk it does not need, honouring the pad byte after odd-sized chunks; and
// refuses anything else with a short reason in the words below. A data chunk
// that declares more bytes than a source of known length still holds is
// refused ("invalid data chunk length"); over a source of unknown length the
// shortfall shows as "Failed to read enough bytes." at the first missing
// sample.
//
// Writer: deterministic headers: plain PCM (fmt of 16 bytes) for integer
// samples of up to 16 bits and up to two channels; IEEE float (fmt of 18 bytes
// and a fact chunk) for float samples on up to two channels; the extensible
// form for more channels, wider integers, or valid bits narrower than their
// container. The sizes are filled in by `finalize`.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/wav/byte_io.h"

namespace ombrel::audio::wav {

enum class SampleFormat { Int, Float };

struct WavSpec {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 44100;
  // Significant bits of each sample (the valid bits of an extensible header).
  std::uint16_t bits_per_sample = 16;
  SampleFormat sample_format = SampleFormat::Int;
  // Bytes each sample occupies in the file; 0 asks the writer for the
  // narrowest whole number of bytes that holds bits_per_sample. The reader
  // always fills it in.
  std::uint16_t bytes_per_sample = 0;

  bool operator==(const WavSpec&) const = default;
};

// What the header says about the data, before any sample is read.
struct WavHeader {
  WavSpec spec;
  // Samples in the data chunk, all channels together.
  std::uint64_t sample_count = 0;
  // Offset of the first data byte from the start of the file.
  std::uint64_t data_offset = 0;
};

// The reason texts the reader gives.
namespace reason {
inline constexpr const char* kNoRiff = "no RIFF tag found";
inline constexpr const char* kNoWave = "no WAVE tag found";
inline constexpr const char* kMissingFmt = "missing fmt chunk";
inline constexpr const char* kInvalidFmtSize = "invalid fmt chunk size";
inline constexpr const char* kZeroChannels = "file contains zero channels";
inline constexpr const char* kZeroBits = "bits per sample is 0";
inline constexpr const char* kBitsNotByteMultiple = "bits per sample is not a multiple of 8";
inline constexpr const char* kBitsExceedContainer = "sample bits exceeds size of sample";
inline constexpr const char* kInconsistentFmt = "inconsistent fmt chunk";
inline constexpr const char* kInvalidDataLength = "invalid data chunk length";
inline constexpr const char* kDataNotSampleMultiple = "data chunk length is not a multiple of sample size";
inline constexpr const char* kShortRead = "Failed to read enough bytes.";
}  // namespace reason

// One chunk of a RIFF/WAVE file as it lies in the file.
struct WavChunk {
  std::array<char, 4> id{};
  std::uint64_t offset = 0;  // of the chunk's id from the start of the file
  std::uint32_t size = 0;    // the declared data size, without the pad byte
  bool after_data = false;   // lies after the (first) data chunk

  std::uint64_t data_offset() const { return offset + 8; }
  bool is(const char* tag) const { return std::equal(id.begin(), id.end(), tag); }
  bool operator==(const WavChunk&) const = default;
};

// Every complete chunk of the file at `path`, in file order, fmt and data
// included. A chunk whose data would run past the end of the file ends the
// list (it is not in it). Errors: the system's text, or the reader's reasons
// for a file that is not RIFF/WAVE.
std::expected<std::vector<WavChunk>, std::string> list_wav_chunks(const std::filesystem::path& path);

// A chunk to be written verbatim: its id and data bytes (the writer adds the
// size and, after an odd size, the pad byte).
struct RawChunk {
  std::array<char, 4> id{};
  std::vector<std::uint8_t> data;
  bool operator==(const RawChunk&) const = default;
};

// The data of the given chunks of the file at `path`.
std::expected<std::vector<RawChunk>, std::string> read_wav_chunks(const std::filesystem::path& path,
                                                                  std::span<const WavChunk> chunks);

// Chunks a writer puts before the data chunk (after fmt and fact) and after it.
struct ExtraChunks {
  std::vector<RawChunk> before_data;
  std::vector<RawChunk> after_data;
};

class WavReader {
 public:
  // Reads the header from `input` and stops at the first data byte.
  static std::expected<WavReader, std::string> open(std::unique_ptr<Input> input);
  // Over bytes in memory, which must outlive the reader.
  static std::expected<WavReader, std::string> open_memory(std::span<const std::uint8_t> bytes);

  const WavHeader& header() const { return header_; }
  const WavSpec& spec() const { return header_.spec; }
  std::uint64_t sample_count() const { return header_.sample_count; }
  std::uint64_t samples_left() const { return header_.sample_count - samples_read_; }

  // Next sample of an integer file whose bits fit the type (8-bit samples come
  // back signed, centred on 0), or none after the last sample of the data
  // chunk. A float file, a too-wide integer or a short file is an error.
  std::expected<std::optional<std::int16_t>, std::string> read_i16();
  std::expected<std::optional<std::int32_t>, std::string> read_i32();
  // Next sample of a 32-bit float file (4 bytes a sample), unchanged.
  std::expected<std::optional<float>, std::string> read_f32();
  // The data chunk's next bytes as they are, at most dst.size() and never
  // past the chunk's end (0 there); a file that ends early is an error.
  // Counts whole samples only: dst.size() must be a multiple of the sample
  // width.
  std::expected<std::size_t, std::string> read_data_bytes(std::span<std::uint8_t> dst);
  // Skips up to n samples; fewer when the data chunk ends first.
  std::expected<void, std::string> skip_samples(std::uint64_t n);

 private:
  WavReader() = default;
  std::expected<void, std::string> read_header();
  std::expected<void, std::string> read_fmt(std::uint32_t size);
  // Makes `n` bytes (at most the buffer size) available at buf_[begin_].
  std::expected<void, std::string> fill(std::size_t n);
  std::expected<void, std::string> read_exact(std::uint8_t* dst, std::size_t n);
  std::expected<void, std::string> skip_bytes(std::uint64_t n);
  std::expected<std::optional<std::int32_t>, std::string> read_int(unsigned max_bits, const char* what);

  std::unique_ptr<Input> input_;
  std::vector<std::uint8_t> buf_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t consumed_ = 0;  // bytes handed out of the buffer
  WavHeader header_;
  bool have_fmt_ = false;
  std::uint64_t samples_read_ = 0;
};

// Reads only the header of a WAV held in memory.
std::expected<WavHeader, std::string> read_header(std::span<const std::uint8_t> bytes);

class WavWriter {
 public:
  // Writes the header to `output`; the spec is checked first (1 to 65535
  // channels, integer samples of 1 to 32 bits, float samples of 32 bits).
  // `buffer_bytes` is the size of the staging buffer in front of the output.
  static std::expected<WavWriter, std::string> create(std::unique_ptr<Output> output, WavSpec spec,
                                                      std::size_t buffer_bytes = 64 * 1024);
  // The same with chunks written verbatim before and after the data.
  static std::expected<WavWriter, std::string> create(std::unique_ptr<Output> output, WavSpec spec,
                                                      std::size_t buffer_bytes, ExtraChunks chunks);
  // Creates (or truncates) the file at `path`.
  static std::expected<WavWriter, std::string> create_file(const std::filesystem::path& path, WavSpec spec,
                                                           std::size_t buffer_bytes = 64 * 1024);

  const WavSpec& spec() const { return spec_; }
  // An integer sample in the range of bits_per_sample (8-bit samples signed,
  // centred on 0; they are stored unsigned).
  std::expected<void, std::string> write_int(std::int32_t sample);
  std::expected<void, std::string> write_f32(float sample);
  // Many float samples at once.
  std::expected<void, std::string> write_f32_block(std::span<const float> samples);
  // Sample bytes already in this file's format (a multiple of the sample
  // width), copied unchanged.
  std::expected<void, std::string> write_data_bytes(std::span<const std::uint8_t> bytes);
  // Writes the pad byte and the final sizes, and flushes. Nothing may be
  // written afterwards.
  std::expected<void, std::string> finalize();
  std::uint64_t samples_written() const;

  // The output, for a caller that wrote into memory.
  Output& output() { return *output_; }

 private:
  WavWriter() = default;
  std::expected<void, std::string> reserve_sample();
  std::expected<void, std::string> reserve_bytes(std::uint64_t n);
  std::expected<void, std::string> flush_staging();

  std::unique_ptr<Output> output_;
  WavSpec spec_;
  std::vector<std::uint8_t> staging_;
  std::size_t staging_limit_ = 0;
  std::uint64_t header_bytes_ = 0;
  std::uint64_t data_bytes_ = 0;
  std::uint64_t riff_size_offset_ = 4;
  std::optional<std::uint64_t> fact_offset_;
  std::uint64_t data_size_offset_ = 0;
  std::vector<RawChunk> trailing_chunks_;
  std::uint64_t trailing_bytes_ = 0;
  bool finalized_ = false;
};

// A whole WAV file in memory: the header for `spec` and the samples
// (integers for an integer spec, floats for a float spec).
std::expected<std::vector<std::uint8_t>, std::string> encode_wav(WavSpec spec, std::span<const std::int32_t> samples);
std::expected<std::vector<std::uint8_t>, std::string> encode_wav(WavSpec spec, std::span<const float> samples);

}  // namespace ombrel::audio::wav
