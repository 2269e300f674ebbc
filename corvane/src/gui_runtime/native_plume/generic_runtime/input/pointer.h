// Pointer and wheel input from GDK in the runtime's terms: buttons, logical
// positions, which crossings mean the pointer left, and wheel deltas.
#pragma once

#include <cstdint>
#include <optional>

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

// GDK's buttons 1, 2, 3 (left, middle, right) become the runtime's 0, 2, 1;
// every other button (8 and 9, back and forward, among them) is ignored.
std::optional<std::uint8_t> map_button(std::uint32_t gdk_button);

// A button event as GDK reports it. GDK's own double and triple presses are
// dropped (the runtime detects double clicks itself), and so are the buttons
// the runtime does not know.
enum class ButtonEventKind : std::uint8_t { Press, DoublePress, TriplePress, Release };
struct ButtonChange {
  bool pressed = false;
  std::uint8_t button = 0;
  friend bool operator==(const ButtonChange&, const ButtonChange&) = default;
};
std::optional<ButtonChange> translate_button_event(ButtonEventKind kind, std::uint32_t gdk_button);

// GDK's coordinate in its own unit times GDK's scale: the physical position
// the window event carries.
double physical_coordinate(double gdk_coordinate, int gdk_scale);

struct LogicalPoint {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};
// Physical / scale in single precision; none when either is not finite.
std::optional<LogicalPoint> logical_position(double physical_x, double physical_y, float scale);

// Only normal crossings out of the window are the pointer leaving: a crossing
// into a child window (inferior) or one caused by a grab or ungrab is not.
enum class CrossingMode : std::uint8_t { Normal, Grab, Ungrab, Other };
enum class CrossingDetail : std::uint8_t { Ancestor, Virtual, Inferior, Nonlinear, NonlinearVirtual, Unknown };
bool crossing_leaves(CrossingMode mode, CrossingDetail detail);

// A wheel step as the window library reports it: lines or pixels, positive
// y away from the user (content moves down), positive x to the left.
struct WheelDelta {
  enum class Kind : std::uint8_t { Line, Pixel };
  Kind kind = Kind::Line;
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const WheelDelta&, const WheelDelta&) = default;
};

// GDK scroll events. Smooth deltas count down and right as positive, the
// opposite of the wheel delta above. Emulated events (a discrete step GDK
// derives from a smooth one, or the reverse) are dropped, or a step counts
// twice. GTK 3 reports lines only.
enum class ScrollDirection : std::uint8_t { Up, Down, Left, Right, Smooth };
std::optional<WheelDelta> wheel_delta_from_scroll(ScrollDirection direction, double smooth_dx, double smooth_dy,
                                                  bool emulated);

// Lines become 40 logical pixels each, pixels are divided by the scale; the
// sign flips, so a positive result moves toward larger scroll offsets. A
// component that is not finite becomes -0.0.
LogicalPoint convert_wheel_delta(const WheelDelta& delta, float scale);

inline constexpr float kWheelEpsilon = 1.1920929e-7f;
bool mainly_vertical(float dx, float dy);
bool mainly_horizontal(float dx, float dy);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
