/*
 * Counts the samples a repeating buffer yields and, at each completed cycle of `expected` samples,
 * builds a record that the audio thread pushes into a single-producer ring without waiting; the UI
 * side later drains that ring and turns the records into debug events. make_loop_cycle_channel
 * builds both ends around one ring and one shared drop counter: the recorder adds to the counter
 * when a push fails, and the drain reports only the part of it added since its previous drain.
 * next_block reads the samples before a cycle boundary in one block call and sends the boundary
 * sample through next, so both paths record the same cycles.
 */
#include "audio/loop_diagnostic.h"

#include <fmt/format.h>

#include <algorithm>

#include "logging/contract.h"
#include "logging/setup.h"
#include "support/slog.h"

namespace ombrel::audio {

// Any outcome other than pushed, whether a full ring or one whose other end is gone, counts the
// record as dropped, and the record itself is lost.
void LoopCycleRecorder::record(const LoopCycleRecord& record) {
  if (ring_.try_push(record) != support::PushResult::pushed) dropped_->fetch_add(1, std::memory_order_relaxed);
}

std::string loop_cycle_message(const LoopCycleRecord& r) {
  return fmt::format("Loop cycle {} complete: emitted {} samples ({} frames), even={}, expected={}", r.cycle, r.emitted,
                     r.frames, r.even, r.expected);
}

// The ring is emptied whether or not logging is on, so records never pile up between drains; they
// are only formatted when the event would actually be written.
LoopCycleDrainResult LoopCycleDrain::drain(bool debug_logging_enabled) {
  LoopCycleDrainResult result;
  // Checked once per drain rather than once per record.
  const bool log = debug_logging_enabled && slog::enabled(slog::Level::Debug, kLoopDiagnosticTarget);
  while (auto record = ring_.try_pop()) {
    ++result.records;
    if (log) slog::emit(slog::Level::Debug, kLoopDiagnosticTarget, loop_cycle_message(*record));
  }
  const std::uint64_t dropped = dropped_->load(std::memory_order_relaxed);
  // The counter only grows, so the difference from the total reported last time is the new loss: a
  // total of 7 after 4 were reported gives newly_dropped 3, and the next drain counts from 7.
  result.newly_dropped = dropped - dropped_reported_;
  dropped_reported_ = dropped;
  if (log && result.newly_dropped > 0) {
    slog::emit(slog::Level::Debug, kLoopDiagnosticTarget, "Loop cycle records dropped",
               {{"dropped", result.newly_dropped}, {"dropped_total", dropped}});
  }
  return result;
}

LoopCycleDrainResult LoopCycleDrain::drain() { return drain(logging::is_debug_logging_enabled()); }

// Both ends hold the same counter; the recorder sits in a shared_ptr so that several loop sources
// of one output can push to it.
LoopCycleChannel make_loop_cycle_channel(std::size_t capacity) {
  auto [producer, consumer] = support::SpscRing<LoopCycleRecord>::create(capacity);
  auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);
  return LoopCycleChannel{std::make_shared<LoopCycleRecorder>(std::move(producer), dropped),
                          LoopCycleDrain(std::move(consumer), dropped)};
}

// channels_ is read from inner_ after the move, which works because inner_ is declared before
// channels_ and is therefore initialised first.
LoopDiagnosticSource::LoopDiagnosticSource(RepeatingBufferSource inner, std::uint64_t expected,
                                           std::shared_ptr<LoopCycleRecorder> recorder, bool log_cycles)
    : inner_(std::move(inner)),
      expected_(expected),
      channels_(inner_.channels()),
      log_cycles_(log_cycles),
      recorder_(std::move(recorder)) {}

// An atomic cannot be moved, so the cycle count is loaded and its value copied.
LoopDiagnosticSource::LoopDiagnosticSource(LoopDiagnosticSource&& other) noexcept
    : inner_(std::move(other.inner_)),
      cycles_(other.cycles_.load(std::memory_order_relaxed)),
      emitted_(other.emitted_),
      expected_(other.expected_),
      channels_(other.channels_),
      log_cycles_(other.log_cycles_),
      recorder_(std::move(other.recorder_)) {}

LoopDiagnosticSource looped_source_with_diagnostics(RepeatingBufferSource inner, std::uint64_t expected,
                                                    std::shared_ptr<LoopCycleRecorder> recorder, bool log_cycles) {
  return LoopDiagnosticSource(std::move(inner), expected, std::move(recorder), log_cycles);
}

LoopDiagnosticSource looped_source_with_diagnostics(RepeatingBufferSource inner, std::uint64_t expected,
                                                    std::shared_ptr<LoopCycleRecorder> recorder) {
  // The switch is read once, here; turning telemetry on or off later does not change a source that
  // already exists.
  return LoopDiagnosticSource(std::move(inner), expected, std::move(recorder), logging::hotpath_telemetry_enabled());
}

std::optional<float> LoopDiagnosticSource::next() { return loop_diagnostic_next(*this); }
std::size_t LoopDiagnosticSource::next_block(std::span<float> out) { return loop_diagnostic_next_block(*this, out); }

// When emitted_ reaches expected_, the sample just read completes a cycle: with expected 6 and 2
// channels the record says 6 samples, 3 frames, even=false. With expected 0, every sample
// completes a cycle.
std::optional<float> loop_diagnostic_next(LoopDiagnosticSource& s) {
  const std::optional<float> sample = repeating_buffer_next(s.inner_);
  if (!sample) return std::nullopt;
  ++s.emitted_;
  if (s.emitted_ < s.expected_) return sample;

  LoopCycleRecord record;
  // fetch_add returns the value before the increment, so the first record carries cycle 0.
  record.cycle = s.cycles_.fetch_add(1, std::memory_order_relaxed);
  record.emitted = s.emitted_;
  record.frames = s.emitted_ / s.channels_;
  record.even = record.frames % 2 == 0;
  record.expected = s.expected_;
  // The cycle is counted even when no record is sent, so cycles() includes the unlogged ones.
  if (s.log_cycles_ && s.recorder_) s.recorder_->record(record);
  s.emitted_ = 0;
  return sample;
}

std::size_t loop_diagnostic_next_block(LoopDiagnosticSource& s, std::span<float> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // The samples before the one that completes a cycle are only counted and
    // go in one piece; the completing one takes the step that records it.
    const std::uint64_t uncounted = s.expected_ > s.emitted_ + 1 ? s.expected_ - s.emitted_ - 1 : 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, uncounted));
    if (want > 0) {
      const std::size_t got = repeating_buffer_next_block(s.inner_, out.subspan(done, want));
      s.emitted_ += got;
      done += got;
      // The inner source ran short, so the block ends early with what it did give.
      if (got < want) return done;
      continue;
    }
    const std::optional<float> sample = loop_diagnostic_next(s);
    // The inner source has ended.
    if (!sample) return done;
    out[done++] = *sample;
  }
  return done;
}

}  // namespace ombrel::audio
