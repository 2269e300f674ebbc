/*
 * Tests RepeatingBufferSource, which replays a sample buffer without end and scales each sample by
 * an envelope read from a shared EnvelopeControl. It also tests LoopDiagnosticSource, which wraps
 * that source and counts completed cycles against an expected sample count. When cycle logging is
 * on, the wrapper pushes one record per cycle into a bounded channel. Messages reach the slog
 * target only when drain runs with debug on. A full ring drops the newer records and counts them.
 */
#include "audio/loop_diagnostic.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/envelope_control.h"
#include "audio/source/looping_source.h"
#include "support/slog.h"
#include "testing/child_process.h"

namespace ombrel::audio {
namespace {

// Sample i is i / 10, so each value shows its index in the range.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) / 10.0f;
  return v;
}

// Frames are samples divided by channels; max guards against zero channels. The envelope covers
// frames 0..frames, placed time_offset seconds into the file.
RepeatingBufferSource make_loop(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate,
                                std::shared_ptr<EnvelopeControl> control, float time_offset = 0.0f) {
  const std::uint64_t frames = samples.size() / std::max<std::uint16_t>(channels, 1);
  LiveEnvelope env = make_live_envelope(std::move(control), rate, channels, time_offset, 0, frames);
  return RepeatingBufferSource(make_enveloped_buffer_source(
      std::make_shared<const std::vector<float>>(std::move(samples)), rate, channels, std::move(env)));
}

// A control never written leaves samples unchanged, so 24 pulls give the 8 stereo samples three
// times.
TEST(LoopingSource, RepeatsTheRangeWithoutAGap) {
  RepeatingBufferSource loop = make_loop(ramp(8), 2, 48000, std::make_shared<EnvelopeControl>());
  std::vector<float> got;
  for (int i = 0; i < 24; ++i) got.push_back(loop.next().value());
  std::vector<float> want;
  for (int cycle = 0; cycle < 3; ++cycle) {
    const std::vector<float> one = ramp(8);
    want.insert(want.end(), one.begin(), one.end());
  }
  EXPECT_EQ(got, want);
}

// An empty buffer yields nothing on every call and never counts a cycle.
TEST(LoopingSource, EmptyRangeYieldsNoneAtOnce) {
  auto channel = make_loop_cycle_channel();
  LoopDiagnosticSource looped = looped_source_with_diagnostics(
      make_loop({}, 2, 48000, std::make_shared<EnvelopeControl>()), 0, channel.recorder, true);
  EXPECT_EQ(looped.next(), std::nullopt);
  EXPECT_EQ(looped.next(), std::nullopt);
  EXPECT_EQ(looped.cycles(), 0u);
}

TEST(LoopingSource, EnvelopeTimeStartsAgainWithEveryCycle) {
  // Loop of 4 mono frames at 4 Hz starting 2 s into the file; the selection
  // covers 2..3 s with a linear fade over all of it, so each sample's gain is
  // its time within the loop: 0, 0.25, 0.5, 0.75.
  auto control = std::make_shared<EnvelopeControl>();
  EditSelection sel = set_fade_in_length(new_edit_selection(0.5f, 0.75f), 1.0f, 0.0f);
  write_playback_envelope(*control, sel, 4.0f);
  RepeatingBufferSource loop = make_loop(std::vector<float>(4, 1.0f), 1, 4, control, 2.0f);

  // Start at frame 2 of the loop: those samples count as played.
  ASSERT_EQ(loop.next(), 0.0f);
  ASSERT_EQ(loop.next(), 0.25f);
  // The wrapper starts two samples into the loop, with expected length 4 and no recorder. Envelope
  // time keeps counting from frame 2 and returns to 0 on the wrap.
  LoopDiagnosticSource looped = looped_source_with_diagnostics(std::move(loop), 4, nullptr, false);
  std::vector<float> got;
  for (int i = 0; i < 6; ++i) got.push_back(looped.next().value());
  EXPECT_EQ(got, (std::vector<float>{0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f}));

  // An edit while the loop plays is heard from the next sample on.
  sel.gain = 0.5f;
  write_playback_envelope(*control, sel, 4.0f);
  got.clear();
  for (int i = 0; i < 4; ++i) got.push_back(looped.next().value());
  EXPECT_EQ(got, (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f}));
}

TEST(LoopDiagnostic, CountsCyclesAndLogsThemAtDrain) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::size_t samples;
    std::size_t advance;  // samples taken before the diagnostics are built
    bool log_cycles;
    bool debug_at_drain;
    std::size_t pulls;
    std::vector<std::size_t> want_completed_at;  // 1-based pulls that completed a cycle
    std::vector<float> want_first;                // the first samples yielded
    std::vector<std::string> want_messages;
  };
  // Cycles are counted from the wrapper's own first sample. With 2 of 4 samples already taken, the
  // first cycle ends at pull 4. Records are counted whenever log_cycles is on, but messages need
  // debug on at drain.
  const Case cases[] = {
      {"stereo range of 4 frames", 2, 8, 0, true, true, 16, {8, 16}, ramp(8),
       {"Loop cycle 0 complete: emitted 8 samples (4 frames), even=true, expected=8",
        "Loop cycle 1 complete: emitted 8 samples (4 frames), even=true, expected=8"}},
      {"3 mono frames are odd", 1, 3, 0, true, true, 3, {3}, ramp(3),
       {"Loop cycle 0 complete: emitted 3 samples (3 frames), even=false, expected=3"}},
      {"a start inside the range reports one whole range later", 1, 4, 2, true, true, 8, {4, 8},
       {0.2f, 0.3f, 0.0f, 0.1f, 0.2f},
       {"Loop cycle 0 complete: emitted 4 samples (4 frames), even=true, expected=4",
        "Loop cycle 1 complete: emitted 4 samples (4 frames), even=true, expected=4"}},
      {"telemetry off: counted, not logged", 2, 8, 0, false, true, 16, {8, 16}, ramp(8), {}},
      {"debug logging off at drain: not logged", 2, 8, 0, true, false, 16, {8, 16}, ramp(8), {}},
  };
  for (const Case& c : cases) {
    auto channel = make_loop_cycle_channel();
    RepeatingBufferSource loop = make_loop(ramp(c.samples), c.channels, 48000, std::make_shared<EnvelopeControl>());
    for (std::size_t i = 0; i < c.advance; ++i) ASSERT_TRUE(loop.next()) << c.name;
    LoopDiagnosticSource looped =
        looped_source_with_diagnostics(std::move(loop), c.samples, channel.recorder, c.log_cycles);
    EXPECT_EQ(looped.channels(), c.channels) << c.name;
    EXPECT_EQ(looped.sample_rate(), 48000u) << c.name;

    std::vector<std::size_t> completed_at;
    std::vector<float> first;
    for (std::size_t pull = 1; pull <= c.pulls; ++pull) {
      const std::uint64_t before = looped.cycles();
      const float s = looped.next().value();
      if (first.size() < c.want_first.size()) first.push_back(s);
      if (looped.cycles() != before) completed_at.push_back(pull);
    }
    EXPECT_EQ(completed_at, c.want_completed_at) << c.name;
    EXPECT_EQ(first, c.want_first) << c.name;

    // The capture opens just before draining, so it holds only what drain logs.
    slog::CaptureGuard capture;
    const LoopCycleDrainResult drained = channel.drain.drain(c.debug_at_drain);
    EXPECT_EQ(drained.records, c.log_cycles ? c.want_completed_at.size() : 0u) << c.name;
    std::vector<std::string> messages;
    for (const slog::Event& e : capture.events(kLoopDiagnosticTarget)) {
      EXPECT_EQ(e.level, slog::Level::Debug) << c.name;
      messages.push_back(e.message);
    }
    EXPECT_EQ(messages, c.want_messages) << c.name;
  }
}

// A ring of 2 against five one-sample cycles keeps cycles 0 and 1 and drops 2 to 4. Drain reports
// these as 3 newly dropped and logs one summary.
TEST(LoopDiagnostic, AFullRingCountsDroppedRecords) {
  auto channel = make_loop_cycle_channel(2);
  LoopDiagnosticSource looped = looped_source_with_diagnostics(
      make_loop(ramp(1), 1, 48000, std::make_shared<EnvelopeControl>()), 1, channel.recorder, true);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(looped.next());
  EXPECT_EQ(looped.cycles(), 5u);

  slog::CaptureGuard capture;
  LoopCycleDrainResult drained = channel.drain.drain(true);
  EXPECT_EQ(drained.records, 2u);
  EXPECT_EQ(drained.newly_dropped, 3u);
  EXPECT_EQ(capture.count("Loop cycle 0 complete: emitted 1 samples (1 frames), even=false, expected=1"), 1u);
  EXPECT_EQ(capture.count("Loop cycle 1 complete: emitted 1 samples (1 frames), even=false, expected=1"), 1u);
  ASSERT_EQ(capture.count("Loop cycle records dropped", kLoopDiagnosticTarget), 1u);

  // Room again: the next cycle is kept, and nothing new was dropped.
  ASSERT_TRUE(looped.next());
  drained = channel.drain.drain(true);
  EXPECT_EQ(drained.records, 1u);
  EXPECT_EQ(drained.newly_dropped, 0u);
  EXPECT_EQ(channel.drain.dropped(), 3u);
  EXPECT_EQ(capture.count("Loop cycle 5 complete: emitted 1 samples (1 frames), even=false, expected=1"), 1u);
}

// The telemetry switch and the debug-logging flag are process-wide, so each
// case runs in a fresh child process.
TEST(LoopDiagnostic, FollowsTheProcessSwitches) {
  // In the child, the three-argument call takes log_cycles from the telemetry variable. With debug
  // logging unset, drain() returns records but logs nothing.
  if (auto c = ombrel_testing::child_case()) {
    auto channel = make_loop_cycle_channel();
    LoopDiagnosticSource looped = looped_source_with_diagnostics(
        make_loop(ramp(2), 1, 48000, std::make_shared<EnvelopeControl>()), 2, channel.recorder);
    EXPECT_EQ(looped.log_cycles(), *c == "telemetry_on");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(looped.next());
    EXPECT_EQ(looped.cycles(), 2u);
    // Logging was never set up here, so debug logging is off at the drain.
    slog::CaptureGuard capture;
    EXPECT_EQ(channel.drain.drain().records, *c == "telemetry_on" ? 2u : 0u);
    EXPECT_TRUE(capture.events(kLoopDiagnosticTarget).empty());
    return;
  }
  // The parent only starts each child with its environment and checks for exit code 0, printing
  // the output on failure.
  const std::pair<const char*, const char*> cases[] = {{"telemetry_on", "on"}, {"telemetry_off", "off"}};
  for (const auto& [name, value] : cases) {
    ombrel_testing::ChildEnv env;
    env.set = {{"OMBREL_HOTPATH_TELEMETRY", value}};
    env.unset = {"OMBREL_DEBUG_LOGGING"};
    const auto r = ombrel_testing::run_in_child(name, env);
    EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.output();
  }
}

}  // namespace
}  // namespace ombrel::audio
