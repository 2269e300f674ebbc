// The pure input rules of the native window: the physical key table, GDK's
// modifier masks, buttons, positions, crossings, wheel deltas, key repeat,
// the text of a press and the cursor names.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <cmath>
#include <limits>

#include "gui_runtime/native_plume/generic_runtime/input/cursor_names.h"
#include "gui_runtime/native_plume/generic_runtime/input/key_repeat.h"
#include "gui_runtime/native_plume/generic_runtime/input/keys.h"
#include "gui_runtime/native_plume/generic_runtime/input/pointer.h"
#include "gui_runtime/native_plume/generic_runtime/pacing.h"

namespace {

namespace in = corvane::gui_runtime::native_plume::generic_runtime::input;
namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
using corvane::gui::widget::NavigationKey;
using in::Key;
using namespace std::chrono_literals;

// X11 hardware key codes: the kernel's evdev code plus 8.
constexpr std::uint32_t x11(std::uint32_t evdev) { return evdev + 8; }

TEST(KeyMap, PhysicalKeysMapThroughTheFixedTable) {
  struct Case {
    std::uint32_t keycode;
    std::uint8_t key;
  };
  const Case cases[] = {
      {x11(11), 0},   {x11(2), 1},    {x11(10), 9},   {x11(30), 10},  {x11(48), 11},  {x11(46), 12},
      {x11(32), 13},  {x11(18), 14},  {x11(28), 15},  {x11(96), 15},  {x11(15), 16},  {x11(1), 17},
      {x11(14), 18},  {x11(111), 19}, {x11(33), 20},  {x11(59), 21},  {x11(60), 22},  {x11(34), 23},
      {x11(35), 24},  {x11(23), 25},  {x11(38), 26},  {x11(50), 27},  {x11(49), 28},  {x11(26), 29},
      {x11(24), 30},  {x11(27), 31},  {x11(25), 32},  {x11(40), 33},  {x11(19), 34},  {x11(31), 35},
      {x11(39), 36},  {x11(53), 37},  {x11(43), 38},  {x11(20), 39},  {x11(22), 40},  {x11(47), 41},
      {x11(57), 42},  {x11(17), 43},  {x11(45), 44},  {x11(21), 45},  {x11(44), 46},  {x11(105), 47},
      {x11(106), 48}, {x11(103), 49}, {x11(108), 50}, {x11(102), 51}, {x11(107), 52},
      // Not mapped: J, K, Q, `, comma, =, -, period, the 102nd key, Shift,
      // Control, Alt, Insert, PageUp, PageDown, keypad 5, F3, F12, mute.
      {x11(36), 53},  {x11(37), 53},  {x11(16), 53},  {x11(41), 53},  {x11(51), 53},  {x11(13), 53},
      {x11(12), 53},  {x11(52), 53},  {x11(86), 53},  {x11(42), 53},  {x11(29), 53},  {x11(56), 53},
      {x11(110), 53}, {x11(104), 53}, {x11(109), 53}, {x11(76), 53},  {x11(61), 53},  {x11(88), 53},
      {x11(113), 53},
      // Codes that name no physical key at all.
      {0, 53},        {8, 53},        {300, 53},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(in::map_key(c.keycode)), c.key) << "keycode " << c.keycode;
  }
  EXPECT_FALSE(in::is_known_keycode(8));
  EXPECT_TRUE(in::is_known_keycode(x11(1)));
}

// Key values depend on the layout and on Shift; the key does not.
TEST(KeyMap, LayoutAndShiftChangeTheTextNotTheKey) {
  // Shift+1 is `exclam`, on a Cyrillic layout the C key types `es`: the
  // key stays 1 and C, and only the text follows the key value.
  EXPECT_EQ(in::map_key(x11(2)), Key{1});
  EXPECT_EQ(in::press_text(GDK_KEY_exclam, "", false, in::kShiftBit), "!");
  EXPECT_EQ(in::map_key(x11(46)), Key::C);
  EXPECT_EQ(in::press_text(GDK_KEY_Cyrillic_es, "", false, 0), "\xd1\x81");
  // A shortcut binds the physical key with its modifiers.
  EXPECT_EQ(in::key_binding(Key::C, in::kControlBit), (12u << 24) | 1u);
  EXPECT_EQ(in::key_binding(Key{1}, in::kShiftBit | in::kAltBit), (1u << 24) | (1u << 16) | (1u << 8));
  EXPECT_EQ(in::key_binding(Key::S, in::kSuperBit), (35u << 24) | 1u);
}

TEST(KeyMap, NavigationCodes) {
  EXPECT_EQ(in::navigation_code(Key::Enter), NavigationKey::Enter);
  EXPECT_EQ(in::navigation_code(Key::Tab), NavigationKey::Tab);
  EXPECT_EQ(in::navigation_code(Key::Space), NavigationKey::Space);
  EXPECT_EQ(in::navigation_code(Key::ArrowLeft), NavigationKey::Left);
  EXPECT_EQ(in::navigation_code(Key::ArrowDown), NavigationKey::Down);
  EXPECT_EQ(in::navigation_code(Key::End), NavigationKey::End);
  EXPECT_EQ(in::navigation_code(Key::Backspace), NavigationKey::Backspace);
  EXPECT_EQ(in::navigation_code(Key::Delete), NavigationKey::Delete);
  EXPECT_EQ(in::navigation_code(Key::A), NavigationKey::None);
  EXPECT_EQ(in::navigation_code(Key::Escape), NavigationKey::None);
}

TEST(Modifiers, GdkMasksBecomeTheRuntimeBits) {
  struct Case {
    std::uint32_t state;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {0, 0},
      {GDK_SHIFT_MASK, 0x4},
      {GDK_CONTROL_MASK, 0x20},
      {GDK_MOD1_MASK, 0x100},
      {GDK_MOD4_MASK, 0x800},
      {GDK_SUPER_MASK, 0x800},
      {GDK_MOD5_MASK, 0},  // AltGr: neither Control nor Alt
      {GDK_MOD2_MASK, 0},  // NumLock
      {GDK_LOCK_MASK, 0},  // CapsLock
      {GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD2_MASK | GDK_BUTTON1_MASK, 0x124},
  };
  for (const Case& c : cases) EXPECT_EQ(in::modifier_bits_from_gdk(c.state), c.bits) << "state " << c.state;

  EXPECT_EQ(in::modifier_bytes(0x20), (in::ModifierBytes{true, false, false}));
  EXPECT_EQ(in::modifier_bytes(0x800), (in::ModifierBytes{true, false, false}));
  EXPECT_EQ(in::modifier_bytes(0x104), (in::ModifierBytes{false, true, true}));
}

// GDK reports the state before the event: the press of Shift is where Shift
// becomes held, its release where it ends.
TEST(Modifiers, ModifierKeysChangeTheBitsAtTheirOwnPressAndRelease) {
  EXPECT_EQ(in::modifier_bits_after_key(0, GDK_KEY_Shift_L, true), 0x4u);
  EXPECT_EQ(in::modifier_bits_after_key(GDK_SHIFT_MASK, GDK_KEY_Shift_R, false), 0u);
  EXPECT_EQ(in::modifier_bits_after_key(GDK_SHIFT_MASK, GDK_KEY_Control_L, true), 0x24u);
  EXPECT_EQ(in::modifier_bits_after_key(0, GDK_KEY_Alt_L, true), 0x100u);
  EXPECT_EQ(in::modifier_bits_after_key(0, GDK_KEY_Super_L, true), 0x800u);
  EXPECT_EQ(in::modifier_bits_after_key(0, GDK_KEY_ISO_Level3_Shift, true), 0u);
  EXPECT_EQ(in::modifier_bits_after_key(GDK_CONTROL_MASK, GDK_KEY_a, true), 0x20u);
}

TEST(PressText, InputMethodCommitsDeadKeysAndShortcuts) {
  EXPECT_EQ(in::press_text(GDK_KEY_a, "", false, 0), "a");
  EXPECT_EQ(in::press_text(GDK_KEY_e, "\xc3\xa9", true, 0), "\xc3\xa9");  // a compose finished on this press
  EXPECT_EQ(in::press_text(GDK_KEY_dead_acute, "", true, 0), "");          // a dead key types nothing yet
  EXPECT_EQ(in::press_text(GDK_KEY_c, "", false, in::kControlBit), "");
  EXPECT_EQ(in::press_text(GDK_KEY_c, "", false, in::kSuperBit), "");
  EXPECT_EQ(in::press_text(GDK_KEY_at, "", false, 0), "@");  // AltGr+q on a German layout
  EXPECT_EQ(in::press_text(GDK_KEY_space, "", false, 0), " ");
  EXPECT_EQ(in::press_text(GDK_KEY_Return, "", false, 0), "");
  EXPECT_EQ(in::press_text(GDK_KEY_BackSpace, "", false, 0), "");
  EXPECT_EQ(in::press_text(GDK_KEY_Left, "", false, 0), "");
}

TEST(Buttons, GdkButtonsAndPressKinds) {
  EXPECT_EQ(in::map_button(1), std::optional<std::uint8_t>(0));
  EXPECT_EQ(in::map_button(2), std::optional<std::uint8_t>(2));
  EXPECT_EQ(in::map_button(3), std::optional<std::uint8_t>(1));
  EXPECT_EQ(in::map_button(8), std::nullopt);
  EXPECT_EQ(in::map_button(9), std::nullopt);
  EXPECT_EQ(in::map_button(0), std::nullopt);
  using K = in::ButtonEventKind;
  EXPECT_EQ(in::translate_button_event(K::Press, 1), (in::ButtonChange{true, 0}));
  EXPECT_EQ(in::translate_button_event(K::Release, 3), (in::ButtonChange{false, 1}));
  // GDK's double and triple presses follow the second and third press,
  // which arrive as presses of their own.
  EXPECT_EQ(in::translate_button_event(K::DoublePress, 1), std::nullopt);
  EXPECT_EQ(in::translate_button_event(K::TriplePress, 1), std::nullopt);
  EXPECT_EQ(in::translate_button_event(K::Press, 8), std::nullopt);
  EXPECT_EQ(in::translate_button_event(K::Release, 9), std::nullopt);
}

TEST(Positions, LogicalPositionAndScale) {
  // GDK's unit times its scale is physical; over the effective scale, logical.
  EXPECT_DOUBLE_EQ(in::physical_coordinate(10.5, 2), 21.0);
  EXPECT_DOUBLE_EQ(in::physical_coordinate(10.5, 0), 10.5);
  EXPECT_EQ(in::logical_position(150.0, 300.0, 1.5f), (in::LogicalPoint{100.0f, 200.0f}));
  EXPECT_EQ(in::logical_position(std::nan(""), 3.0, 1.0f), std::nullopt);
  EXPECT_EQ(in::logical_position(3.0, std::numeric_limits<double>::infinity(), 1.0f), std::nullopt);
  // A scale of 0, NaN or below 0 counts as 1.
  for (double factor : {0.0, std::nan(""), -2.0, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(gr::sanitize_scale_factor(factor), 1.0f) << factor;
  }
  EXPECT_EQ(gr::sanitize_scale_factor(1.5), 1.5f);
}

TEST(Crossings, OnlyNormalCrossingsLeaveTheWindow) {
  using M = in::CrossingMode;
  using D = in::CrossingDetail;
  EXPECT_TRUE(in::crossing_leaves(M::Normal, D::Ancestor));
  EXPECT_TRUE(in::crossing_leaves(M::Normal, D::Nonlinear));
  EXPECT_TRUE(in::crossing_leaves(M::Normal, D::Virtual));
  EXPECT_FALSE(in::crossing_leaves(M::Normal, D::Inferior));
  EXPECT_FALSE(in::crossing_leaves(M::Grab, D::Ancestor));
  EXPECT_FALSE(in::crossing_leaves(M::Ungrab, D::Nonlinear));
}

TEST(Wheel, ScrollEventsBecomeWheelDeltas) {
  using S = in::ScrollDirection;
  using K = in::WheelDelta::Kind;
  // Discrete steps, as XTest sends them: up is one line away from the user.
  EXPECT_EQ(in::wheel_delta_from_scroll(S::Up, 0, 0, false), (in::WheelDelta{K::Line, 0.0, 1.0}));
  EXPECT_EQ(in::wheel_delta_from_scroll(S::Down, 0, 0, false), (in::WheelDelta{K::Line, 0.0, -1.0}));
  EXPECT_EQ(in::wheel_delta_from_scroll(S::Left, 0, 0, false), (in::WheelDelta{K::Line, 1.0, 0.0}));
  EXPECT_EQ(in::wheel_delta_from_scroll(S::Right, 0, 0, false), (in::WheelDelta{K::Line, -1.0, 0.0}));
  // Smooth deltas count down as positive.
  EXPECT_EQ(in::wheel_delta_from_scroll(S::Smooth, 0.5, 2.0, false), (in::WheelDelta{K::Line, -0.5, -2.0}));
  // Emulated events are the same step told twice.
  EXPECT_EQ(in::wheel_delta_from_scroll(S::Down, 0, 0, true), std::nullopt);
  EXPECT_EQ(in::wheel_delta_from_scroll(S::Smooth, 0, 1.0, true), std::nullopt);

  // Lines are 40 logical pixels with the sign flipped; pixels divide by the scale.
  EXPECT_EQ(in::convert_wheel_delta({K::Line, 0.0, 1.0}, 1.5f), (in::LogicalPoint{-0.0f, -40.0f}));
  EXPECT_EQ(in::convert_wheel_delta({K::Line, 0.0, -1.0}, 1.0f), (in::LogicalPoint{-0.0f, 40.0f}));
  EXPECT_EQ(in::convert_wheel_delta({K::Pixel, 0.0, 30.0}, 1.5f), (in::LogicalPoint{-0.0f, -20.0f}));
  const in::LogicalPoint nan_step = in::convert_wheel_delta({K::Line, std::nan(""), 1.0}, 1.0f);
  EXPECT_EQ(nan_step.x, 0.0f);
  EXPECT_TRUE(std::signbit(nan_step.x));

  EXPECT_TRUE(in::mainly_vertical(3.0f, 3.0f));
  EXPECT_FALSE(in::mainly_vertical(0.0f, 0.0f));
  EXPECT_TRUE(in::mainly_horizontal(4.0f, 3.0f));
  EXPECT_FALSE(in::mainly_horizontal(3.0f, 3.0f));
}

TEST(KeyRepeat, HeldKeysAndTheArrowRepeatRate) {
  in::HeldKeys held;
  EXPECT_FALSE(held.press(38));
  EXPECT_TRUE(held.press(38));  // held: a repeat
  held.release(38);
  EXPECT_FALSE(held.press(38));
  EXPECT_FALSE(held.press(40));
  held.clear();  // focus left: the releases will never be seen
  EXPECT_FALSE(held.press(38));
  EXPECT_FALSE(held.press(40));

  std::optional<in::InputInstant> last;
  const in::InputInstant t0{std::chrono::seconds(10)};
  // Holding ArrowDown: at most one accepted repeat per 45 ms.
  EXPECT_TRUE(in::accept_key_repeat(Key::ArrowDown, false, last, t0));
  EXPECT_TRUE(in::accept_key_repeat(Key::ArrowDown, true, last, t0 + 30ms));
  EXPECT_FALSE(in::accept_key_repeat(Key::ArrowDown, true, last, t0 + 60ms));
  EXPECT_TRUE(in::accept_key_repeat(Key::ArrowDown, true, last, t0 + 75ms));
  EXPECT_FALSE(in::accept_key_repeat(Key::ArrowUp, true, last, t0 + 119ms));
  EXPECT_TRUE(in::accept_key_repeat(Key::ArrowUp, true, last, t0 + 120ms));
  // A fresh press forgets the last repeat.
  EXPECT_TRUE(in::accept_key_repeat(Key::ArrowUp, false, last, t0 + 121ms));
  EXPECT_EQ(last, std::nullopt);
  EXPECT_TRUE(in::accept_key_repeat(Key::ArrowUp, true, last, t0 + 122ms));
  // Every other held key gives one press.
  EXPECT_TRUE(in::accept_key_repeat(Key::A, false, last, t0));
  EXPECT_FALSE(in::accept_key_repeat(Key::A, true, last, t0 + 1s));
  EXPECT_FALSE(in::accept_key_repeat(Key::ArrowLeft, true, last, t0 + 1s));
}

TEST(Cursors, CssNamesOfTheCursorKinds) {
  const char* names[] = {"default", "pointer",   "text",     "crosshair", "grab",      "grabbing",
                         "move",    "ew-resize", "w-resize", "e-resize",  "ns-resize", "not-allowed"};
  for (std::uint8_t k = 0; k < 12; ++k) EXPECT_STREQ(in::cursor_css_name(k), names[k]);
  EXPECT_STREQ(in::cursor_css_name(12), "default");
  EXPECT_STREQ(in::cursor_css_name(200), "default");
}

}  // namespace
