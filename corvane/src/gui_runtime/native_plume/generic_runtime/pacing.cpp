/*
 * Pure, stateless rules of frame pacing: merging the two frame requests, clamping a rate and
 * turning it into a frame interval, finding the next deadline from the last tick, picking a
 * present mode, and sanitising scale factors and window sizes. clamp_rate bounds every rate used
 * by frame_interval, effective_frame_rate and choose_present_mode, and frame_interval supplies the
 * step that next_frame_deadline adds with add_or.
 */
#include "gui_runtime/native_plume/generic_runtime/pacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/saturating.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

FrameRequest merge_frame_requests(const FrameRequest& first, const FrameRequest& second) {
  // The tick flag survives the merge whenever either side sets it, even a side that is inactive.
  const std::uint8_t tick = (first.tick || second.tick) ? 1 : 0;
  // With exactly one side active, that side's limit and rate carry over unchanged and active is
  // normalised to 1.
  if (first.active && !second.active) return {first.rate_limited, first.rate, 1, tick};
  if (second.active && !first.active) return {second.rate_limited, second.rate, 1, tick};
  // With neither side active, limit and rate are zeroed, but tick still carries over.
  if (!first.active && !second.active) return {0, 0, 0, tick};
  // Both active: limited only when both are, then at the larger rate.
  if (first.rate_limited && second.rate_limited) return {1, std::max(first.rate, second.rate), 1, tick};
  // Both active with at least one unlimited gives an unlimited merge, e.g. {1, 60, 1, 0} with {0,
  // 0, 1, 0} gives {0, 0, 1, 0}.
  return {0, 0, 1, tick};
}

runtime::controller::FrameStepRequest frame_step_request(const FrameRequest& merged) {
  // Only the active and tick flags reach the frame step; the rate is dropped here.
  return {merged.active != 0, merged.tick != 0};
}

std::uint32_t clamp_rate(std::uint32_t rate) { return std::clamp<std::uint32_t>(rate, 1, 240); }

std::chrono::nanoseconds frame_interval(std::uint32_t rate) {
  // E.g. rate 0 clamps to 1 and gives 1 s; rate 60 gives 16666666.67 ns, which llround makes
  // 16666667 ns.
  const double seconds = 1.0 / static_cast<double>(clamp_rate(rate));
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

std::uint32_t effective_frame_rate(std::uint32_t target, const FrameRequest& request, bool focus_wants_ticks) {
  const std::uint32_t base = clamp_rate(target);
  // An active request decides the rate: a limited one can only lower the clamped target, e.g.
  // target 144 with limit 60 gives 60, while an unlimited one keeps the target.
  if (request.active) return request.rate_limited ? std::min(base, clamp_rate(request.rate)) : base;
  // Only when no frames are requested does text focus cap the rate, e.g. target 60 gives 30.
  if (focus_wants_ticks) return std::min(base, kTextFocusRate);
  return base;
}

Instant add_or(Instant instant, std::chrono::nanoseconds step, Instant fallback) {
  const auto since = instant.time_since_epoch();
  using Rep = Instant::duration::rep;
  const Rep a = since.count();
  // The step is converted to the clock's own tick unit first, so both counts are added in the same
  // unit.
  const Rep b = std::chrono::duration_cast<Instant::duration>(step).count();
  Rep sum = 0;
  // If the raw tick counts overflow, the fallback is returned instead of a wrapped instant.
  if (__builtin_add_overflow(a, b, &sum)) return fallback;
  return Instant(Instant::duration(sum));
}

FrameDeadline next_frame_deadline(Instant now, Instant last_tick, std::uint32_t rate, bool pacing_wanted) {
  // Without pacing the result is Kind::None with a default instant.
  if (!pacing_wanted) return {};
  const auto interval = frame_interval(rate);
  // If last_tick plus the interval overflows, next becomes now, so the frame counts as due.
  const Instant next = add_or(last_tick, interval, now);
  if (now < next) return {FrameDeadline::Kind::WaitUntil, next};
  // A due or late frame measures the next deadline from now, not from last_tick, so lateness does
  // not pile up into back-to-back ticks.
  return {FrameDeadline::Kind::DueNow, add_or(now, interval, now)};
}

std::int64_t monotonic_micros_ceil(Instant instant) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
  const std::int64_t whole = ns / 1000;
  // Rounds up only for a positive remainder: 1500 ns gives 2 µs and 2000 ns gives 2 µs. A negative
  // count truncates toward zero, which is already rounding up.
  return (ns % 1000 > 0) ? whole + 1 : whole;
}

PresentMode choose_present_mode(std::uint32_t target_rate, std::span<const PresentMode> supported) {
  // Below 120 frames per second after clamping, AutoVsync is chosen whatever the supported list
  // holds.
  if (clamp_rate(target_rate) < 120) return PresentMode::AutoVsync;
  const auto has = [&](PresentMode m) { return std::ranges::find(supported, m) != supported.end(); };
  // At 120 or more, Mailbox is preferred over Immediate, and AutoVsync is used when neither is
  // supported.
  if (has(PresentMode::Mailbox)) return PresentMode::Mailbox;
  if (has(PresentMode::Immediate)) return PresentMode::Immediate;
  return PresentMode::AutoVsync;
}

float sanitize_scale_factor(double factor) {
  const float f = static_cast<float>(factor);
  // The test runs after narrowing, so a double too large for float becomes infinity and also falls
  // back to 1.0.
  return (std::isfinite(f) && f > 0.0f) ? f : 1.0f;
}

LogicalSizeF logical_size(std::uint32_t width, std::uint32_t height, float scale) {
  // A zero dimension counts as 1 pixel; scale is used as given, and sanitize_scale_factor yields a
  // finite positive one.
  return {static_cast<float>(std::max<std::uint32_t>(width, 1)) / scale,
          static_cast<float>(std::max<std::uint32_t>(height, 1)) / scale};
}

namespace {

std::uint32_t physical_side(float side, float scale) {
  // NaN is handled explicitly because std::max(NaN, 1.0f) returns the NaN, since every comparison
  // with NaN is false.
  const float raised = std::isnan(side) ? 1.0f : std::max(side, 1.0f);
  // E.g. side 100.5 at scale 1.5 gives 150.75, and ceil gives 151.
  return support::saturating_cast<std::uint32_t>(std::ceil(raised * scale));
}

}  // namespace

PhysicalSize physical_request_size(float width, float height, float scale) {
  return {physical_side(width, scale), physical_side(height, scale)};
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
