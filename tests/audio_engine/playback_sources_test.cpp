/*
 * Unit tests for the playback source wrappers, each run as a table of cases. They cover default
 * skipping through next(), the stop fade of StoppableSource, FadeInSource, the sample-time gain of
 * LiveEnvelope, and the channel and rate conversion of OutputAdapter. Every case builds a fresh
 * VectorSource as the inner source, wraps it, and compares what pull_all or next() yields with the
 * expected samples. Shared controls such as StopControl and EnvelopeControl are written by the
 * test between pulls, the way another thread would change them during playback.
 */
#include "audio/envelope_control.h"
#include "audio/source/fade_in_source.h"
#include "audio/source/live_envelope.h"
#include "audio/source/output_adapter.h"
#include "audio/source/playback_source.h"
#include "audio/source/stoppable_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "audio_engine/test_sources.h"

namespace ombrel::audio {
namespace {

using testing::pull_all;
using testing::VectorSource;

// Constant 1.0 input, so every value a wrapper yields is its gain at that sample; n counts
// samples, not frames.
std::unique_ptr<VectorSource> ones(std::size_t n, std::uint16_t channels, std::uint32_t rate = 48000) {
  return std::make_unique<VectorSource>(std::vector<float>(n, 1.0f), channels, rate);
}

TEST(PlaybackSourceDefaults, AdvanceAndNthWalkThroughNext) {
  struct Case {
    // want_left is how many of the requested skips could not be made: asking to skip 5 over 2
    // samples leaves 3.
    std::size_t samples, advance;
    std::size_t want_left;
    std::optional<float> want_next;
  };
  // Samples are 0, 1, 2, ...: the value after the skip shows how far it went.
  const Case cases[] = {{5, 3, 0, 3.0f}, {5, 5, 0, std::nullopt}, {2, 5, 3, std::nullopt}, {3, 0, 0, 0.0f}};
  for (const Case& c : cases) {
    std::vector<float> values(c.samples);
    for (std::size_t i = 0; i < c.samples; ++i) values[i] = static_cast<float>(i);
    VectorSource advanced(values, 1, 48000);
    EXPECT_EQ(advanced.advance_by(c.advance), c.want_left) << c.samples << " advance " << c.advance;
    EXPECT_EQ(advanced.next(), c.want_next) << c.samples << " advance " << c.advance;
    // nth(k) must yield what next() gives after advance_by(k), so each case checks both on
    // separate sources built from the same values.
    VectorSource indexed(values, 1, 48000);
    EXPECT_EQ(indexed.nth(c.advance), c.want_next) << c.samples << " nth " << c.advance;
  }
  EXPECT_EQ(VectorSource({}, 1, 1).size_hint(), (SizeHint{0, std::nullopt}));
}

TEST(StoppableSource, FadesOutFromAFrameBoundaryAndEnds) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::size_t inner_samples;
    std::size_t before;                       // samples pulled before the requests
    std::vector<std::uint32_t> requests;      // stored one after another
    std::optional<std::uint32_t> late_request;  // stored once the first sample after the requests is out
    std::vector<float> want;                  // every sample after the requests, up to the end
  };
  // Gains fall linearly from 1 to 0 across the fade's frames in steps of 1/(n-1). In the first
  // case one of the two samples of frame 0 is already out, so the request of 3 waits for the
  // second sample (1). Then the frames play at 1, 0.5 and 0, and the source ends.
  const Case cases[] = {
      {"a request inside a frame waits for its end", 2, 100, 1, {3}, std::nullopt, {1, 1, 1, 0.5f, 0.5f, 0, 0}},
      {"a fade of 2 frames", 1, 100, 0, {2}, std::nullopt, {1, 0}},
      {"a fade of 1 frame is one silent frame", 2, 100, 0, {1}, std::nullopt, {0, 0}},
      {"the later of two requests wins", 1, 100, 0, {5, 2}, std::nullopt, {1, 0}},
      {"a request after the fade started is never taken", 1, 100, 4, {3}, 10u, {1, 0.5f, 0}},
      {"the inner source ending during the fade ends it", 1, 3, 1, {5}, std::nullopt, {1, 0.75f}},
      {"without a request it plays at full gain", 1, 3, 0, {}, std::nullopt, {1, 1, 1}},
      {"zero channels count as one", 0, 100, 0, {2}, std::nullopt, {1, 0}},
  };
  // In the late-request case the fade of 3 has begun before 10 is stored, so the output still
  // follows the fade of 3.
  for (const Case& c : cases) {
    auto stop = std::make_shared<StopControl>();
    StoppableSource source(ones(c.inner_samples, c.channels), stop);
    for (std::size_t i = 0; i < c.before; ++i) ASSERT_EQ(source.next(), 1.0f) << c.name;
    for (std::uint32_t r : c.requests) stop->request_fade(r);
    std::vector<float> got;
    // The 1000-sample cap ends the loop if a source never ends, so a broken case fails instead of
    // hanging.
    while (got.size() < 1000) {
      const std::optional<float> s = source.next();
      if (!s) break;
      got.push_back(*s);
      if (got.size() == 1 && c.late_request) stop->request_fade(*c.late_request);
    }
    EXPECT_EQ(got, c.want) << c.name;
    // Once ended, further pulls stay empty rather than restarting the fade or reading the inner
    // source again.
    EXPECT_EQ(source.next(), std::nullopt) << c.name << ": stays ended";
    if (c.late_request) {
      // The late value stays stored in the control even though the running fade ignores it.
      EXPECT_EQ(stop->requested_fade_frames.load(), *c.late_request) << c.name;
    }
  }
}

// Frame k of the first n at k / n on every channel, then the inner samples
// as they are; block reads and sample reads give the same.
TEST(FadeInSource, RisesFromSilenceOverItsFramesThenPassesThrough) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::size_t inner_samples;
    std::uint32_t frames;
    std::vector<float> want;
  };
  // Stereo over 4 frames: frame k at k/4 gives 0, 0.25, 0.5 and 0.75 on both channels, then from
  // the fifth frame the inner 1.0 passes unchanged.
  const Case cases[] = {
      {"stereo over 4 frames", 2, 12, 4, {0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1, 1}},
      {"mono over 2 frames", 1, 4, 2, {0, 0.5f, 1, 1}},
      {"the inner source ends inside the fade", 1, 2, 4, {0, 0.25f}},
      {"a fade of 0 frames passes through", 1, 3, 0, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    FadeInSource by_sample(ones(c.inner_samples, c.channels), c.frames);
    EXPECT_EQ(pull_all(by_sample), c.want) << c.name;
    FadeInSource by_block(ones(c.inner_samples, c.channels), c.frames);
    std::vector<float> got;
    // Block sizes 1, 3, 2 and 64 cut across frame and fade boundaries. The 64 block is larger than
    // any remainder, so next_block's return value, the count written, trims it before appending.
    for (std::size_t size : {1u, 3u, 2u, 64u}) {
      std::vector<float> block(size);
      block.resize(by_block.next_block(block));
      got.insert(got.end(), block.begin(), block.end());
    }
    EXPECT_EQ(got, c.want) << c.name << " (blocks)";
  }
}

TEST(StoppableSource, HidesTheInnerErrorAndForwardsTheRest) {
  auto inner = std::make_unique<VectorSource>(std::vector<float>{0.5f}, 2, 44100);
  inner->error = "decoder failed";
  inner->duration = std::chrono::seconds(3);
  inner->span_len = 7;
  auto releases = inner->releases;
  // The releases counter is copied out first, so it can still be read after inner is moved into
  // the wrapper.
  StoppableSource source(std::move(inner), std::make_shared<StopControl>());
  EXPECT_EQ(source.channels(), 2);
  EXPECT_EQ(source.sample_rate(), 44100u);
  EXPECT_EQ(source.current_span_len(), 7u);
  // Duration and pending error are hidden although the inner has both, while format, span length
  // and release pass through.
  EXPECT_EQ(source.total_duration(), std::nullopt);
  EXPECT_EQ(pull_all(source), std::vector<float>{0.5f});
  EXPECT_EQ(source.take_error(), std::nullopt);
  source.release();
  EXPECT_EQ(*releases, 1);
}

// Sets the control to a linear fade-in over a 10 s selection from 0, so the
// gain of a sample is its time in seconds divided by 10.
void publish_time_probe(EnvelopeControl& control) {
  control.update([](EnvelopeState& s) {
    s.fade_in = FadeSpec{1.0f, 0.0f, 0.0f};
    // No fade-out, so only the fade-in shapes the gain across the 0 to 10 s selection.
    s.fade_out.reset();
    s.start_seconds = 0.0f;
    s.end_seconds = 10.0f;
    s.gain = 1.0f;
    s.active = true;
  });
}

TEST(LiveEnvelope, TimeOfASampleFollowsOffsetsAndWrap) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::uint16_t channels;
    std::optional<std::uint64_t> wrap;
    std::uint64_t frame_offset;
    float time_offset;
    std::uint64_t samples_before;
    float want_seconds;
  };
  // The frame is samples_before / channels plus frame_offset, taken modulo wrap, and its time is
  // frame / rate + time_offset. For example, 301 stereo samples is frame 150, and 150 mod 100 is
  // 50, so the time is 50 / 48000 + 0.25 s.
  const Case cases[] = {
      {"frame 150 wraps to 50", 48000, 1, 100, 0, 0.25f, 150, 50.0f / 48000.0f + 0.25f},
      {"all samples of a frame share its time", 48000, 2, 100, 0, 0.25f, 301, 50.0f / 48000.0f + 0.25f},
      {"the frame offset is added first", 48000, 1, std::nullopt, 10, 0.0f, 5, 15.0f / 48000.0f},
      {"a wrap of 0 counts as 1", 48000, 1, 0, 0, 0.5f, 9, 0.5f},
      {"a zero rate gives the time offset", 0, 1, std::nullopt, 0, 0.3f, 7, 0.3f},
      {"zero channels count as one", 44100, 0, std::nullopt, 0, 0.0f, 3, 3.0f / 44100.0f},
  };
  for (const Case& c : cases) {
    auto control = std::make_shared<EnvelopeControl>();
    publish_time_probe(*control);
    LiveEnvelope env = make_live_envelope(control, c.rate, c.channels, c.time_offset, c.frame_offset, c.wrap);
    // Set directly to place the next sample; live_envelope_gain reads it for that sample and then
    // adds one.
    env.samples_done = c.samples_before;
    EXPECT_FLOAT_EQ(live_envelope_gain(env), c.want_seconds / 10.0f) << c.name;
    EXPECT_EQ(env.samples_done, c.samples_before + 1) << c.name;
  }
}

TEST(LiveEnvelope, CountsSamplesWhileInactiveAndPicksUpLaterWrites) {
  auto control = std::make_shared<EnvelopeControl>();
  // A fresh control is inactive, so each sample gets gain 1, yet samples_done still counts,
  // keeping the time right for when it is switched on.
  LiveEnvelope env = make_live_envelope(control, 10, 1, 0.0f);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(live_envelope_gain(env), 1.0f);
  EXPECT_EQ(env.samples_done, 20u);

  // Switched on during playback: the next sample is frame 20, 2 s into the file.
  publish_time_probe(*control);
  // Rate 10, mono: sample 20 is frame 20, which is 2 s, giving a gain of 2 / 10.
  EXPECT_FLOAT_EQ(live_envelope_gain(env), 0.2f);
  EXPECT_EQ(env.seen_version, control->version());

  // Writing no envelope turns active off, and the gain goes back to 1 without being recomputed
  // from time.
  write_playback_envelope(*control, std::nullopt, 10.0f);
  EXPECT_EQ(live_envelope_gain(env), 1.0f);
  EXPECT_FALSE(env.values.active);
}

TEST(OutputAdapter, MapsChannelsAndResamples) {
  // Input frames per output frame. Output frame 1 falls at input position e, so it lies linearly
  // between 0.2 and 1.0 by the fraction e.
  const float e = 44100.0f / 48000.0f;
  struct Case {
    const char* name;
    std::uint16_t in_channels;
    std::uint32_t in_rate;
    std::uint16_t out_channels;
    std::uint32_t out_rate;
    std::vector<float> input;
    std::vector<float> want;
  };
  // Mono is copied to every output, stereo to four repeats the pair, 6 to 2 keeps channels 0 and
  // 1, and two inputs to one output average. Samples short of a whole frame are dropped.
  const Case cases[] = {
      {"mono 44.1 kHz to stereo 48 kHz", 1, 44100, 2, 48000, {0.2f, 1.0f},
       {0.2f, 0.2f, 0.2f + (1.0f - 0.2f) * e, 0.2f + (1.0f - 0.2f) * e, 1.0f, 1.0f}},
      {"stereo to mono is the mean", 2, 48000, 1, 48000, {0.2f, 0.4f, -1.0f, 1.0f}, {(0.2f + 0.4f) / 2.0f, 0.0f}},
      {"6 to 2 channels keeps the first two", 6, 48000, 2, 48000, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15},
       {0, 1, 10, 11}},
      {"48 to 24 kHz takes every second frame", 1, 48000, 1, 24000, {0, 1, 2, 3, 4, 5}, {0, 2, 4}},
      {"a trailing partial frame is never played", 2, 48000, 2, 48000, {1, 2, 3, 4, 5, 6, 7},
       {1, 2, 3, 4, 5, 6}},
      {"less than one frame gives nothing", 2, 48000, 1, 44100, {1}, {}},
      {"mono feeds every output unchanged", 1, 48000, 2, 48000, {0.1f, -0.5f}, {0.1f, 0.1f, -0.5f, -0.5f}},
      {"stereo to four repeats the pair", 2, 48000, 4, 48000, {1, 2}, {1, 2, 1, 2}},
      {"zero channels and rates count as 1", 0, 0, 0, 0, {5, 6}, {5, 6}},
  };
  for (const Case& c : cases) {
    OutputAdapter adapter(std::make_unique<VectorSource>(c.input, c.in_channels, c.in_rate), c.out_channels,
                          c.out_rate);
    const std::vector<float> got = pull_all(adapter);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.name << " sample " << i;
    EXPECT_EQ(adapter.next(), std::nullopt) << c.name << ": stays ended";
  }
}

TEST(OutputAdapter, ReportsTheOutputFormatAndForwardsTheInnerEnd) {
  auto inner = std::make_unique<VectorSource>(std::vector<float>{0.5f, 0.5f}, 1, 44100);
  inner->error = "decoder failed";
  inner->duration = std::chrono::milliseconds(20);
  auto releases = inner->releases;
  // Only the output format is replaced. Duration, error and release go to the inner source, and no
  // span length is reported.
  OutputAdapter adapter(std::move(inner), 2, 48000);
  EXPECT_EQ(adapter.channels(), 2);
  EXPECT_EQ(adapter.sample_rate(), 48000u);
  EXPECT_EQ(adapter.current_span_len(), std::nullopt);
  EXPECT_EQ(adapter.total_duration(), std::chrono::milliseconds(20));
  EXPECT_EQ(adapter.take_error(), "decoder failed");
  adapter.release();
  EXPECT_EQ(*releases, 1);
}

TEST(OutputAdapter, IsAddedOnlyWhenTheFormatDiffers) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
    bool adapted;
  };
  const Case cases[] = {{2, 48000, false}, {1, 48000, true}, {2, 44100, true}, {0, 48000, true}};
  for (const Case& c : cases) {
    auto inner = std::make_unique<VectorSource>(std::vector<float>{}, 2, 48000);
    const PlaybackSource* raw = inner.get();
    // adapt_to_output hands back the same object when channels and rate already match. A request
    // for 0 channels means 1, so that case differs from the stereo inner source and is wrapped.
    BoxedSource out = adapt_to_output(std::move(inner), c.channels, c.rate);
    EXPECT_EQ(out.get() != raw, c.adapted) << c.channels << " ch " << c.rate;
    EXPECT_EQ(out->channels(), std::max<std::uint16_t>(c.channels, 1));
  }
}

}  // namespace
}  // namespace ombrel::audio
