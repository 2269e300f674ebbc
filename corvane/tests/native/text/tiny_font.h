// A minimal TrueType font built in memory: 1000 units per em, "A" a square
// 600 units wide, "B" an empty glyph 300 wide, nothing else (no "?").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace text_test {

class TinyFontWriter {
 public:
  static std::vector<std::uint8_t> build() {
    struct Table {
      const char* tag;
      std::vector<std::uint8_t> data;
    };
    std::vector<Table> tables = {{"cmap", cmap()}, {"glyf", glyf()}, {"head", head()}, {"hhea", hhea()},
                                 {"hmtx", hmtx()}, {"loca", loca()}, {"maxp", maxp()}};
    std::vector<std::uint8_t> out;
    u32(out, 0x00010000);
    u16(out, static_cast<std::uint16_t>(tables.size()));
    u16(out, 64);  // search range for 7 tables
    u16(out, 2);
    u16(out, static_cast<std::uint16_t>(tables.size() * 16 - 64));
    std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
    for (const auto& t : tables) {
      out.insert(out.end(), t.tag, t.tag + 4);
      u32(out, 0);  // checksum, not checked by readers
      u32(out, offset);
      u32(out, static_cast<std::uint32_t>(t.data.size()));
      offset += static_cast<std::uint32_t>((t.data.size() + 3) & ~std::size_t{3});
    }
    for (const auto& t : tables) {
      out.insert(out.end(), t.data.begin(), t.data.end());
      while (out.size() % 4 != 0) out.push_back(0);
    }
    return out;
  }

 private:
  static void u16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
  }
  static void u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    u16(v, static_cast<std::uint16_t>(x >> 16));
    u16(v, static_cast<std::uint16_t>(x));
  }
  static void zeros(std::vector<std::uint8_t>& v, std::size_t n) { v.insert(v.end(), n, 0); }

  static std::vector<std::uint8_t> head() {
    std::vector<std::uint8_t> v;
    u32(v, 0x00010000);
    u32(v, 0x00010000);
    u32(v, 0);
    u32(v, 0x5F0F3CF5);
    u16(v, 0x000B);  // baseline at y 0, integer scaling, instructions may depend on size
    u16(v, 1000);    // units per em
    zeros(v, 16);    // created, modified
    u16(v, 0);
    u16(v, 0);
    u16(v, 600);
    u16(v, 700);
    u16(v, 0);  // mac style
    u16(v, 8);  // lowest readable size
    u16(v, 2);
    u16(v, 0);  // short loca offsets
    u16(v, 0);
    return v;
  }
  static std::vector<std::uint8_t> hhea() {
    std::vector<std::uint8_t> v;
    u32(v, 0x00010000);
    u16(v, 800);
    u16(v, static_cast<std::uint16_t>(-200));
    u16(v, 0);
    u16(v, 600);  // advance width max
    zeros(v, 6);  // min side bearings, max extent
    u16(v, 1);    // caret slope rise
    zeros(v, 4 + 8);
    u16(v, 0);  // metric data format
    u16(v, 3);  // number of horizontal metrics
    return v;
  }
  static std::vector<std::uint8_t> maxp() {
    std::vector<std::uint8_t> v;
    u32(v, 0x00010000);
    u16(v, 3);  // glyphs: .notdef, A, B
    u16(v, 4);
    u16(v, 1);
    zeros(v, 4);
    u16(v, 2);
    zeros(v, 18);
    return v;
  }
  static std::vector<std::uint8_t> hmtx() {
    std::vector<std::uint8_t> v;
    for (std::uint16_t adv : {500, 600, 300}) {
      u16(v, adv);
      u16(v, 0);
    }
    return v;
  }
  static std::vector<std::uint8_t> glyf() {
    std::vector<std::uint8_t> v;
    u16(v, 1);  // one contour
    u16(v, 0);
    u16(v, 0);
    u16(v, 600);
    u16(v, 700);
    u16(v, 3);  // last point index
    u16(v, 0);  // no instructions
    for (int i = 0; i < 4; ++i) v.push_back(0x01);  // on-curve, 16-bit deltas
    for (std::int16_t dx : {0, 600, 0, -600}) u16(v, static_cast<std::uint16_t>(dx));
    for (std::int16_t dy : {0, 0, 700, 0}) u16(v, static_cast<std::uint16_t>(dy));
    return v;  // 34 bytes; glyphs 0 and 2 are empty
  }
  static std::vector<std::uint8_t> loca() {
    std::vector<std::uint8_t> v;
    for (std::uint16_t half : {0, 0, 17, 17}) u16(v, half);
    return v;
  }
  static std::vector<std::uint8_t> cmap() {
    std::vector<std::uint8_t> v;
    u16(v, 0);
    u16(v, 1);
    u16(v, 3);  // Windows, Unicode BMP
    u16(v, 1);
    u32(v, 12);
    // format 4, two segments: 'A'..'B' and the final 0xFFFF
    u16(v, 4);
    u16(v, 16 + 2 * 4 * 2);
    u16(v, 0);
    u16(v, 4);  // segment count × 2
    u16(v, 4);
    u16(v, 1);
    u16(v, 0);
    u16(v, 'B');
    u16(v, 0xFFFF);
    u16(v, 0);
    u16(v, 'A');
    u16(v, 0xFFFF);
    u16(v, static_cast<std::uint16_t>(1 - 'A'));
    u16(v, 1);
    u16(v, 0);
    u16(v, 0);
    return v;
  }
};

}  // namespace text_test
