// What a producing source carries to follow the player's EnvelopeControl
// while it plays: its own copy of the envelope, the version it was copied at,
// and the position bookkeeping that turns samples into seconds of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "audio/envelope_control.h"

namespace ombrel::audio {

struct LiveEnvelope {
  std::shared_ptr<const EnvelopeControl> control;
  std::uint64_t seen_version = 0;
  EnvelopeState values;
  std::uint64_t frame_offset = 0;   // added to the frames played before the time is computed
  std::uint64_t samples_done = 0;   // samples yielded through this envelope
  float time_offset = 0.0f;         // seconds added to the computed time
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::optional<std::uint64_t> wrap_frames;  // looped playback: frame position modulo this
};

// An envelope following `control`, with its current values and version.
LiveEnvelope make_live_envelope(std::shared_ptr<const EnvelopeControl> control, std::uint32_t sample_rate,
                                std::uint16_t channels, float time_offset, std::uint64_t frame_offset = 0,
                                std::optional<std::uint64_t> wrap_frames = std::nullopt);

// The gain for the sample the producing source has just obtained; counts the
// sample. Picks up a newer envelope first when the control's version moved.
float live_envelope_gain(LiveEnvelope& envelope);

// Multiplies `samples`, the next samples the producing source has obtained,
// by their gains and counts them: the same products as one
// live_envelope_gain per sample, except that a newer envelope is picked up
// once, before the first of them. Stretches of frames that lie inside one
// constant stretch of the envelope get one gain evaluation for all of them;
// the others are evaluated once per frame.
void apply_live_envelope(LiveEnvelope& envelope, std::span<float> samples);

}  // namespace ombrel::audio
