/*
 * Checks the helpers of the generic native runtime that need no window: validation of window
 * options and the text of its errors, the initial size and default settings, and the window
 * attributes built from settings along with the log event recording the drag-and-drop choice. The
 * pacing cases trace how a target rate, a frame request and text focus give an effective rate, and
 * how two frame requests merge. They also cover how a rate becomes an interval and a deadline,
 * which present mode a rate picks, and how scale factors and sizes are sanitised. Every helper is
 * called with plain values and checked against exact numbers or strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui_runtime/native_plume/generic_runtime/options.h"
#include "gui_runtime/native_plume/generic_runtime/pacing.h"
#include "gui_runtime/native_plume/generic_runtime/window.h"
#include "support/slog.h"

namespace {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
using namespace std::chrono_literals;

// NaN and infinity are the non-finite inputs that the validation and size helpers must reject or
// clamp.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct OptionCase {
  const char* name;
  gr::WindowSettings settings;
  const char* error;  // nullptr: passes
};

// Settings with only inner_size set, so a failing row names only that field.
gr::WindowSettings with_inner(float w, float h) {
  gr::WindowSettings s;
  s.inner_size = gr::LogicalPair{w, h};
  return s;
}
gr::WindowSettings with_min(float w, float h) {
  gr::WindowSettings s;
  s.min_inner_size = gr::LogicalPair{w, h};
  return s;
}
// Settings with an empty popup section, where only the position and the drag height are chosen.
gr::WindowSettings with_popup(std::optional<gr::LogicalPair> position, std::optional<float> drag) {
  gr::WindowSettings s;
  s.popup = gr::PopupSettings{};
  s.popup->popup_position = position;
  s.popup->drag_region_height = drag;
  return s;
}

TEST(WindowOptions, ValidationTable) {
  // Rules seen in the table: sizes must be finite and above zero, so 0.5 and the smallest
  // subnormal pass while NaN, infinity, zero and negatives fail. Popup positions only need to be
  // finite. A drag height must be finite and not below zero, and -0.0 passes because it compares
  // equal to zero.
  const OptionCase cases[] = {
      {"absent sizes", gr::WindowSettings{}, nullptr},
      {"half a pixel", with_inner(0.5f, 300.0f), nullptr},
      {"subnormal", with_inner(std::numeric_limits<float>::denorm_min(), 1.0f), nullptr},
      {"nan width", with_inner(kNaN, 300.0f),
       "invalid native window options: invalid native inner_size [nan, 300]; logical sizes must be finite and positive"},
      {"infinite height", with_inner(300.0f, kInf),
       "invalid native window options: invalid native inner_size [300, inf]; logical sizes must be finite and positive"},
      {"zero width", with_inner(0.0f, 300.0f),
       "invalid native window options: invalid native inner_size [0, 300]; logical sizes must be finite and positive"},
      {"negative minimum", with_min(-1.0f, 0.5f),
       "invalid native window options: invalid native min_inner_size [-1, 0.5]; logical sizes must be finite and "
       "positive"},
      {"popup nan position", with_popup(gr::LogicalPair{kNaN, 2.0f}, std::nullopt),
       "invalid native window options: invalid native popup_position [nan, 2]; popup positions must be finite"},
      {"negative zero drag height", with_popup(std::nullopt, -0.0f), nullptr},
      {"negative drag height", with_popup(std::nullopt, -1.0f),
       "invalid native window options: invalid native popup drag region height [-1]; height must be finite and "
       "non-negative"},
      {"infinite drag height", with_popup(gr::LogicalPair{1.0f, 2.0f}, kInf),
       "invalid native window options: invalid native popup drag region height [inf]; height must be finite and "
       "non-negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = gr::validate_window_options(c.settings);
    if (!c.error) {
      EXPECT_TRUE(result.has_value());
      continue;
    }
    ASSERT_FALSE(result.has_value());
    // Wraps the validation message in an error of kind InvalidWindowOptions, whose display adds
    // the prefix that every expected string starts with.
    const gr::NativeRuntimeError error{gr::NativeRuntimeError::Kind::InvalidWindowOptions, result.error(), {}};
    EXPECT_EQ(error.display(), c.error);
  }
}

TEST(WindowOptions, InitialSizeAndRunnerTexts) {
  // Absent sizes default to 1280 x 720. A width of 0.5 comes back as 1, while the height is kept.
  EXPECT_EQ(gr::initial_logical_size(gr::WindowSettings{}), (gr::LogicalPair{1280.0f, 720.0f}));
  EXPECT_EQ(gr::initial_logical_size(with_inner(0.5f, 300.0f)), (gr::LogicalPair{1.0f, 300.0f}));
  EXPECT_EQ((gr::NativeRuntimeError{gr::NativeRuntimeError::Kind::CreateEventLoop, {}, "x"}.display()),
            "failed to create native event loop: x");
  EXPECT_EQ((gr::NativeRuntimeError{gr::NativeRuntimeError::Kind::EventLoop, {}, "y"}.display()),
            "native event loop failed: y");
  const auto defaults = gr::default_window_settings();
  EXPECT_EQ(defaults.title, "Corvane");
  EXPECT_TRUE(defaults.decorations);
  EXPECT_TRUE(defaults.file_drop);
  EXPECT_FALSE(defaults.maximized);
}

TEST(WindowAttributes, DragAndDropIconAndPopupFlags) {
  struct Case {
    const char* name;
    bool file_drop;
    bool popup;
    bool enabled;
  };
  // Drag-and-drop is on only for a main window that asked for file drop. A popup turns it off even
  // when file drop is asked.
  for (const Case c : {Case{"main with drop", true, false, true}, Case{"main without drop", false, false, false},
                       Case{"popup", true, true, false}}) {
    SCOPED_TRACE(c.name);
    gr::WindowSettings s;
    s.file_drop = c.file_drop;
    if (c.popup) s.popup = gr::PopupSettings{};
    slog::CaptureGuard capture;
    const auto a = gr::build_window_attributes(s);
    EXPECT_EQ(a.drag_and_drop, c.enabled);
    // Windows are built hidden in every case.
    EXPECT_FALSE(a.visible);
    // Exactly one event on the window target logs the decision, together with the result, the
    // request and whether the window is a popup.
    const auto events = capture.events(gr::kWindowTarget);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "corvane generic native plume: configuring native file drag-and-drop");
    EXPECT_EQ(events[0].field_text("drag_and_drop_enabled"), c.enabled ? "true" : "false");
    EXPECT_EQ(events[0].field_text("requested"), c.file_drop ? "true" : "false");
    EXPECT_EQ(events[0].field_text("popup"), c.popup ? "true" : "false");
  }
  // A 2 x 2 icon needs 2 × 2 × 4 = 16 bytes. With 15 bytes, the icon is dropped rather than built.
  gr::WindowSettings s;
  s.icon = gr::WindowIcon{std::vector<std::uint8_t>(2 * 2 * 4 - 1), 2, 2};  // one byte short
  s.position = gr::LogicalPair{5.0f, 6.0f};
  s.popup = gr::PopupSettings{};
  s.popup->popup_position = gr::LogicalPair{1.0f, 2.0f};
  s.popup->skip_taskbar = true;
  const auto a = gr::build_window_attributes(s);
  EXPECT_FALSE(a.icon.has_value());
  EXPECT_EQ(a.position, (gr::LogicalPair{5.0f, 6.0f}));  // `position` overrides the popup's
  // Popup settings turn on skip_taskbar and turn decorations off.
  EXPECT_TRUE(a.skip_taskbar);
  EXPECT_FALSE(a.decorations);
}

// Builds a request from a limited flag, a rate and an optional tick flag, with the third field
// fixed to 1.
gr::FrameRequest active(std::uint32_t limited, std::uint32_t rate, std::uint8_t tick = 0) {
  return {limited, rate, 1, tick};
}

TEST(FramePacing, RatesAndMerges) {
  struct RateCase {
    const char* name;
    std::uint32_t target;
    gr::FrameRequest request;
    bool focus;
    std::uint32_t rate;
  };
  // Rate rules traced: the target is clamped to 1 through 240, so 0 gives 1 and 500 gives 240.
  // Text focus caps the rate at 30, but not above a lower target such as 24. A limited request
  // runs at its own rate under the target, raised to 1 when it is zero. An unlimited active
  // request overrides focus and runs at the target. With neither, the target is used.
  const RateCase rates[] = {
      {"target 0 counts as 1", 0, active(0, 0), false, 1},
      {"target 500 counts as 240", 500, active(0, 0), false, 240},
      {"text focus caps at 30", 120, {}, true, 30},
      {"text focus under a low target", 24, {}, true, 24},
      {"animation at 60 under 120", 120, active(1, 60), false, 60},
      {"limited rate clamped", 120, active(1, 0), false, 1},
      {"animation beats focus", 120, active(0, 0), true, 120},
      {"idle", 120, {}, false, 120},
  };
  for (const auto& c : rates) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gr::effective_frame_rate(c.target, c.request, c.focus), c.rate);
  }
  struct MergeCase {
    const char* name;
    gr::FrameRequest a, b, merged;
  };
  // Merge rules: two limited requests take the higher rate, and unlimited beats limited. An
  // inactive request yields to the active one but passes on its tick flag. Two inactive requests
  // keep the tick.
  const MergeCase merges[] = {
      {"two limited take the larger", active(1, 30), active(1, 50), active(1, 50)},
      {"limited and unlimited", active(1, 30), active(0, 0), active(0, 0)},
      {"only one active", {1, 10, 0, 1}, active(1, 50), active(1, 50, 1)},
      {"neither active keeps the tick", {0, 0, 0, 1}, {}, {0, 0, 0, 1}},
  };
  for (const auto& c : merges) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gr::merge_frame_requests(c.a, c.b), c.merged);
  }
  // The higher rate wins even when it comes first, and its tick flag is kept.
  EXPECT_EQ(gr::merge_frame_requests(active(1, 120, 1), active(1, 60)), active(1, 120, 1));
  // An active unlimited request wants frames but asks for no tick.
  const auto step = gr::frame_step_request({0, 0, 1, 0});
  EXPECT_TRUE(step.frames_wanted);
  EXPECT_FALSE(step.tick_requested);
}

TEST(FramePacing, IntervalsAndDeadlines) {
  // Rate 0 is treated as 1 fps, which is one second. Other intervals round to the nearest
  // nanosecond: 1e9 / 120 = 8333333.3 gives 8333333 ns, and 1000 is first clamped to 240, so
  // 4166666.7 gives 4166667 ns.
  EXPECT_EQ(gr::frame_interval(0), 1s);
  EXPECT_EQ(gr::frame_interval(120), 8333333ns);
  EXPECT_EQ(gr::frame_interval(30), 33333333ns);
  EXPECT_EQ(gr::frame_interval(1000), 4166667ns);

  const gr::Instant t0(std::chrono::seconds(50));
  using K = gr::FrameDeadline::Kind;
  // When nothing is animating there is no deadline.
  EXPECT_EQ(gr::next_frame_deadline(t0, t0, 120, false).kind, K::None);
  // At 120 fps, 2 ms after the last tick, the loop waits until one interval after that tick.
  const auto wait = gr::next_frame_deadline(t0 + 2ms, t0, 120, true);
  EXPECT_EQ(wait.kind, K::WaitUntil);
  EXPECT_EQ(wait.at, t0 + 8333333ns);
  // At exactly one interval the tick is due now, and the next deadline is two intervals after the
  // last tick.
  const auto due = gr::next_frame_deadline(t0 + 8333333ns, t0, 120, true);
  EXPECT_EQ(due.kind, K::DueNow);
  EXPECT_EQ(due.at, t0 + 2 * 8333333ns);
  // A last tick so late that the sum overflows counts as due now.
  const gr::Instant far = gr::Instant::max();
  // At rate 1 the interval is one second, and Instant::max() plus that overflows.
  EXPECT_EQ(gr::next_frame_deadline(t0, far, 1, true).kind, K::DueNow);

  // Nanoseconds round up to whole microseconds, so 1000 ns is 1 and 1001 ns is 2.
  EXPECT_EQ(gr::monotonic_micros_ceil(gr::Instant(1000ns)), 1);
  EXPECT_EQ(gr::monotonic_micros_ceil(gr::Instant(1001ns)), 2);
}

TEST(FramePacing, PresentModeChoice) {
  using M = gr::PresentMode;
  const std::vector<M> all{M::Fifo, M::Immediate, M::Mailbox};
  const std::vector<M> immediate{M::Fifo, M::Immediate};
  const std::vector<M> vsync_only{M::Fifo};
  struct Case {
    std::uint32_t rate;
    const std::vector<M>* supported;
    M mode;
  };
  // Rates of 120 and above prefer Mailbox, then Immediate, when the surface supports them. Lower
  // rates and a Fifo-only list give AutoVsync.
  for (const Case c : {Case{120, &all, M::Mailbox}, Case{119, &all, M::AutoVsync}, Case{0, &all, M::AutoVsync},
                       Case{1000, &all, M::Mailbox}, Case{240, &immediate, M::Immediate},
                       Case{120, &vsync_only, M::AutoVsync}}) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(gr::choose_present_mode(c.rate, *c.supported), c.mode);
  }
}

TEST(FramePacing, ScalesAndSizes) {
  // Zero, negative, NaN and infinite OS factors all become 1.
  for (const double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(gr::sanitize_scale_factor(bad), 1.0f) << bad;
  }
  EXPECT_EQ(gr::sanitize_scale_factor(1.5), 1.5f);
  // A 0 x 0 physical size counts as 1 x 1 pixel, which is 0.5 logical at scale 2.
  EXPECT_EQ(gr::logical_size(0, 0, 2.0f), (gr::LogicalSizeF{0.5f, 0.5f}));
  // From logical to physical: 0 at scale 1.5 still asks for 2 pixels, NaN becomes 1, infinity
  // saturates at the largest 32-bit value and a negative size becomes 1.
  EXPECT_EQ(gr::physical_request_size(0.0f, 0.0f, 1.5f), (gr::PhysicalSize{2, 2}));
  EXPECT_EQ(gr::physical_request_size(kNaN, 100.0f, 1.0f), (gr::PhysicalSize{1, 100}));
  EXPECT_EQ(gr::physical_request_size(kInf, -5.0f, 1.0f), (gr::PhysicalSize{4294967295u, 1}));
}

}  // namespace
