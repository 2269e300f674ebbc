// Shared pieces of the text tests: the pinned font, a scene that records glyph
// runs, and an independent reader of a TrueType font's advance widths.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

namespace text_test {

namespace tr = corvane::gui_runtime::native_plume::text_renderer;

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// A renderer made the way a window makes it, with DejaVu Sans pinned through
// the environment variable.
inline tr::TextRenderer dejavu_renderer() {
  ::setenv("CORVANE_NATIVE_FONT_PATH", kDejaVuSans, 1);
  auto renderer = tr::init_text_renderer(tr::FontConfig{});
  EXPECT_TRUE(renderer.font().has_value());
  if (renderer.font()) {
    EXPECT_EQ(renderer.font()->blob->bytes().size(), std::filesystem::file_size(kDejaVuSans));
  }
  return renderer;
}

struct RecordingScene : tr::GlyphRunSink {
  std::vector<tr::GlyphRun> runs;
  void draw_glyph_run(tr::GlyphRun run) override { runs.push_back(std::move(run)); }
};

// Reads advance widths straight from the font's tables, to check the layout's
// scaling without going through FreeType.
class HmtxReader {
 public:
  explicit HmtxReader(std::vector<std::uint8_t> font) : f_(std::move(font)) {
    const std::uint16_t tables = u16(4);
    for (std::uint16_t i = 0; i < tables; ++i) {
      const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
      const std::string tag(reinterpret_cast<const char*>(&f_[rec]), 4);
      const std::uint32_t offset = u32(rec + 8);
      if (tag == "head") units_per_em_ = u16(offset + 18);
      if (tag == "hhea") metrics_ = u16(offset + 34);
      if (tag == "hmtx") hmtx_ = offset;
    }
  }
  std::uint16_t units_per_em() const { return units_per_em_; }
  std::uint16_t advance(std::uint32_t glyph) const {
    const std::uint32_t index = glyph < metrics_ ? glyph : metrics_ - 1u;
    return u16(hmtx_ + 4 * index);
  }

 private:
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(f_[at] << 8 | f_[at + 1]); }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2);
  }
  std::vector<std::uint8_t> f_;
  std::uint16_t units_per_em_ = 0, metrics_ = 0;
  std::uint32_t hmtx_ = 0;
};

}  // namespace text_test
