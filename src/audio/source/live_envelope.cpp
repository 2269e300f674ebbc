#include "audio/source/live_envelope.h"

#include <algorithm>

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

float live_envelope_gain(LiveEnvelope& env) {
  if (env.control) {
    const std::uint64_t version = env.control->version();
    // A read that overlapped a write keeps the previous copy and leaves the
    // seen version alone, so the next sample tries again.
    if (version != env.seen_version && env.control->try_read(env.values)) env.seen_version = version;
  }
  const std::uint64_t done = env.samples_done;
  env.samples_done = support::saturating_add<std::uint64_t>(done, 1);
  if (!env.values.active) return 1.0f;

  const std::uint64_t channels = std::max<std::uint64_t>(env.channels, 1);
  std::uint64_t frame = support::saturating_add(done / channels, env.frame_offset);
  if (env.wrap_frames) frame %= std::max<std::uint64_t>(*env.wrap_frames, 1);
  const float seconds = env.sample_rate == 0 ? 0.0f : static_cast<float>(frame) / static_cast<float>(env.sample_rate);
  const float t = seconds + env.time_offset;
  const EnvelopeState& v = env.values;
  return fade_gain(t, v.start_seconds, v.end_seconds, v.gain, v.fade_in, v.fade_out, kPlaybackAntiClickSeconds);
}

}  // namespace ombrel::audio
