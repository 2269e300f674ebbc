/*
 * Tests how pack_waveform_view_state turns an optional EditSelection into a PackedEditSelection of
 * integers. Positions become parts per million and per mille of the file, with the span sorted and
 * clamped to 0..1. Fades are placed as fractions of the selection's width: inward for the inner
 * edge, outward for the outer one. No selection packs to a value equal to the default-constructed
 * one.
 */
#include "gui_app/waveform_actions/pack.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

using ombrel::audio::FadeSpec;
using ombrel::gui_app::waveform::EditSelection;
using ombrel::gui_app::waveform::PackedEditSelection;
using ombrel::gui_app::waveform_actions::pack_waveform_view_state;

// Only start and end are set and the fades stay unset, which is why the span cases expect every
// fade field to be zero.
EditSelection range(double start, double end) {
  EditSelection s;
  s.start = start;
  s.end = end;
  return s;
}

TEST(EditSelectionPacking, SpansAreSortedAndLimited) {
  struct Case {
    double start, end;
    std::uint32_t start_ppm, end_ppm;
    std::uint16_t start_permille, end_permille;
  };
  // 1.5..0.5 sorts to 0.5..1.5, and the end clamps to 1, giving 500'000 and 1'000'000. Likewise,
  // -0.3 clamps to 0.
  const Case cases[] = {
      {0.25, 0.75, 250'000, 750'000, 250, 750},
      {0.75, 0.25, 250'000, 750'000, 250, 750},  // reversed input
      {0.8, 0.2, 200'000, 800'000, 200, 800},
      {1.5, 0.5, 500'000, 1'000'000, 500, 1000},  // a start above 1 is the file's end
      {-0.3, 0.5, 0, 500'000, 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    const PackedEditSelection p = pack_waveform_view_state(range(c.start, c.end));
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.span.start_ppm, c.start_ppm);
    EXPECT_EQ(p.span.end_ppm, c.end_ppm);
    EXPECT_EQ(p.span.start_permille, c.start_permille);
    EXPECT_EQ(p.span.end_permille, c.end_permille);
    EXPECT_FALSE(p.fade_in_inner_ppm || p.fade_in_outer_ppm || p.fade_in_curve_permille);
    EXPECT_FALSE(p.fade_out_inner_ppm || p.fade_out_outer_ppm || p.fade_out_curve_permille);
  }
}

TEST(EditSelectionPacking, FadesSitInsideAndOutsideTheSelection) {
  EditSelection s = range(0.1, 0.3);
  // The selection is 0.2 wide. The fade-in's inner edge is 0.1 + 0.5 * 0.2 = 0.2. The fade-out's
  // inner edge is 0.3 - 0.25 * 0.2 = 0.25, and its outer edge is 0.3 + 1.0 * 0.2 = 0.5.
  s.fade_in = FadeSpec{.length = 0.5f, .curve = 0.25f, .outer_extent = 0.5f};
  s.fade_out = FadeSpec{.length = 0.25f, .curve = 1.5f, .outer_extent = 1.0f};
  const PackedEditSelection p = pack_waveform_view_state(s);
  ASSERT_TRUE(p.present);
  EXPECT_EQ(p.fade_in_inner_ppm, 200'000u);
  EXPECT_EQ(p.fade_in_outer_ppm, 0u);  // 0.1 - 0.5 * 0.2 lands on 0
  EXPECT_EQ(p.fade_in_inner_permille, 200);
  EXPECT_EQ(p.fade_in_outer_permille, 0);
  EXPECT_EQ(p.fade_in_curve_permille, 250);
  EXPECT_EQ(p.fade_out_inner_ppm, 250'000u);
  EXPECT_EQ(p.fade_out_outer_ppm, 500'000u);
  EXPECT_EQ(p.fade_out_inner_permille, 250);
  EXPECT_EQ(p.fade_out_outer_permille, 500);
  EXPECT_EQ(p.fade_out_curve_permille, 1000);  // the curve is limited to 0..1
}

TEST(EditSelectionPacking, NoSelectionIsAllZero) {
  EXPECT_EQ(pack_waveform_view_state(std::nullopt), PackedEditSelection{});
  EXPECT_FALSE(pack_waveform_view_state(std::nullopt).present);
}

}  // namespace
