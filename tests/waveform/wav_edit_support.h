// What the normalization and extraction tests share: WAV files made by our
// writer (with extra chunks when asked), read back as floats or raw bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/wav/wav.h"
#include "audio_decode/fixtures.h"

namespace wav_edit_test {

namespace fs = std::filesystem;
namespace wav = ombrel::audio::wav;

inline wav::RawChunk chunk(const char* id, std::vector<std::uint8_t> data) {
  wav::RawChunk c;
  std::copy(id, id + 4, c.id.begin());
  c.data = std::move(data);
  return c;
}
inline wav::RawChunk chunk(const char* id, const std::string& text) {
  return chunk(id, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A WAV in memory made by our writer; `write` writes the samples.
template <class Write>
std::vector<std::uint8_t> write_wav(wav::WavSpec spec, wav::ExtraChunks chunks, Write&& write) {
  auto out = std::make_unique<wav::MemoryOutput>();
  wav::MemoryOutput* mem = out.get();
  auto writer = wav::WavWriter::create(std::move(out), spec, 64 * 1024, std::move(chunks));
  EXPECT_TRUE(writer.has_value()) << (writer ? "" : writer.error());
  if (!writer) return {};
  write(*writer);
  EXPECT_TRUE(writer->finalize().has_value());
  return mem->take();
}

inline std::vector<std::uint8_t> make_int_wav(wav::WavSpec spec, const std::vector<std::int32_t>& samples,
                                              wav::ExtraChunks chunks = {}) {
  return write_wav(spec, std::move(chunks), [&](wav::WavWriter& w) {
    for (const std::int32_t v : samples) EXPECT_TRUE(w.write_int(v).has_value());
  });
}

// Integer samples for an integer spec (floats in [-1, 1] scaled to the
// spec's bits), float samples for a float spec.
inline std::vector<std::uint8_t> make_wav(wav::WavSpec spec, const std::vector<float>& samples,
                                          wav::ExtraChunks chunks = {}) {
  if (spec.sample_format == wav::SampleFormat::Float) {
    return write_wav(spec, std::move(chunks),
                     [&](wav::WavWriter& w) { EXPECT_TRUE(w.write_f32_block(samples).has_value()); });
  }
  return make_int_wav(spec, audio_decode_test::to_int(samples, spec.bits_per_sample), std::move(chunks));
}

struct FloatWav {
  wav::WavSpec spec;
  std::vector<float> samples;
};

// A 32-bit float WAV read back.
inline FloatWav read_float_wav(const std::vector<std::uint8_t>& bytes) {
  FloatWav out;
  auto reader = wav::WavReader::open_memory(bytes);
  EXPECT_TRUE(reader.has_value()) << (reader ? "" : reader.error());
  if (!reader) return out;
  out.spec = reader->spec();
  while (true) {
    auto v = reader->read_f32();
    EXPECT_TRUE(v.has_value()) << (v ? "" : v.error());
    if (!v || !*v) break;
    out.samples.push_back(**v);
  }
  return out;
}

// The data chunk's bytes.
inline std::vector<std::uint8_t> data_bytes(const std::vector<std::uint8_t>& bytes) {
  auto header = wav::read_header(bytes);
  EXPECT_TRUE(header.has_value());
  if (!header) return {};
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(header->data_offset);
  return {begin, begin + static_cast<std::ptrdiff_t>(header->sample_count * header->spec.bytes_per_sample)};
}

// A whole file in one read (the fixtures' reader goes byte by byte, too slow
// for tens of megabytes in a sanitizer build).
inline std::vector<std::uint8_t> slurp(const fs::path& path) {
  std::vector<std::uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  std::fseek(f, 0, SEEK_END);
  out.resize(static_cast<std::size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

// The ids of a file's chunks, in order.
inline std::vector<std::string> chunk_ids(const fs::path& path) {
  std::vector<std::string> ids;
  auto chunks = wav::list_wav_chunks(path);
  EXPECT_TRUE(chunks.has_value()) << (chunks ? "" : chunks.error());
  if (!chunks) return ids;
  for (const auto& c : *chunks) ids.emplace_back(c.id.begin(), c.id.end());
  return ids;
}

}  // namespace wav_edit_test
