// Reading a chain a block at a time gives exactly the samples of reading it
// sample by sample: the envelope's shading of whole stretches, the loop's
// repetitions, the stop fade, the adapter's read-ahead and the mixer's
// pieces are all compared against the per-sample path they replace.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/envelope_control.h"
#include "audio/loop_diagnostic.h"
#include "audio/output/stream.h"
#include "audio/source/async_decode_source.h"
#include "audio/source/live_envelope.h"
#include "audio/source/looping_source.h"
#include "audio/source/output_adapter.h"
#include "audio/source/stoppable_source.h"
#include "audio_engine/test_sources.h"
#include "support/spsc_ring.h"

namespace ombrel::audio {
namespace {

// Block sizes that put block edges everywhere: single samples, odd sizes
// that split frames, the device's usual size and more than one loop cycle.
const std::vector<std::size_t> kBlockSizes = {1, 3, 7, 64, 256, 333, 1000};

// A signal that differs from sample to sample, so a gain applied to the
// wrong sample shows.
std::vector<float> signal(std::size_t n) {
  // The values repeat every 7 samples, from 0.25 in steps of 0.125 up to 1.0, so neighbours differ
  // and signal(n)[i] does not depend on n.
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.25f + static_cast<float>(i % 7) * 0.125f;
  return v;
}

std::shared_ptr<EnvelopeControl> control_with(const EnvelopeState& state) {
  // update overwrites the whole state inside the control, the same path the change cases take
  // mid-stream.
  auto control = std::make_shared<EnvelopeControl>();
  control->update([&](EnvelopeState& s) { s = state; });
  return control;
}

EnvelopeState selection(float start, float end, float gain, std::optional<FadeSpec> in, std::optional<FadeSpec> out) {
  // The field order is fade-in, fade-out, selection start and end, gain, and the on flag that the
  // inactive case sets false.
  return EnvelopeState{in, out, start, end, gain, true};
}

struct EnvelopeCase {
  const char* name;
  EnvelopeState state;
  std::uint32_t rate;
  std::uint16_t channels;
  float time_offset;
  std::uint64_t frame_offset;
  std::optional<std::uint64_t> wrap;
  std::uint64_t samples_before;  // samples already counted when the comparison starts
};

// At 1 kHz a frame is a millisecond: the selections below put ramp starts
// and ends, mute ramps and wraps inside blocks of every size.
const EnvelopeCase kEnvelopeCases[] = {
    {"linear fade-in", selection(0.1f, 0.9f, 1.0f, FadeSpec{0.25f, 0.0f, 0.0f}, std::nullopt), 1000, 2, 0.0f, 0,
     std::nullopt, 0},
    {"smooth fade-in and linear fade-out", selection(0.1f, 0.9f, 0.8f, FadeSpec{0.2f, 0.5f, 0.0f},
                                                     FadeSpec{0.3f, 0.0f, 0.0f}),
     1000, 2, 0.0f, 0, std::nullopt, 0},
    {"smootherstep both sides, gain above 1", selection(0.2f, 0.7f, 2.5f, FadeSpec{0.4f, 1.0f, 0.0f},
                                                        FadeSpec{0.4f, 1.0f, 0.0f}),
     1000, 1, 0.0f, 0, std::nullopt, 0},
    {"mute ramps outside with anti-click inside", selection(0.3f, 0.6f, 1.0f, FadeSpec{0.0f, 0.0f, 0.5f},
                                                            FadeSpec{0.0f, 0.7f, 0.8f}),
     1000, 2, 0.0f, 0, std::nullopt, 0},
    {"mute ramps and fades together", selection(0.25f, 0.75f, 1.5f, FadeSpec{0.1f, 0.3f, 0.3f},
                                                FadeSpec{0.2f, 0.0f, 0.4f}),
     1000, 2, 0.0f, 0, std::nullopt, 0},
    {"fades meeting in the middle", selection(0.1f, 0.5f, 1.0f, FadeSpec{0.5f, 0.0f, 0.0f},
                                              FadeSpec{0.5f, 0.0f, 0.0f}),
     1000, 2, 0.0f, 0, std::nullopt, 0},
    {"no fades, gain only", selection(0.1f, 0.2f, 0.5f, std::nullopt, std::nullopt), 1000, 2, 0.0f, 0, std::nullopt,
     0},
    {"zero-width selection", selection(0.4f, 0.4f, 3.0f, FadeSpec{0.5f, 0.0f, 0.2f}, std::nullopt), 1000, 2, 0.0f, 0,
     std::nullopt, 0},
    {"NaN gain plays as silence inside", selection(0.1f, 0.3f, std::numeric_limits<float>::quiet_NaN(),
                                                   FadeSpec{0.3f, 0.0f, 0.0f}, std::nullopt),
     1000, 2, 0.0f, 0, std::nullopt, 0},
    {"loop wrap inside blocks", selection(0.05f, 0.35f, 1.0f, FadeSpec{0.3f, 0.5f, 0.1f}, FadeSpec{0.3f, 0.0f, 0.1f}),
     1000, 2, 0.0f, 0, 400, 0},
    {"wrap with offsets and a start mid-frame", selection(0.05f, 0.35f, 1.0f, FadeSpec{0.3f, 0.0f, 0.0f},
                                                          FadeSpec{0.2f, 1.0f, 0.0f}),
     1000, 2, 0.1f, 37, 250, 1001},
    {"three channels from an odd count", selection(0.2f, 0.8f, 1.0f, FadeSpec{0.3f, 0.0f, 0.0f},
                                                   FadeSpec{0.3f, 0.2f, 0.0f}),
     1000, 3, 0.0f, 0, std::nullopt, 5},
    {"one-sample wrap", selection(0.0f, 1.0f, 1.0f, FadeSpec{0.5f, 0.0f, 0.0f}, std::nullopt), 1000, 2, 0.0f, 0, 1,
     0},
    {"zero rate gives the time offset", selection(0.1f, 0.9f, 1.0f, FadeSpec{0.5f, 0.0f, 0.0f}, std::nullopt), 0, 2,
     0.3f, 0, std::nullopt, 0},
    {"at 48 kHz", selection(0.001f, 0.02f, 1.0f, FadeSpec{0.3f, 0.5f, 0.2f}, FadeSpec{0.1f, 0.0f, 0.0f}), 48000, 2,
     0.0f, 0, std::nullopt, 0},
    {"inactive envelope", EnvelopeState{FadeSpec{0.5f, 0.0f, 0.0f}, std::nullopt, 0.0f, 1.0f, 1.0f, false}, 1000, 2,
     0.0f, 0, std::nullopt, 0},
};

// Multiplies `samples` through `env` in blocks of `block` samples.
void shade_in_blocks(LiveEnvelope& env, std::span<float> samples, std::size_t block) {
  // The last block is shorter when the size does not divide the length: 2400 in blocks of 333 ends
  // with 69.
  for (std::size_t at = 0; at < samples.size(); at += block)
    apply_live_envelope(env, samples.subspan(at, std::min(block, samples.size() - at)));
}

TEST(BlockEnvelope, GivesTheProductsOfTheSampleBySampleGain) {
  constexpr std::size_t kSamples = 2400;
  for (const EnvelopeCase& c : kEnvelopeCases) {
    auto control = control_with(c.state);
    // The reference takes one gain per sample from a fresh envelope with the same settings and the
    // same starting count.
    LiveEnvelope reference = make_live_envelope(control, c.rate, c.channels, c.time_offset, c.frame_offset, c.wrap);
    reference.samples_done = c.samples_before;
    std::vector<float> want = signal(kSamples);
    for (float& s : want) s = s * live_envelope_gain(reference);

    for (std::size_t block : kBlockSizes) {
      LiveEnvelope env = make_live_envelope(control, c.rate, c.channels, c.time_offset, c.frame_offset, c.wrap);
      env.samples_done = c.samples_before;
      std::vector<float> got = signal(kSamples);
      shade_in_blocks(env, got, block);
      EXPECT_EQ(got, want) << c.name << ", blocks of " << block;
      // The sample counter must also advance by the same amount, or the next block would continue
      // from a different time.
      EXPECT_EQ(env.samples_done, reference.samples_done) << c.name << ", blocks of " << block;
    }
  }
}

TEST(BlockEnvelope, PicksUpAChangeAtTheNextBlock) {
  struct Case {
    const char* name;
    EnvelopeState before;
    std::optional<EnvelopeState> after;  // none: switched off
    std::size_t change_at;               // samples played before the change
  };
  const EnvelopeState fades =
      selection(0.1f, 0.9f, 1.0f, FadeSpec{0.3f, 0.5f, 0.1f}, FadeSpec{0.3f, 0.0f, 0.1f});
  const EnvelopeState gain_only = selection(0.0f, 1.0f, 0.5f, std::nullopt, std::nullopt);
  const EnvelopeState off{std::nullopt, std::nullopt, 0.0f, 1.0f, 1.0f, false};
  const Case cases[] = {
      {"gain change inside the fade-in", fades, gain_only, 301},
      {"fades added to a plain selection", gain_only, fades, 512},
      {"switched on mid-stream", off, fades, 999},
      {"switched off mid-stream", fades, std::nullopt, 777},
  };
  constexpr std::size_t kSamples = 2000;
  const auto play = [&](const Case& c, std::size_t block) {
    auto control = control_with(c.before);
    // Both paths use an envelope at 1 kHz stereo that wraps every 800 frames.
    LiveEnvelope env = make_live_envelope(control, 1000, 2, 0.0f, 0, 800);
    std::vector<float> out = signal(kSamples);
    const std::span<float> all(out);
    const auto change = [&] {
      control->update([&](EnvelopeState& s) { s = c.after.value_or(off); });
    };
    // Block 0 selects the per-sample reference, which applies the change just before sample
    // change_at.
    if (block == 0) {
      for (std::size_t i = 0; i < kSamples; ++i) {
        if (i == c.change_at) change();
        all[i] *= live_envelope_gain(env);
      }
    } else {
      // The block path splits at change_at, so the first block after the change starts on the
      // sample where the reference changes.
      shade_in_blocks(env, all.first(c.change_at), block);
      change();
      shade_in_blocks(env, all.subspan(c.change_at), block);
    }
    return out;
  };
  for (const Case& c : cases) {
    const std::vector<float> want = play(c, 0);
    for (std::size_t block : kBlockSizes) EXPECT_EQ(play(c, block), want) << c.name << ", blocks of " << block;
  }
}

// The looped chain of a playback: repetitions, envelope wrap and cycle
// records, started inside the range as the player starts it.
struct LoopChain {
  // Declared before source, so it is built first; the constructor hands its recorder to source.
  LoopCycleChannel channel = make_loop_cycle_channel();
  std::unique_ptr<LoopDiagnosticSource> source;

  LoopChain(std::shared_ptr<EnvelopeControl> control, std::uint64_t frames, std::uint16_t channels,
            std::size_t start_samples) {
    // The envelope starts 0.05 s in and wraps after frames frames, one pass of the buffer.
    LiveEnvelope env = make_live_envelope(std::move(control), 1000, channels, 0.05f, 0, frames);
    RepeatingBufferSource loop(make_enveloped_buffer_source(
        std::make_shared<const std::vector<float>>(signal(frames * channels)), 1000, channels, std::move(env)));
    // Samples pulled before wrapping in diagnostics move the start inside the range and are not
    // part of the compared output.
    for (std::size_t i = 0; i < start_samples; ++i) (void)loop.next();
    source = std::make_unique<LoopDiagnosticSource>(
        looped_source_with_diagnostics(std::move(loop), frames * channels, channel.recorder, true));
  }
};

// Reads `n` samples through next_block in the given repeating sizes.
std::vector<float> read_blocks(PlaybackSource& source, std::size_t n, const std::vector<std::size_t>& sizes) {
  std::vector<float> out(n);
  std::size_t at = 0;
  // Sizes repeat in order, clipped to what is left: sizes {1, 7} with n = 10 ask for 1, 7, 1, 1.
  for (std::size_t k = 0; at < n; ++k) {
    const std::size_t want = std::min(sizes[k % sizes.size()], n - at);
    const std::size_t got = source.next_block(std::span<float>(out).subspan(at, want));
    at += got;
    // A short block means the source ended; the result is cut to the samples actually read.
    if (got < want) break;
  }
  out.resize(at);
  return out;
}

TEST(BlockLoop, RepeatsCountsAndRecordsCyclesAsSampleBySample) {
  struct Case {
    const char* name;
    std::uint64_t frames;
    std::uint16_t channels;
    std::size_t start_samples;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {"stereo, device-sized blocks", 300, 2, 0, {512}},
      {"stereo started mid-range, mixed sizes", 300, 2, 151, {1, 7, 1000, 333, 64}},
      {"mono cycle shorter than a block", 5, 1, 2, {256, 3}},
      {"one-frame loop", 1, 2, 0, {7, 512}},
  };
  auto control = control_with(selection(0.1f, 0.3f, 1.0f, FadeSpec{0.3f, 0.5f, 0.2f}, FadeSpec{0.2f, 0.0f, 0.3f}));
  for (const Case& c : cases) {
    // Four passes plus 123 samples, so the read ends inside a cycle: 300 × 2 × 4 + 123 = 2523.
    const std::size_t n = c.frames * c.channels * 4 + 123;
    LoopChain reference(control, c.frames, c.channels, c.start_samples);
    const std::vector<float> want = testing::pull_all(*reference.source, n);
    LoopChain blocks(control, c.frames, c.channels, c.start_samples);
    EXPECT_EQ(read_blocks(*blocks.source, n, c.sizes), want) << c.name;
    // Cycle counts and the drained cycle records must match, not only the samples.
    EXPECT_EQ(blocks.source->cycles(), reference.source->cycles()) << c.name;
    EXPECT_EQ(blocks.channel.drain.drain(false).records, reference.channel.drain.drain(false).records) << c.name;
  }
}

TEST(BlockLoop, AnEmptyRangeGivesNothing) {
  LiveEnvelope env = make_live_envelope(std::make_shared<EnvelopeControl>(), 1000, 2, 0.0f, 0, 0);
  RepeatingBufferSource loop(make_enveloped_buffer_source(std::make_shared<const std::vector<float>>(), 1000, 2,
                                                          std::move(env)));
  // No recorder is given; an empty buffer with a zero range must yield no samples and no cycles.
  LoopDiagnosticSource looped = looped_source_with_diagnostics(std::move(loop), 0, nullptr, false);
  std::vector<float> out(16);
  EXPECT_EQ(looped.next_block(out), 0u);
  EXPECT_EQ(looped.cycles(), 0u);
}

TEST(BlockStop, FadesFromTheSameSampleAndEndsAtTheSameFrame) {
  struct Case {
    const char* name;
    std::size_t request_at;  // samples played before the request is stored
    std::uint32_t fade_frames;
  };
  const Case cases[] = {
      {"at a frame boundary", 512, 100},
      {"inside a frame", 513, 100},
      {"one-frame fade", 1001, 1},
      {"two-frame fade", 40, 2},
      {"fade longer than a block", 7, 700},
  };
  auto control = control_with(selection(0.1f, 0.3f, 1.0f, FadeSpec{0.3f, 0.0f, 0.0f}, std::nullopt));
  for (const Case& c : cases) {
    const auto play = [&](std::size_t block) {
      LoopChain loop(control, 300, 2, 0);
      auto stop = std::make_shared<StopControl>();
      StoppableSource source(std::move(loop.source), stop);
      std::vector<float> out;
      if (block == 0) {
        // The reference stores the request just before pulling sample request_at.
        for (std::size_t i = 0;; ++i) {
          if (i == c.request_at) stop->request_fade(c.fade_frames);
          const std::optional<float> s = source.next();
          if (!s) break;
          out.push_back(*s);
        }
        return out;
      }
      // The block path reads exactly request_at samples, then stores the request, then reads up to
      // 65536 more in blocks.
      out = read_blocks(source, c.request_at, {block});
      stop->request_fade(c.fade_frames);
      const std::vector<float> rest = read_blocks(source, 1 << 16, {block});
      out.insert(out.end(), rest.begin(), rest.end());
      return out;
    };
    const std::vector<float> want = play(0);
    // The reference must end under the 65536 cap, or the block path could be cut by the cap
    // instead of the fade.
    ASSERT_LT(want.size(), std::size_t{1} << 16) << c.name;
    for (std::size_t block : kBlockSizes) EXPECT_EQ(play(block), want) << c.name << ", blocks of " << block;
  }
}

// A finite source that counts every pull, none included.
class CountingSource final : public PlaybackSource {
 public:
  CountingSource(std::size_t samples, std::uint16_t channels, std::uint32_t rate)
      : samples_(samples), channels_(channels), rate_(rate) {}
  std::optional<float> next() override {
    // The count comes before the end check, so pulls that return nothing are included and an extra
    // probe at the end shows in the counts.
    ++pulls;
    if (index_ >= samples_) return std::nullopt;
    // Values step by 0.01 from -0.5 and repeat every 101 samples.
    const float s = static_cast<float>(index_ % 101) / 100.0f - 0.5f;
    ++index_;
    return s;
  }
  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }

  std::size_t pulls = 0;

 private:
  std::size_t samples_;
  std::size_t index_ = 0;
  std::uint16_t channels_;
  std::uint32_t rate_;
};

TEST(BlockAdapter, ResamplesAndMapsAsSampleBySampleAndPullsNoMore) {
  struct Case {
    const char* name;
    std::uint16_t in_channels, out_channels;
    std::uint32_t in_rate, out_rate;
    std::size_t samples;  // a count that is no whole number of frames leaves a partial frame
  };
  const Case cases[] = {
      {"44.1 kHz stereo up to 48 kHz", 2, 2, 44100, 48000, 20001},
      {"mono to stereo, same rate", 1, 2, 48000, 48000, 3000},
      {"stereo averaged to mono, down to 8 kHz", 2, 1, 48000, 8000, 30000},
      {"steep downsampling past the read-ahead", 2, 2, 192000, 8000, 60000},
      {"six channels to stereo, 22.05 kHz up", 6, 2, 22050, 48000, 6003},
      {"an input of one frame", 2, 2, 44100, 48000, 2},
  };
  for (const Case& c : cases) {
    // One fixed device-sized block and a mixed pattern that splits frames.
    for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{512}, std::vector<std::size_t>{1, 333, 7}}) {
      auto reference_source = std::make_unique<CountingSource>(c.samples, c.in_channels, c.in_rate);
      CountingSource& reference_inner = *reference_source;
      OutputAdapter reference(std::move(reference_source), c.out_channels, c.out_rate);
      auto source = std::make_unique<CountingSource>(c.samples, c.in_channels, c.in_rate);
      CountingSource& inner = *source;
      OutputAdapter adapter(std::move(source), c.out_channels, c.out_rate);
      // After every block both have taken the same input for the same output.
      std::vector<float> want, got;
      // After each adapter block, the reference is pulled sample by sample until it has produced
      // as many samples.
      for (std::size_t k = 0;; ++k) {
        std::vector<float> block(sizes[k % sizes.size()]);
        block.resize(adapter.next_block(block));
        got.insert(got.end(), block.begin(), block.end());
        std::optional<float> s;
        while (want.size() < got.size() && (s = reference.next())) want.push_back(*s);
        // A short block means the adapter reached the end of its input; the reference gets one
        // more pull so that it also probes the end before the pull counts are compared.
        if (want.size() == got.size() && block.size() < sizes[k % sizes.size()]) {
          s = reference.next();
          if (s) want.push_back(*s);
        }
        ASSERT_EQ(inner.pulls, reference_inner.pulls) << c.name << ", blocks from " << sizes[0] << ", block " << k;
        // Stops on a length mismatch, which the final comparison reports, or on an empty block at
        // the end.
        if (want.size() != got.size() || block.empty()) break;
      }
      EXPECT_EQ(got, want) << c.name << ", blocks from " << sizes[0];
    }
  }
}

TEST(BlockAdapter, SampleAndBlockReadsMix) {
  auto source = std::make_unique<CountingSource>(5000, 2, 44100);
  CountingSource& inner = *source;
  OutputAdapter mixed(std::move(source), 2, 48000);
  auto reference_source = std::make_unique<CountingSource>(5000, 2, 44100);
  CountingSource& reference_inner = *reference_source;
  OutputAdapter reference(std::move(reference_source), 2, 48000);
  const std::vector<float> want = testing::pull_all(reference, 1 << 16);
  std::vector<float> got;
  // The limit of 100 rounds, at most 104 samples each, stops a source that never ends; the size
  // bound lets a few samples past want through, so an overrun shows.
  for (int round = 0; got.size() < want.size() + 10 && round < 100; ++round) {
    // Three samples one at a time (leaving a frame handed out in part), then a block.
    for (int i = 0; i < 3; ++i)
      if (std::optional<float> s = mixed.next()) got.push_back(*s);
    std::vector<float> block(101);
    block.resize(mixed.next_block(block));
    got.insert(got.end(), block.begin(), block.end());
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(inner.pulls, reference_inner.pulls);
}

// A one-shot source over a ring that already holds `decoded` samples; when
// the decoder has not finished, the rest of the range underruns as silence.
std::unique_ptr<AsyncDecodeSource> one_shot(std::size_t decoded, bool finished, std::uint64_t remaining,
                                            std::shared_ptr<EnvelopeControl> control) {
  // A capacity of decoded + 1 leaves room for every pushed sample, so each try_push succeeds.
  auto [tx, rx] = support::SpscRing<float>::create(decoded + 1);
  for (float s : signal(decoded)) (void)tx.try_push(std::move(s));
  AsyncDecodeHandle handle;
  handle.ring = std::move(rx);
  handle.flags = std::make_shared<DecodeThreadFlags>();
  // finished decides whether an empty ring means the stream ended or an underrun.
  handle.flags->thread_finished.store(finished);
  // No thread stands behind this ring, so returned is set from the start.
  handle.flags->returned.store(true);
  handle.sample_rate = 1000;
  handle.channels = 2;
  // The envelope starts 0.02 s in, and the edge fades last 50 ms at 1 kHz stereo.
  LiveEnvelope env = make_live_envelope(std::move(control), 1000, 2, 0.02f);
  return std::make_unique<AsyncDecodeSource>(std::move(handle), remaining, std::move(env),
                                             edge_fades_for_range(remaining, 2, 1000, 0.05f));
}

TEST(BlockOneShot, EnvelopeAndEdgeFadesAsSampleBySample) {
  struct Case {
    const char* name;
    std::size_t decoded;
    bool finished;
    std::uint64_t remaining;
  };
  const Case cases[] = {
      {"the range ends before the stream", 3000, true, 2001},
      {"the stream ends before the range", 1500, true, 3000},
      {"an underrun plays silence to the end of the range", 900, false, 2400},
  };
  auto control = control_with(selection(0.1f, 0.9f, 1.5f, FadeSpec{0.3f, 0.5f, 0.1f}, FadeSpec{0.2f, 0.0f, 0.0f}));
  for (const Case& c : cases) {
    auto reference = one_shot(c.decoded, c.finished, c.remaining, control);
    const std::vector<float> want = testing::pull_all(*reference, 1 << 16);
    for (std::size_t block : kBlockSizes) {
      auto source = one_shot(c.decoded, c.finished, c.remaining, control);
      EXPECT_EQ(read_blocks(*source, 1 << 16, {block}), want) << c.name << ", blocks of " << block;
      // However the range ended, the source reports an empty current span afterwards.
      EXPECT_EQ(source->current_span_len(), 0u) << c.name;
    }
  }
}

TEST(BlockMixer, ASourceEndingInALaterPieceLeavesWithItsText) {
  auto shared = std::make_shared<output::OutputShared>();
  auto [state, ends] = output::create_mixer(shared, 2);
  // The first source runs 188 samples past one piece, so it ends inside the second piece rather
  // than at a piece edge.
  const std::size_t length = output::kMixPieceSamples + 188;
  auto ending = std::make_unique<testing::VectorSource>(signal(length), 2, 48000);
  // The error text should come out through pending once this source ends.
  ending->error = "decoder gave up";
  state.sources.push_back(output::ActiveSource{std::move(ending), 0.5f, false});
  state.sources.push_back(
      output::ActiveSource{std::make_unique<testing::VectorSource>(signal(4000), 2, 48000), 1.0f, false});

  // Three pieces plus 6 samples, so the last piece is partial.
  std::vector<float> buffer(3 * output::kMixPieceSamples + 6, 0.0f);
  std::optional<std::string> pending;
  // The 0.5 passed here scales every source, so the ending source adds 0.5 × 0.5 = 0.25 per sample
  // and the other 1.0 × 0.5.
  output::mix_active_sources(state, 0.5f, buffer, pending);

  const std::vector<float> s = signal(4000);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    // The sum starts from the zeroed buffer and adds the ending source before the other, the order
    // exact float equality depends on; s serves both sources because signal(n)[i] does not depend
    // on n.
    const float want = (i < length ? 0.0f + s[i] * (0.5f * 0.5f) : 0.0f) + s[i] * 0.5f;
    ASSERT_EQ(buffer[i], want) << i;
  }
  EXPECT_EQ(pending, "decoder gave up");
  // The ended source is removed, and the survivor is not marked as leaving.
  ASSERT_EQ(state.sources.size(), 1u);
  EXPECT_FALSE(state.sources[0].leaving);
}

}  // namespace
}  // namespace ombrel::audio
