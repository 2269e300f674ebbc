#include "audio/envelope_control.h"

#include <type_traits>

namespace ombrel::audio {

static_assert(std::is_trivially_copyable_v<EnvelopeState>, "the envelope is published word by word");

EnvelopeSnapshot EnvelopeControl::snapshot() const {
  // The version is read first: a state newer than it only makes the reader
  // copy once more at its first sample.
  EnvelopeSnapshot snap;
  snap.version = version();
  snap.state = state_.load();
  return snap;
}

void write_playback_envelope(EnvelopeControl& control, const std::optional<EditSelection>& selection,
                             float duration_seconds) {
  control.update([&](EnvelopeState& state) {
    if (!selection) {
      state.fade_in.reset();
      state.fade_out.reset();
      state.gain = 1.0f;
      state.active = false;
      return;
    }
    state.fade_in = selection->fade_in;
    state.fade_out = selection->fade_out;
    state.start_seconds = static_cast<float>(selection->start) * duration_seconds;
    state.end_seconds = static_cast<float>(selection->end) * duration_seconds;
    state.gain = selection->gain;
    state.active = true;
  });
}

}  // namespace ombrel::audio
