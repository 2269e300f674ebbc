// The top of a looped playback's chain: counts the samples of each cycle and,
// when loop telemetry was on as the source was built, hands a record of every
// completed cycle to a bounded ring. The audio thread never formats or writes
// a log line; the UI side drains the ring and logs the records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/source/looping_source.h"
#include "audio/source/playback_source.h"
#include "support/spsc_ring.h"

namespace ombrel::audio {

inline constexpr const char* kLoopDiagnosticTarget = "ombrel::audio::loop_diagnostic";
// Records kept between two drains; a short loop can complete thousands of
// cycles a second, so a single slot would lose most of them.
inline constexpr std::size_t kLoopCycleRingCapacity = 1024;

struct LoopCycleRecord {
  std::uint64_t cycle = 0;  // number of the completed cycle, from 0
  std::uint64_t emitted = 0;
  std::uint64_t frames = 0;
  std::uint64_t expected = 0;
  bool even = false;

  friend bool operator==(const LoopCycleRecord&, const LoopCycleRecord&) = default;
};

// The audio-thread end: loop sources push their records here. Shared by the
// loop sources of one output; used only on its audio thread.
class LoopCycleRecorder {
 public:
  LoopCycleRecorder(support::SpscRing<LoopCycleRecord>::Producer ring,
                    std::shared_ptr<std::atomic<std::uint64_t>> dropped)
      : ring_(std::move(ring)), dropped_(std::move(dropped)) {}

  // Never waits: a full ring counts the record as dropped.
  void record(const LoopCycleRecord& record);

 private:
  support::SpscRing<LoopCycleRecord>::Producer ring_;
  std::shared_ptr<std::atomic<std::uint64_t>> dropped_;
};

struct LoopCycleDrainResult {
  std::size_t records = 0;        // records taken from the ring
  std::uint64_t newly_dropped = 0;  // records lost to a full ring since the last drain
};

// The UI-side end.
class LoopCycleDrain {
 public:
  LoopCycleDrain(support::SpscRing<LoopCycleRecord>::Consumer ring,
                 std::shared_ptr<std::atomic<std::uint64_t>> dropped)
      : ring_(std::move(ring)), dropped_(std::move(dropped)) {}

  // Takes every record in the ring. Each becomes one debug event when
  // `debug_logging_enabled` (and the log filter admits the target); otherwise
  // the records are discarded.
  LoopCycleDrainResult drain(bool debug_logging_enabled);
  // The same with the process's debug-logging flag as it stands now.
  LoopCycleDrainResult drain();

  std::uint64_t dropped() const { return dropped_->load(std::memory_order_relaxed); }

 private:
  support::SpscRing<LoopCycleRecord>::Consumer ring_;
  std::shared_ptr<std::atomic<std::uint64_t>> dropped_;
  std::uint64_t dropped_reported_ = 0;
};

struct LoopCycleChannel {
  std::shared_ptr<LoopCycleRecorder> recorder;
  LoopCycleDrain drain;
};

LoopCycleChannel make_loop_cycle_channel(std::size_t capacity = kLoopCycleRingCapacity);

// "Loop cycle {} complete: emitted {} samples ({} frames), even={}, expected={}".
std::string loop_cycle_message(const LoopCycleRecord& record);

class LoopDiagnosticSource final : public PlaybackSource {
 public:
  LoopDiagnosticSource(LoopDiagnosticSource&& other) noexcept;

  std::optional<float> next() override;
  std::size_t next_block(std::span<float> out) override;
  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return inner_.sample_rate(); }

  // Completed cycles so far.
  std::uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }
  bool log_cycles() const { return log_cycles_; }

 private:
  friend LoopDiagnosticSource looped_source_with_diagnostics(RepeatingBufferSource, std::uint64_t,
                                                             std::shared_ptr<LoopCycleRecorder>, bool);
  friend LoopDiagnosticSource looped_source_with_diagnostics(RepeatingBufferSource, std::uint64_t,
                                                             std::shared_ptr<LoopCycleRecorder>);
  friend std::optional<float> loop_diagnostic_next(LoopDiagnosticSource& source);
  friend std::size_t loop_diagnostic_next_block(LoopDiagnosticSource& source, std::span<float> out);

  LoopDiagnosticSource(RepeatingBufferSource inner, std::uint64_t expected,
                       std::shared_ptr<LoopCycleRecorder> recorder, bool log_cycles);

  RepeatingBufferSource inner_;
  std::atomic<std::uint64_t> cycles_{0};
  std::uint64_t emitted_ = 0;
  std::uint64_t expected_;
  std::uint16_t channels_;
  bool log_cycles_;
  std::shared_ptr<LoopCycleRecorder> recorder_;
};

// Counts cycles of `expected` samples from the first sample this source
// yields (samples the inner source was advanced by before are not counted).
// `log_cycles` is the hot-path telemetry switch as it stands now; records go
// to `recorder` only when it is on.
LoopDiagnosticSource looped_source_with_diagnostics(RepeatingBufferSource inner, std::uint64_t expected,
                                                    std::shared_ptr<LoopCycleRecorder> recorder, bool log_cycles);
// The same with `log_cycles` read from the hot-path telemetry switch.
LoopDiagnosticSource looped_source_with_diagnostics(RepeatingBufferSource inner, std::uint64_t expected,
                                                    std::shared_ptr<LoopCycleRecorder> recorder);

std::optional<float> loop_diagnostic_next(LoopDiagnosticSource& source);
std::size_t loop_diagnostic_next_block(LoopDiagnosticSource& source, std::span<float> out);

}  // namespace ombrel::audio
