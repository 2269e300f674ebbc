// Frame rates, frame deadlines, the merge of frame requests and the present
// mode: the pure rules of frame pacing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/controller/outcome.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// What an application asks of the pacing.
struct FrameRequest {
  std::uint32_t rate_limited = 0;  // non-zero when `rate` applies
  std::uint32_t rate = 0;          // frames per second
  std::uint8_t active = 0;         // frames are wanted now
  std::uint8_t tick = 0;           // each frame posts the frame-tick message
  friend bool operator==(const FrameRequest&, const FrameRequest&) = default;
};

// The built-in request (from the animating hook) merged with the frame-request
// hook's, in that order.
FrameRequest merge_frame_requests(const FrameRequest& first, const FrameRequest& second);

// What the frame step receives for a merged request.
runtime::controller::FrameStepRequest frame_step_request(const FrameRequest& merged);

// 0 becomes 1, above 240 becomes 240.
std::uint32_t clamp_rate(std::uint32_t rate);

// 1 / clamp_rate(rate) seconds, rounded to the nearest nanosecond.
std::chrono::nanoseconds frame_interval(std::uint32_t rate);

// A focused element that exposes text blinks its caret at no more than this.
inline constexpr std::uint32_t kTextFocusRate = 30;

std::uint32_t effective_frame_rate(std::uint32_t target, const FrameRequest& request, bool focus_wants_ticks);

struct FrameDeadline {
  enum class Kind : std::uint8_t { None, WaitUntil, DueNow };
  Kind kind = Kind::None;
  Instant at{};  // WaitUntil: when to wake; DueNow: the deadline after this tick
  friend bool operator==(const FrameDeadline&, const FrameDeadline&) = default;
};

FrameDeadline next_frame_deadline(Instant now, Instant last_tick, std::uint32_t rate, bool pacing_wanted);

// `instant + step`, or `fallback` when the sum cannot be represented.
Instant add_or(Instant instant, std::chrono::nanoseconds step, Instant fallback);

// Microseconds of the monotonic clock, rounded up, so that a timer set to
// this never fires before the instant.
std::int64_t monotonic_micros_ceil(Instant instant);

enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };

PresentMode choose_present_mode(std::uint32_t target_rate, std::span<const PresentMode> supported);

// A window scale factor reported by the OS: the value when finite and
// positive, else 1.0.
float sanitize_scale_factor(double factor);

using LogicalSizeF = runtime::controller::LogicalSize;

// (max(w, 1) / scale, max(h, 1) / scale).
LogicalSizeF logical_size(std::uint32_t width, std::uint32_t height, float scale);

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// The physical inner size asked of the OS for a logical resize request:
// ceil(max(side, 1) x scale) saturated into u32 (NaN sides count as 1).
PhysicalSize physical_request_size(float width, float height, float scale);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
