/*
 * Checks the functions that build and edit an EditSelection, map it to frame indices and compute
 * fade_gain at a position, using tables of cases. In these cases, fade lengths are fractions of
 * the selection width and outer extents are counted in selection widths. It then checks
 * EnvelopeControl. Each write_playback_envelope call turns the fractions into seconds using the
 * given duration and raises a version. A reader thread that polls version() and try_read() must
 * never see fields from two different writes.
 */
#include "audio/edit_selection.h"
#include "audio/envelope_control.h"
#include "audio/fade_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace ombrel::audio {
namespace {

// These are passed as positions, curves, extents, deltas and gains to fix how each function treats
// non-finite input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets the fields directly, skipping the setters' clamping, so a case can start from values no
// setter would produce, such as length 1.5 or curve -1.
EditSelection selection(double start, double end, std::optional<FadeSpec> in = std::nullopt,
                        std::optional<FadeSpec> out = std::nullopt, float gain = 1.0f) {
  EditSelection s;
  s.start = start;
  s.end = end;
  s.fade_in = in;
  s.fade_out = out;
  s.gain = gain;
  return s;
}

// ASSERT_EQ returns only from this helper, so a presence mismatch skips that side's field checks
// while the caller goes on. Outer extent gets a looser tolerance; the cases show it as room
// divided by width.
void expect_fade(const std::optional<FadeSpec>& got, const std::optional<FadeSpec>& want, const std::string& what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (!want) return;
  EXPECT_NEAR(got->length, want->length, 1e-7) << what << " length";
  EXPECT_NEAR(got->curve, want->curve, 1e-7) << what << " curve";
  EXPECT_NEAR(got->outer_extent, want->outer_extent, 1e-5) << what << " outer extent";
}

TEST(EditSelectionGestures, BuildAndChangeSelections) {
  struct Case {
    const char* name;
    std::function<EditSelection()> run;
    EditSelection want;
  };
  // base is 0.4 wide and narrow 0.1 wide. narrow has 0.2 of room before its start, so its extent
  // can reach 0.2 / 0.1 = 2.
  const EditSelection base = selection(0.2, 0.6);
  const EditSelection narrow = selection(0.2, 0.3);
  // Capping case: the fade-out takes 0.7 of the width first, so a fade-in asked at 0.5 gets 1 -
  // 0.7 = 0.3. Re-clamp case: room 0.4 over width 0.2 limits the extent to 2, while length 1.5 and
  // curve -1 are clamped to 1 and 0.
  const Case cases[] = {
      {"positions are ordered", [] { return new_edit_selection(0.7f, 0.2f); }, selection(0.2, 0.7)},
      {"positions are limited to the file", [] { return new_edit_selection(-0.5f, 1.5f); }, selection(0.0, 1.0)},
      {"a NaN position counts as 0", [] { return new_edit_selection(kNaN, 0.4f); }, selection(0.0, 0.4)},
      {"the opposite fade caps the length",
       [&] { return set_fade_in_length(set_fade_out_length(base, 0.7f, 0.0f), 0.5f, 0.25f); },
       selection(0.2, 0.6, FadeSpec{0.3f, 0.25f, 0.0f}, FadeSpec{0.7f, 0.0f, 0.0f})},
      {"lengths are rounded to millionths", [&] { return set_fade_in_length(base, 0.1234567f, 0.0f); },
       selection(0.2, 0.6, FadeSpec{0.123457f, 0.0f, 0.0f})},
      {"halves round away from zero", [&] { return set_fade_out_length(base, 0.0000025f, 0.0f); },
       selection(0.2, 0.6, std::nullopt, FadeSpec{0.000003f, 0.0f, 0.0f})},
      {"curve and length are limited to 0..1", [&] { return set_fade_in_length(base, 2.0f, 3.0f); },
       selection(0.2, 0.6, FadeSpec{1.0f, 1.0f, 0.0f})},
      {"a NaN curve is linear", [&] { return set_fade_in_length(base, 0.2f, kNaN); },
       selection(0.2, 0.6, FadeSpec{0.2f, 0.0f, 0.0f})},
      {"length 0 without extent drops the side",
       [&] { return set_fade_in_length(selection(0.2, 0.6, FadeSpec{0.2f, 0.5f, 0.0f}), 0.0f, 0.5f); }, base},
      {"length 0 with an extent keeps the side",
       [&] { return set_fade_in_length(set_fade_in_with_extent(narrow, 0.1f, 0.5f, 1.0f), 0.0f, 0.5f); },
       selection(0.2, 0.3, FadeSpec{0.0f, 0.5f, 1.0f})},
      {"no fade-in extent at the file start",
       [] { return set_fade_in_with_extent(selection(0.0, 0.5), 0.2f, 0.0f, 3.0f); },
       selection(0.0, 0.5, FadeSpec{0.2f, 0.0f, 0.0f})},
      {"fade-in extent limited to the room before the start",
       [&] { return set_fade_in_with_extent(narrow, 0.0f, 0.0f, 5.0f); }, selection(0.2, 0.3, FadeSpec{0.0f, 0.0f, 2.0f})},
      {"fade-out extent limited to the room after the end",
       [] { return set_fade_out_with_extent(selection(0.5, 0.75), 0.1f, 1.0f, 4.0f); },
       selection(0.5, 0.75, std::nullopt, FadeSpec{0.1f, 1.0f, 1.0f})},
      {"a NaN extent counts as 0", [&] { return set_fade_out_with_extent(base, 0.1f, 0.0f, kNaN); },
       selection(0.2, 0.6, std::nullopt, FadeSpec{0.1f, 0.0f, 0.0f})},
      {"the length setter keeps the current extent within the room",
       [] { return set_fade_in_length(selection(0.1, 0.2, FadeSpec{0.5f, 0.0f, 3.0f}), 0.25f, 0.0f); },
       selection(0.1, 0.2, FadeSpec{0.25f, 0.0f, 1.0f})},
      {"extent setter on an absent side changes nothing", [&] { return set_fade_out_extent(base, 0.5f); }, base},
      {"extent setter limits to the room and re-clamps",
       [] { return set_fade_in_extent(selection(0.4, 0.6, FadeSpec{1.5f, -1.0f, 0.0f}), 9.0f); },
       selection(0.4, 0.6, FadeSpec{1.0f, 0.0f, 2.0f})},
      {"extent setter keeps a side with nothing left",
       [] { return set_fade_in_extent(selection(0.4, 0.6, FadeSpec{0.0f, 0.5f, 1.0f}), 0.0f); },
       selection(0.4, 0.6, FadeSpec{0.0f, 0.5f, 0.0f})},
      {"shift stops at the end", [] { return shift_edit_selection(selection(0.6, 0.9), 0.5f); }, selection(0.7, 1.0)},
      {"shift stops at the start", [] { return shift_edit_selection(selection(0.1, 0.3), -0.4f); }, selection(0.0, 0.2)},
      {"shift carries fades and gain unchanged",
       [] { return shift_edit_selection(selection(0.2, 0.4, FadeSpec{0.1f, 0.2f, 1.0f}, std::nullopt, 2.0f), 0.1f); },
       selection(0.3, 0.5, FadeSpec{0.1f, 0.2f, 1.0f}, std::nullopt, 2.0f)},
      {"a NaN delta changes nothing", [&] { return shift_edit_selection(base, kNaN); }, base},
      {"an infinite delta changes nothing", [&] { return shift_edit_selection(base, -kInf); }, base},
      {"a whole-file shift re-applies the fades without extents",
       [] {
         // A full-width selection cannot move. Both extents drop to 0 because there is no room on
         // either side. The fade-in is reapplied first, so the fade-out 0.7 is cut to 1 - 0.6 =
         // 0.4.
         return shift_edit_selection(
             selection(0.0, 1.0, FadeSpec{0.6f, 0.5f, 0.3f}, FadeSpec{0.7f, 0.2f, 0.4f}, 2.0f), 0.25f);
       },
       selection(0.0, 1.0, FadeSpec{0.6f, 0.5f, 0.0f}, FadeSpec{0.4f, 0.2f, 0.0f}, 2.0f)},
  };
  // Bounds are doubles set from float arguments, hence the tolerance. EXPECT_LE checks in every
  // case that start never passes end.
  for (const Case& c : cases) {
    const EditSelection got = c.run();
    EXPECT_NEAR(got.start, c.want.start, 1e-6) << c.name;
    EXPECT_NEAR(got.end, c.want.end, 1e-6) << c.name;
    EXPECT_LE(got.start, got.end) << c.name;
    EXPECT_EQ(got.gain, c.want.gain) << c.name;
    expect_fade(got.fade_in, c.want.fade_in, std::string(c.name) + ": fade-in");
    expect_fade(got.fade_out, c.want.fade_out, std::string(c.name) + ": fade-out");
  }
}

// Shifting 0.6..0.9 by 0.5 stops at 0.7..1.0. The 1e-12 tolerance, far tighter than the table's,
// demands that both bounds move by the same amount.
TEST(EditSelectionGestures, ShiftKeepsTheWidth) {
  const EditSelection moved = shift_edit_selection(selection(0.6, 0.9), 0.5f);
  EXPECT_NEAR(moved.end - moved.start, 0.3, 1e-12);
}

TEST(SelectionFrameRange, AlwaysAtLeastOneFrameAndNeverPastTheEnd) {
  struct Case {
    const char* name;
    double start, end;
    std::uint64_t frames;
    SelectionFrameRange want;
  };
  // The last field holds the start frame, the exclusive end frame and the frame count. For
  // 0.1..0.35 over 10 frames, 1.0 floors to 1 and 3.5 ceils to 4. A point at 0.5 still spans 5..6,
  // and a point at 1.0 is pulled back to 9..10.
  const Case cases[] = {
      {"empty file", 0.2, 0.5, 0, {0, 0, 0}},
      {"start equal to end gives one frame", 0.5, 0.5, 10, {5, 6, 10}},
      {"selection ending at 1 ends at the last frame", 0.25, 1.0, 8, {2, 8, 8}},
      {"a point at the very end", 1.0, 1.0, 10, {9, 10, 10}},
      {"start rounds down and end rounds up", 0.1, 0.35, 10, {1, 4, 10}},
      {"NaN bounds give frame 0", std::nan(""), std::nan(""), 10, {0, 1, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selection_frame_range(selection(c.start, c.end), c.frames), c.want) << c.name;
  }
}

// p, a and b share units. outer_extent counts selection widths: with width 1 and extent 0.5, the
// fade-in mute ramp falls from 1 at 0.5 to 0 at a = 1. The gain applies on neither ramp.
TEST(FadeGain, BoundariesRampsAndClamps) {
  const std::optional<FadeSpec> none;
  const FadeSpec mute_only{0.0f, 0.0f, 0.5f};
  // 6t^5 - 15t^4 + 10t^3 at t = 0.25, that is 6/1024 - 15/256 + 10/64.
  const float smooth_quarter = 0.103515625f;  // smootherstep(0.25)
  struct Case {
    const char* name;
    float p, a, b, gain;
    std::optional<FadeSpec> in, out;
    float anti_click;
    float want;
  };
  // With fade length 0.5 of width 1, p = 1.125 is t = 0.25. Curve 0 gives t, curve 1 gives
  // smootherstep, and curve 0.5 weights each by half. The anti-click ramp of 0.002 reads 0.5 at
  // 1.001. Over a selection of 0.001 it shrinks to that width, so 1.0005 is its middle.
  const Case cases[] = {
      {"zero width is 1 everywhere", 1.0f, 1.0f, 1.0f, 3.0f, FadeSpec{0.5f, 0, 1}, FadeSpec{0.5f, 0, 1}, 0.002f, 1.0f},
      {"a NaN bound is 1", 1.5f, kNaN, 2.0f, 3.0f, none, none, 0.0f, 1.0f},
      {"gain inside the selection", 1.5f, 1.0f, 2.0f, 2.5f, none, none, 0.0f, 2.5f},
      {"bounds in either order", 1.5f, 2.0f, 1.0f, 2.5f, none, none, 0.0f, 2.5f},
      {"gain above 4 is 4", 1.5f, 1.0f, 2.0f, 5.0f, none, none, 0.0f, 4.0f},
      {"negative gain is 0", 1.5f, 1.0f, 2.0f, -1.0f, none, none, 0.0f, 0.0f},
      {"NaN gain is 0", 1.5f, 1.0f, 2.0f, kNaN, none, none, 0.0f, 0.0f},
      {"before the selection the gain is not applied", 0.5f, 1.0f, 2.0f, 3.0f, none, none, 0.0f, 1.0f},
      {"after the selection the gain is not applied", 2.5f, 1.0f, 2.0f, 3.0f, none, none, 0.0f, 1.0f},
      {"fade-in mute ramp is silent at the start", 1.0f, 1.0f, 2.0f, 3.0f, mute_only, none, 0.0f, 0.0f},
      {"fade-in mute ramp begins at full level", 0.5f, 1.0f, 2.0f, 3.0f, mute_only, none, 0.0f, 1.0f},
      {"fade-in mute ramp halfway", 0.75f, 1.0f, 2.0f, 3.0f, mute_only, none, 0.0f, 0.5f},
      {"fade-out mute ramp is silent at the end", 2.0f, 1.0f, 2.0f, 3.0f, none, mute_only, 0.0f, 0.0f},
      {"fade-out mute ramp halfway", 2.25f, 1.0f, 2.0f, 3.0f, none, mute_only, 0.0f, 0.5f},
      {"fade-out mute ramp ends at full level", 2.5f, 1.0f, 2.0f, 3.0f, none, mute_only, 0.0f, 1.0f},
      {"anti-click ramp after a mute ramp", 1.001f, 1.0f, 2.0f, 1.0f, mute_only, none, 0.002f, 0.5f},
      {"the painter draws no anti-click ramp", 1.001f, 1.0f, 2.0f, 1.0f, mute_only, none, 0.0f, 1.0f},
      {"anti-click ramp covers a selection shorter than it", 1.0005f, 1.0f, 1.001f, 1.0f, mute_only, none, 0.002f,
       0.5f},
      {"no anti-click ramp without a mute ramp", 1.001f, 1.0f, 2.0f, 1.0f, FadeSpec{0, 0, 0}, none, 0.002f, 1.0f},
      {"linear fade-in", 1.25f, 1.0f, 2.0f, 2.0f, FadeSpec{0.5f, 0.0f, 0.0f}, none, 0.0f, 1.0f},
      {"smootherstep fade-in", 1.125f, 1.0f, 2.0f, 1.0f, FadeSpec{0.5f, 1.0f, 0.0f}, none, 0.0f, smooth_quarter},
      {"blended curve", 1.125f, 1.0f, 2.0f, 1.0f, FadeSpec{0.5f, 0.5f, 0.0f}, none, 0.0f,
       0.125f + 0.5f * smooth_quarter},
      {"linear fade-out", 1.75f, 1.0f, 2.0f, 1.0f, none, FadeSpec{0.5f, 0.0f, 0.0f}, 0.0f, 0.5f},
      {"past both ramps only the gain", 1.5f, 1.0f, 2.0f, 2.0f, FadeSpec{0.5f, 0, 0}, FadeSpec{0.5f, 0, 0}, 0.0f, 2.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(fade_gain(c.p, c.a, c.b, c.gain, c.in, c.out, c.anti_click), c.want, 2e-4) << c.name;
  }
}

// Width 0.4 and fade length 0.5 give a ramp of 0.2, so 0.3 sits halfway up. Position 0.1 lies
// before the selection with no extent, so it gets exactly 1.
TEST(FadeGain, SelectionGainUsesItsBoundsAsFractions) {
  const EditSelection s = set_fade_in_length(new_edit_selection(0.2f, 0.6f), 0.5f, 0.0f);
  EXPECT_NEAR(edit_selection_gain_at(s, 0.3f, 0.0f), 0.5f, 1e-6);
  EXPECT_EQ(edit_selection_gain_at(s, 0.1f, 0.0f), 1.0f);
}

// Duration 4 turns the fractions 0.25 and 0.5 into 1 and 2 seconds. Gain and the fade-out spec are
// copied as they are.
TEST(PlaybackEnvelope, EachWriteRaisesTheVersionByOne) {
  EnvelopeControl control;
  EXPECT_EQ(control.version(), 0u);
  EXPECT_EQ(control.snapshot().state, EnvelopeState{});

  EditSelection s = set_fade_out_length(new_edit_selection(0.25f, 0.5f), 0.2f, 1.0f);
  s.gain = 1.5f;
  write_playback_envelope(control, s, 4.0f);
  EXPECT_EQ(control.version(), 1u);
  EnvelopeState want;
  want.fade_out = FadeSpec{0.2f, 1.0f, 0.0f};
  want.start_seconds = 1.0f;
  want.end_seconds = 2.0f;
  want.gain = 1.5f;
  want.active = true;
  EXPECT_EQ(control.snapshot().state, want);

  // No selection: off, gain 1, fades gone, the seconds kept as they were.
  write_playback_envelope(control, std::nullopt, 10.0f);
  EXPECT_EQ(control.version(), 2u);
  want.fade_out.reset();
  want.gain = 1.0f;
  want.active = false;
  const EnvelopeSnapshot snap = control.snapshot();
  EXPECT_EQ(snap.version, 2u);
  EXPECT_EQ(snap.state, want);
}

TEST(PlaybackEnvelope, AReaderOnAnotherThreadSeesOnlyWholeWrites) {
  // Every write derives all fields from one number, so a torn copy shows as
  // fields that disagree.
  constexpr int kWrites = 20000;
  EnvelopeControl control;
  std::thread writer([&] {
    for (int n = 1; n <= kWrites; ++n) {
      EditSelection s = new_edit_selection(0.0f, 1.0f);
      s.gain = static_cast<float>(n);
      s.fade_in = FadeSpec{0.25f, 0.5f, static_cast<float>(n)};
      if (n % 2 == 0) s.fade_out = FadeSpec{0.5f, 0.25f, static_cast<float>(n)};
      write_playback_envelope(control, s, static_cast<float>(n));
    }
  });
  EnvelopeState copy;
  std::uint64_t seen = 0;
  bool torn = false;
  // The loop skips when the version has not moved or try_read fails, and moves seen only after a
  // copy succeeds. It ends once a copy succeeds after version() reads kWrites.
  while (seen < static_cast<std::uint64_t>(kWrites)) {
    const std::uint64_t version = control.version();
    if (version == seen || !control.try_read(copy)) continue;
    seen = version;
    // Duration n makes end_seconds 1 × n. The fade-in extent is n, and a fade-out is present only
    // for even n, so any field left over from another write breaks the match.
    const float n = copy.gain;
    torn |= !copy.active || copy.end_seconds != n || copy.start_seconds != 0.0f || !copy.fade_in ||
            copy.fade_in->outer_extent != n || copy.fade_out.has_value() != (static_cast<int>(n) % 2 == 0) ||
            (copy.fade_out && copy.fade_out->outer_extent != n);
  }
  writer.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(control.version(), static_cast<std::uint64_t>(kWrites));
}

}  // namespace
}  // namespace ombrel::audio
