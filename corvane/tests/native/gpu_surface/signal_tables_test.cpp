// The signal surface without a GPU: the min/max pyramid of a raw signal,
// the level choice and body size, and the bytes of the shader's uniform block.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "../scene/scene_fixture.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/signal_surface.h"

namespace scene_test {
namespace {

// Used both as a sample value and as a display scale.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using Pairs = std::vector<std::pair<float, float>>;

// Levels of 1, 2, 4 ... frames per bucket, `lanes` pairs per bucket, every value 0.
std::shared_ptr<const gs::GpuSignalSummary> doubling_summary(std::uint64_t frames, std::uint64_t lanes,
                                                             std::size_t levels) {
  // Builds an all-zero pyramid with no builder involved. Level k has ceil(frames / 2^k) buckets,
  // at least 1, each holding lanes pairs; for example, 1000 frames at level 3 give 125 buckets, or
  // 500 pairs with 4 lanes.
  auto s = std::make_shared<gs::GpuSignalSummary>();
  s->frames = frames;
  s->lanes = lanes;
  for (std::size_t k = 0; k < levels; ++k) {
    const std::uint64_t bucket = 1ull << k;
    const std::uint64_t buckets = std::max<std::uint64_t>((frames + bucket - 1) / bucket, 1);
    s->levels.push_back({bucket, std::make_shared<const Pairs>(buckets * lanes, std::pair{0.0f, 0.0f})});
  }
  return s;
}

TEST(SignalSummary, PyramidShapes) {
  struct Case {
    const char* name;
    std::uint64_t frames;
    std::uint64_t lanes;
    std::vector<std::uint64_t> buckets;  // time buckets per level
  };
  // The cases show levels doubling their bucket size while it stays at or below the frame count.
  // Eight frames reach a bucket of 8, but five frames stop at 4, giving 5, 3 and 2 buckets.
  const std::vector<Case> cases = {
      {"no frames: one level of L zero pairs", 0, 3, {1}},
      {"one frame", 1, 4, {1}},
      {"five frames", 5, 4, {5, 3, 2}},
      {"eight frames: the last level one bucket", 8, 4, {8, 4, 2, 1}},
      {"zero lanes count as one", 3, 0, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero lanes are treated as one, both for sizing the samples and for the lane count expected
    // back.
    const std::uint64_t l = std::max<std::uint64_t>(c.lanes, 1);
    std::vector<float> samples(c.frames * l);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.01f * static_cast<float>(i + 1);
    const gs::GpuSignalSummary s = gs::build_signal_summary_levels(samples, c.frames, c.lanes);
    EXPECT_EQ(s.frames, c.frames);
    EXPECT_EQ(s.lanes, l);
    ASSERT_EQ(s.levels.size(), c.buckets.size());
    for (std::size_t k = 0; k < s.levels.size(); ++k) {
      EXPECT_EQ(s.levels[k].bucket_frames, 1ull << k);
      // Pairs per level are time buckets times lanes, with the odd last bucket rounded up.
      EXPECT_EQ(s.levels[k].pair_count(), c.buckets[k] * l) << "level " << k;
    }
    if (c.frames == 0)
      for (const auto& p : *s.levels[0].buckets) EXPECT_EQ(p, (std::pair{0.0f, 0.0f}));
  }
}

TEST(SignalSummary, NanStoredAsZeroAndTheOddBucketCopied) {
  // Five frames of two lanes; lane 0 has a NaN in frame 1, lane 1 an infinity in frame 4.
  const std::vector<float> samples = {0.5f, -0.1f, kNaN, 0.2f, -0.7f, 0.3f, 0.25f, -0.4f, 0.1f,
                                      std::numeric_limits<float>::infinity()};
  // The samples say 6 frames; only 5 are there.
  const gs::GpuSignalSummary s = gs::build_signal_summary_levels(samples, 6, 2);
  // The frame count is cut to what the samples hold: 10 values over 2 lanes give 5 frames, not the
  // 6 claimed.
  ASSERT_EQ(s.frames, 5u);
  ASSERT_EQ(s.levels.size(), 3u);
  const Pairs& l0 = *s.levels[0].buckets;
  // Level-0 pairs sit at frame * lanes + lane. NaN and infinity are both stored as zero pairs.
  EXPECT_EQ(l0[2], (std::pair{0.0f, 0.0f}));  // frame 1, lane 0
  EXPECT_EQ(l0[9], (std::pair{0.0f, 0.0f}));  // frame 4, lane 1
  EXPECT_EQ(l0[0], (std::pair{0.5f, 0.5f}));
  const Pairs& l1 = *s.levels[1].buckets;
  // Bucket 0 of lane 0 merges 0.5 with the NaN read as 0, giving min 0 and max 0.5.
  EXPECT_EQ(l1[0], (std::pair{0.0f, 0.5f}));    // frames 0-1, lane 0: the NaN is a 0
  EXPECT_EQ(l1[2], (std::pair{-0.7f, 0.25f}));  // frames 2-3, lane 0
  EXPECT_EQ(l1[4], (std::pair{0.1f, 0.1f}));    // frame 4 alone, copied
  EXPECT_EQ(l1[5], (std::pair{0.0f, 0.0f}));
  const Pairs& l2 = *s.levels[2].buckets;
  // Frames 0-3 merged: lane 0 ranges from -0.7 to 0.5 and lane 1 from -0.4 to 0.3. Frame 4 is
  // carried up alone again.
  EXPECT_EQ(l2[0], (std::pair{-0.7f, 0.5f}));
  EXPECT_EQ(l2[1], (std::pair{-0.4f, 0.3f}));
  EXPECT_EQ(l2[2], (std::pair{0.1f, 0.1f}));  // the odd last bucket again
}

TEST(SignalSurface, DescribeSource) {
  auto samples = std::make_shared<const std::vector<float>>(10, 0.0f);
  // Seven frames are claimed, but 10 samples over 3 lanes give 3 whole frames, so 3 is reported.
  const gs::content::RawSignal raw{samples, 7, 3, 0.0f, 3.0f};  // 10 / 3 = 3 usable frames
  const auto d = gs::describe_signal_source(raw);
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (gs::SignalSource{3, 3, 0.0f, 3.0f, 10}));
  const gs::content::SignalSummary summary{std::nullopt, doubling_summary(5, 4, 3), 5, 4, 1.0f, 4.0f};
  EXPECT_EQ(*gs::describe_signal_source(summary), (gs::SignalSource{5, 4, 1.0f, 4.0f, 20}));
  // Zero lanes, an empty frame range and non-signal content all give no source.
  EXPECT_FALSE(gs::describe_signal_source(gs::content::RawSignal{samples, 7, 0, 0.0f, 1.0f}));
  EXPECT_FALSE(gs::describe_signal_source(gs::content::RawSignal{samples, 7, 3, 2.0f, 2.0f}));
  EXPECT_FALSE(gs::describe_signal_source(gs::content::Texture{image_pixels(2, 2), {0, 0, 2, 2}}));
}

gs::GpuSurfaceRequest request_at(PlanRect rect) {
  gs::GpuSurfaceRequest r;
  r.rect = rect;
  // A fixed revision, since only geometry and scale vary in these cases.
  r.content_revision = 3;
  return r;
}

TEST(SignalSurface, LevelChoiceAndBodySize) {
  struct Case {
    const char* name;
    std::size_t levels;
    float range_end;  // frames shown from 0
    float width;      // logical pixels
    float scale;
    std::optional<std::size_t> level;  // nothing: nothing drawn
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    float height = 10.0f;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Every case uses 1000 frames of 4 lanes. For example, 300 frames on 100 px is 3 frames a pixel
  // and keeps bucket 2 (level 1), while 310 moves to bucket 4. At scale 1.25, 125 px show 8 frames
  // each, giving level 3, and the height of 12.5 rounds up to 13. A scale of 1e30 clamps both
  // sizes to the uint32 maximum.
  const std::vector<Case> cases = {
      {"one level is always level 0", 1, 100000.0f, 10.0f, 1.0f, 0, 10, 10},
      {"3 frames a pixel keeps the 2-frame level", 6, 300.0f, 100.0f, 1.0f, 1, 100, 10},
      {"3.1 frames a pixel takes the 4-frame level", 6, 310.0f, 100.0f, 1.0f, 2, 100, 10},
      {"less than a frame counts as one", 6, 0.25f, 100.0f, 1.0f, 0, 100, 10},
      {"a finer level than one frame a pixel is never asked", 6, 50.0f, 100.0f, 1.0f, 0, 100, 10},
      {"past the coarsest level", 6, 1e6f, 10.0f, 1.0f, 5, 10, 10},
      {"scale 1.25", 6, 1000.0f, 100.0f, 1.25f, 3, 125, 13},
      {"0.3 px wide is 1 px", 6, 3.0f, 0.3f, 1.0f, 1, 1, 10},
      {"scale 0 draws nothing", 6, 300.0f, 100.0f, 0.0f, std::nullopt},
      {"a NaN scale draws nothing", 6, 300.0f, 100.0f, kNaN, std::nullopt},
      {"an empty rectangle draws nothing", 6, 300.0f, 0.0f, 1.0f, std::nullopt},
      {"an infinite rectangle draws nothing", 6, 300.0f, inf, 1.0f, std::nullopt},
      {"sizes saturate", 6, 300.0f, 100.0f, 1e30f, 0, 4294967295u, 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = doubling_summary(1000, 4, c.levels);
    const gs::SignalInput signal{std::nullopt, summary.get(), 1000, 4, 0.0f, c.range_end};
    const auto p = gs::prepare_signal_uniforms(c.scale, request_at({0, 0, c.width, c.height}), signal);
    ASSERT_EQ(p.has_value(), c.level.has_value());
    if (!p) continue;
    EXPECT_EQ(p->level_index, *c.level);
    // Points at the chosen level inside the summary itself rather than at a copy.
    EXPECT_EQ(p->level, &summary->levels[*c.level]);
    EXPECT_EQ(p->width, c.w);
    EXPECT_EQ(p->height, c.h);
    EXPECT_FALSE(p->level_size_fallback);
    EXPECT_EQ(p->inputs.level_index, *c.level);
    EXPECT_EQ(p->inputs.pair_count, summary->levels[*c.level].pair_count());
    EXPECT_EQ(p->params.summary_meta[2], static_cast<float>(*c.level));
  }
}

TEST(SignalSurface, LevelSizeGuardFallsBackToTheFinestLevelThatFits) {
  // 10,000 frames of 4 lanes, the first 2,000 on 2,000 px: level 0 is asked
  // for (40,000 pairs, 320,000 bytes); 64 KiB hold 8,192 pairs, so level 3
  // (1,250 buckets, 40,000 bytes) is drawn.
  const auto summary = doubling_summary(10000, 4, 14);
  const gs::SignalInput signal{std::nullopt, summary.get(), 10000, 4, 0.0f, 2000.0f};
  const auto request = request_at({0, 0, 2000, 100});
  const auto unguarded = gs::prepare_signal_uniforms(1.0f, request, signal);
  ASSERT_TRUE(unguarded);
  EXPECT_EQ(unguarded->level_index, 0u);
  // The fourth argument counts pairs: 65536 bytes / 8 gives 8192.
  const auto guarded = gs::prepare_signal_uniforms(1.0f, request, signal, 65536 / 8);
  ASSERT_TRUE(guarded);
  EXPECT_EQ(guarded->level_index, 3u);
  EXPECT_TRUE(guarded->level_size_fallback);
  EXPECT_EQ(guarded->level->pair_count() * 8, 40000u);
  EXPECT_EQ(guarded->inputs.level_index, 3u);
  EXPECT_EQ(guarded->inputs.pair_count, 5000u);
  EXPECT_EQ(guarded->params.summary_meta[0], 8.0f);
  EXPECT_EQ(guarded->params.summary_meta[1], 1250.0f);
  EXPECT_EQ(guarded->params.summary_meta[2], 3.0f);
  // A level that fits is not a fallback; none that fits draws nothing.
  EXPECT_FALSE(gs::prepare_signal_uniforms(1.0f, request, signal, 40000)->level_size_fallback);
  EXPECT_FALSE(gs::prepare_signal_uniforms(1.0f, request, signal, 3));
  // The texel-buffer limit counts pairs, the storage block bytes.
  EXPECT_EQ(gs::signal_storage_pair_limit({true, true}, 134217728, 1000), 16777216u);
  EXPECT_EQ(gs::signal_storage_pair_limit({true, false}, 134217728, 1000), 1000u);
  EXPECT_EQ(gs::signal_storage_pair_limit({false, false}, 0, -5), 0u);
}

template <class T>
T read_at(const gs::SignalSurfaceParams& p, std::size_t offset) {
  // memcpy from a byte offset reads the packed bits without alignment or aliasing concerns.
  T v;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&p) + offset, sizeof(T));
  return v;
}

TEST(SignalSurface, PackSignalUniformsBytes) {
  const auto summary = doubling_summary(5, 4, 3);
  gs::SignalInput signal{std::nullopt, summary.get(), 5, 4, 0.5f, 4.5f};
  const gs::SignalSurfaceParams none = gs::pack_signal_uniforms(signal, summary->levels[1], 1, 200, 40);
  // The uniform block is 128 bytes. Level 1 of 5 frames has 2-frame buckets, ceil(5 / 2) = 3 of
  // them, and index 1. The cursor is off at -1 with width 1 and colour (1, 1, 1, 0.92).
  EXPECT_EQ(sizeof(none), 128u);
  const std::vector<std::pair<std::size_t, float>> expected = {
      {0, 0.0f},   {4, 0.0f},   {8, 200.0f},  {12, 40.0f},  // dest
      {16, 0.5f},  {20, 4.5f},  {24, 5.0f},   {28, 4.0f},   // frame range, frames, lanes
      {32, 2.0f},  {36, 3.0f},  {40, 1.0f},   {44, 0.0f},   // bucket frames, time buckets, level
      {96, 200.0f}, {100, 40.0f}, {104, -1.0f}, {108, 1.0f},  // target size, cursor off, width 1
      {112, 1.0f}, {116, 1.0f}, {120, 1.0f},  {124, 0.92f},  // cursor colour
  };
  for (const auto& [offset, value] : expected) EXPECT_EQ(read_at<float>(none, offset), value) << "offset " << offset;
  // Without a preview, the twelve gain words from 48 to 95 are all zero bits.
  for (std::size_t offset = 48; offset < 96; offset += 4)
    EXPECT_EQ(read_at<std::uint32_t>(none, offset), 0u) << "gain field at " << offset;

  signal.gain_preview = gs::GainPreview{0.2f, 0.6f, 2.0f, 0.1f, 0.3f, 0.5f, 0.4f, 0.7f, 0.25f};
  const gs::SignalSurfaceParams with = gs::pack_signal_uniforms(signal, summary->levels[1], 1, 200, 40);
  // The leading 1.0 is present only with a preview. The two mutes are packed after both fade
  // pairs, not in the field order of GainPreview, and the two trailing slots stay 0.
  const std::vector<float> gain = {1.0f, 0.2f, 0.6f, 2.0f, 0.1f, 0.3f, 0.4f, 0.7f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < gain.size(); ++i) EXPECT_EQ(read_at<float>(with, 48 + 4 * i), gain[i]) << i;

  // Counts are converted to f32 (rounded where they exceed its precision).
  auto big = doubling_summary(5, 4, 1);
  const gs::SignalInput huge{std::nullopt, big.get(), (1ull << 40) + 1, 4, 0.0f, 1.0f};
  // 2^40 + 1 needs more than float's 24-bit significand, so it rounds to 2^40.
  EXPECT_EQ(read_at<float>(gs::pack_signal_uniforms(huge, big->levels[0], 0, 1, 1), 24), 1099511627776.0f);
}

TEST(SignalSurface, BodyInputsCompareBitForBit) {
  gs::SignalBodyInputs a;
  a.range_end = 100.0f;
  a.gain_preview.gain = 0.0f;
  gs::SignalBodyInputs b = a;
  EXPECT_TRUE(gs::same_body_inputs(a, b));
  // Compared as bits, +0.0 and -0.0 are different inputs, and so are 0 and the smallest denormal,
  // so either change makes the cached body stale.
  b.gain_preview.gain = -0.0f;  // equal as a number, not as bits
  EXPECT_FALSE(gs::same_body_inputs(a, b));
  b = a;
  b.range_start = std::nextafter(0.0f, 1.0f);
  EXPECT_FALSE(gs::same_body_inputs(a, b));
  b = a;
  b.content_revision = 1;
  EXPECT_FALSE(gs::same_body_inputs(a, b));
  b = a;
  b.width = 2;
  EXPECT_FALSE(gs::same_body_inputs(a, b));
}

}  // namespace
}  // namespace scene_test
