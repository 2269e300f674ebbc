#include "audio/source/live_envelope.h"

#include <algorithm>
#include <limits>

#include "audio/fade_gain.h"
#include "support/numeric_rules.h"

namespace ombrel::audio {

LiveEnvelope make_live_envelope(std::shared_ptr<const EnvelopeControl> control, std::uint32_t sample_rate,
                                std::uint16_t channels, float time_offset, std::uint64_t frame_offset,
                                std::optional<std::uint64_t> wrap_frames) {
  LiveEnvelope env;
  if (control) {
    const EnvelopeSnapshot snap = control->snapshot();
    env.seen_version = snap.version;
    env.values = snap.state;
  }
  env.control = std::move(control);
  env.frame_offset = frame_offset;
  env.time_offset = time_offset;
  env.sample_rate = sample_rate;
  env.channels = channels;
  env.wrap_frames = wrap_frames;
  return env;
}

namespace {

void pick_up_newer_values(LiveEnvelope& env) {
  if (!env.control) return;
  const std::uint64_t version = env.control->version();
  // A read that overlapped a write keeps the previous copy and leaves the
  // seen version alone, so the next sample (or block) tries again.
  if (version != env.seen_version && env.control->try_read(env.values)) env.seen_version = version;
}

// Seconds of the file at an envelope frame (after offset and wrap).
float time_of_frame(const LiveEnvelope& env, std::uint64_t frame) {
  const float seconds = env.sample_rate == 0 ? 0.0f : static_cast<float>(frame) / static_cast<float>(env.sample_rate);
  return seconds + env.time_offset;
}

float gain_at(const EnvelopeState& v, float t) {
  return fade_gain(t, v.start_seconds, v.end_seconds, v.gain, v.fade_in, v.fade_out, kPlaybackAntiClickSeconds);
}

FadeRegion region_at(const EnvelopeState& v, float t) {
  return fade_region(t, v.start_seconds, v.end_seconds, v.fade_in, v.fade_out, kPlaybackAntiClickSeconds);
}

// The gain of one sample with the values as they stand; counts it.
float counted_gain(LiveEnvelope& env) {
  const std::uint64_t done = env.samples_done;
  env.samples_done = support::saturating_add<std::uint64_t>(done, 1);
  if (!env.values.active) return 1.0f;
  const std::uint64_t channels = std::max<std::uint64_t>(env.channels, 1);
  std::uint64_t frame = support::saturating_add(done / channels, env.frame_offset);
  if (env.wrap_frames) frame %= std::max<std::uint64_t>(*env.wrap_frames, 1);
  return gain_at(env.values, time_of_frame(env, frame));
}

// One block's frames: frame j of the block (0 = the frame of its first
// sample, which may already have had samples before the block) covers the
// block's samples [begin(j), begin(j + 1)).
struct BlockFrames {
  const LiveEnvelope& env;
  std::span<float> samples;
  std::uint64_t channels;
  std::uint64_t skipped;  // samples of frame 0 yielded before the block

  std::size_t begin(std::uint64_t j) const {
    if (j == 0) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(j * channels - skipped, samples.size()));
  }
  void scale(std::uint64_t j0, std::uint64_t j1, float gain) const {
    const std::size_t end = begin(j1);
    for (std::size_t i = begin(j0); i < end; ++i) samples[i] *= gain;
  }
  // Block frames [j0, j1), at envelope frames from `frame0` on, one gain each.
  void per_frame(std::uint64_t j0, std::uint64_t j1, std::uint64_t frame0) const {
    for (std::uint64_t j = j0; j < j1; ++j) scale(j, j + 1, gain_at(env.values, time_of_frame(env, frame0 + (j - j0))));
  }
};

// Below this many frames a stretch is evaluated frame by frame rather than
// split further.
constexpr std::uint64_t kSplitFrames = 16;

// Block frames [j0, j1) at envelope frames frame0 .. frame0 + (j1 - j0) - 1
// (no wrap inside). Times grow with the frame and every comparison of the
// envelope is monotone in the time, so when both ends of a stretch fall in
// the same constant region, every frame between does too and shares the
// gain of the first; otherwise the stretch is halved until its parts are
// constant, lie on one ramp, or are short.
void shade(const BlockFrames& block, std::uint64_t j0, std::uint64_t j1, std::uint64_t frame0) {
  const EnvelopeState& v = block.env.values;
  const std::uint64_t count = j1 - j0;
  const float t0 = time_of_frame(block.env, frame0);
  const FadeRegion first = region_at(v, t0);
  const FadeRegion last = region_at(v, time_of_frame(block.env, frame0 + count - 1));
  if (first == last) {
    if (first.constant) {
      block.scale(j0, j1, gain_at(v, t0));
    } else {
      block.per_frame(j0, j1, frame0);
    }
    return;
  }
  if (count <= kSplitFrames) {
    block.per_frame(j0, j1, frame0);
    return;
  }
  const std::uint64_t half = count / 2;
  shade(block, j0, j0 + half, frame0);
  shade(block, j0 + half, j1, frame0 + half);
}

}  // namespace

float live_envelope_gain(LiveEnvelope& env) {
  pick_up_newer_values(env);
  return counted_gain(env);
}

void apply_live_envelope(LiveEnvelope& env, std::span<float> samples) {
  if (samples.empty()) return;
  pick_up_newer_values(env);
  const std::uint64_t n = samples.size();
  const std::uint64_t done = env.samples_done;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (!env.values.active) {
    env.samples_done = support::saturating_add(done, n);
    return;
  }
  const std::uint64_t channels = std::max<std::uint64_t>(env.channels, 1);
  const std::uint64_t first_frame = done / channels;
  // Where a counter would reach its limit, the per-sample rules (which stop
  // there) decide; a stream would have to play for millennia to get here.
  if (done > kMax - n || env.frame_offset > kMax - (done + n - 1) / channels) {
    for (float& sample : samples) sample *= counted_gain(env);
    return;
  }
  const std::uint64_t frames = (done + n - 1) / channels - first_frame + 1;
  const std::optional<std::uint64_t> wrap =
      env.wrap_frames ? std::optional<std::uint64_t>(std::max<std::uint64_t>(*env.wrap_frames, 1)) : std::nullopt;
  std::uint64_t frame = first_frame + env.frame_offset;
  if (wrap) frame %= *wrap;

  const BlockFrames block{env, samples, channels, done % channels};
  std::uint64_t j = 0;
  while (j < frames) {
    // Up to the wrap, where the envelope time jumps back.
    const std::uint64_t run = wrap ? std::min(frames - j, *wrap - frame) : frames - j;
    shade(block, j, j + run, frame);
    j += run;
    frame = wrap ? (frame + run) % *wrap : frame + run;
  }
  env.samples_done = done + n;
}

}  // namespace ombrel::audio
