// The envelope that playing sources follow: the edit selection's fades and
// gain in seconds of the file, published by the UI thread and read on the
// audio device thread without a lock. Readers compare `version` with the
// version of their own copy and re-read only when it changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/edit_selection.h"
#include "support/seqlock.h"

namespace ombrel::audio {

struct EnvelopeState {
  std::optional<FadeSpec> fade_in;
  std::optional<FadeSpec> fade_out;
  float start_seconds = 0.0f;
  float end_seconds = 0.0f;
  float gain = 0.0f;
  bool active = false;  // false: sources play their samples unchanged

  friend bool operator==(const EnvelopeState&, const EnvelopeState&) = default;
};

// A state and the version it was published with.
struct EnvelopeSnapshot {
  std::uint64_t version = 0;
  EnvelopeState state;
};

class EnvelopeControl {
 public:
  EnvelopeControl() = default;
  EnvelopeControl(const EnvelopeControl&) = delete;
  EnvelopeControl& operator=(const EnvelopeControl&) = delete;

  // Raised by exactly one with every write, after the new state is in place.
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }

  // Audio-thread read: copies the state unless a write overlapped the copy,
  // in which case `out` is left as it was and the caller tries again later.
  bool try_read(EnvelopeState& out) const { return state_.try_load(out); }

  // The current version and state, for a source being built (may retry while
  // a write is under way, so not for the audio thread).
  EnvelopeSnapshot snapshot() const;

  // Applies `change` to the last written state and publishes the result.
  // Writers are serialised among themselves; readers never wait for them.
  template <class F>
  void update(F&& change) {
    std::lock_guard lock(write_mutex_);
    change(last_written_);
    state_.store(last_written_);
    version_.fetch_add(1, std::memory_order_acq_rel);
  }

 private:
  std::atomic<std::uint64_t> version_{0};
  support::SeqLock<EnvelopeState> state_;
  std::mutex write_mutex_;  // writers only; the audio thread never takes it
  EnvelopeState last_written_;
};

// Publishes the selection as the envelope for a file of `duration_seconds`,
// or switches the envelope off (gain 1, no fades) when there is none; the
// start and end seconds are kept then.
void write_playback_envelope(EnvelopeControl& control, const std::optional<EditSelection>& selection,
                             float duration_seconds);

}  // namespace ombrel::audio
