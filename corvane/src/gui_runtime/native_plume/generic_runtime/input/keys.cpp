/*
 * Turns GDK key events into the runtime's terms. Hardware key codes go through a lookup table
 * built at compile time from evdev codes. Modifier masks and modifier key values become the
 * runtime's modifier bits, and modifier_bits_after_key combines the two. A press's text comes from
 * the input method's commit or from the key value's character, and the packing helpers fold
 * Control and Super into one flag.
 */
#include "gui_runtime/native_plume/generic_runtime/input/keys.h"

#include <gdk/gdk.h>

#include <array>

#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

namespace {

// X11 hardware key codes are the kernel's evdev codes plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

// One evdev code and its Key; a Key may have several rows, as Enter has two.
struct Row {
  std::uint32_t evdev;
  Key key;
};

// The kernel's codes of the keys that have a `Key` (input-event-codes.h).
constexpr std::array<Row, 54> kTable{{
    {11, Key::Digit0}, {2, Key{1}},          {3, Key{2}},          {4, Key{3}},         {5, Key{4}},
    {6, Key{5}},       {7, Key{6}},          {8, Key{7}},          {9, Key{8}},         {10, Key::Digit9},
    {30, Key::A},      {48, Key::B},         {46, Key::C},         {32, Key::D},        {18, Key::E},
    {28, Key::Enter},  {96, Key::Enter},     {15, Key::Tab},       {1, Key::Escape},    {14, Key::Backspace},
    {111, Key::Delete}, {33, Key::F},        {59, Key::F1},        {60, Key::F2},       {34, Key::G},
    {35, Key::H},      {23, Key::I},         {38, Key::L},         {50, Key::M},        {49, Key::N},
    {26, Key::BracketLeft}, {24, Key::O},    {27, Key::BracketRight}, {25, Key::P},     {40, Key::Quote},
    {19, Key::R},      {31, Key::S},         {39, Key::Semicolon}, {53, Key::Slash},    {43, Key::Backslash},
    {20, Key::T},      {22, Key::U},         {47, Key::V},         {57, Key::Space},    {17, Key::W},
    {45, Key::X},      {21, Key::Y},         {44, Key::Z},         {105, Key::ArrowLeft}, {106, Key::ArrowRight},
    {103, Key::ArrowUp}, {108, Key::ArrowDown}, {102, Key::Home}, {107, Key::End},
}};

constexpr std::array<Key, 256> build_lookup() {
  std::array<Key, 256> lookup{};
  // Needed because a value-initialised Key would be Digit0 (0), not Unmapped, so every code absent
  // from kTable would read as the key 0.
  for (Key& k : lookup) k = Key::Unmapped;
  for (const Row& r : kTable) lookup[r.evdev] = r.key;
  return lookup;
}

constexpr std::array<Key, 256> kLookup = build_lookup();

}  // namespace

// Accepts hardware codes 9 to 263, that is evdev 1 to 255. Code 8 and below would give evdev 0 or
// wrap on the unsigned subtraction, and 264 would index past the table.
bool is_known_keycode(std::uint32_t hardware_keycode) {
  return hardware_keycode > kEvdevOffset && hardware_keycode - kEvdevOffset < kLookup.size();
}

// For example, hardware code 38 is evdev 30 and gives Key::A, whatever letter the layout puts
// there.
Key map_key(std::uint32_t hardware_keycode) {
  if (!is_known_keycode(hardware_keycode)) return Key::Unmapped;
  return kLookup[hardware_keycode - kEvdevOffset];
}

// Only editing and movement keys have a navigation code; letters, digits, Escape and the F-keys
// give None.
gui::widget::NavigationKey navigation_code(Key key) {
  using gui::widget::NavigationKey;
  switch (key) {
    case Key::Enter: return NavigationKey::Enter;
    case Key::Tab: return NavigationKey::Tab;
    case Key::Space: return NavigationKey::Space;
    case Key::ArrowLeft: return NavigationKey::Left;
    case Key::ArrowRight: return NavigationKey::Right;
    case Key::ArrowUp: return NavigationKey::Up;
    case Key::ArrowDown: return NavigationKey::Down;
    case Key::Home: return NavigationKey::Home;
    case Key::End: return NavigationKey::End;
    case Key::Backspace: return NavigationKey::Backspace;
    case Key::Delete: return NavigationKey::Delete;
    default: return NavigationKey::None;
  }
}

// For example, Shift plus Control gives 0x4 | 0x20 = 0x24, and MOD5 alone gives 0.
std::uint32_t modifier_bits_from_gdk(std::uint32_t gdk_state) {
  std::uint32_t bits = 0;
  if (gdk_state & GDK_SHIFT_MASK) bits |= kShiftBit;
  if (gdk_state & GDK_CONTROL_MASK) bits |= kControlBit;
  if (gdk_state & GDK_MOD1_MASK) bits |= kAltBit;
  // X11 reports Super as MOD4; GDK's virtual SUPER bit where it resolves it.
  if (gdk_state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) bits |= kSuperBit;
  return bits;
}

std::optional<std::uint32_t> modifier_bit_of_keyval(std::uint32_t keyval) {
  switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return kShiftBit;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return kControlBit;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      // The Meta keys report the Alt bit too.
      return kAltBit;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
      return kSuperBit;
    default:
      return std::nullopt;
  }
}

// Pressing Shift_L with an empty state gives 0x4. Releasing Control_L while the state still shows
// Control gives 0x20 & ~0x20 = 0. A non-modifier key leaves the state's bits unchanged.
std::uint32_t modifier_bits_after_key(std::uint32_t gdk_state, std::uint32_t keyval, bool pressed) {
  std::uint32_t bits = modifier_bits_from_gdk(gdk_state);
  if (const auto bit = modifier_bit_of_keyval(keyval)) {
    // Releasing one of two held Shift keys leaves Shift reported by the
    // next event's state; the release itself counts as clearing it.
    bits = pressed ? (bits | *bit) : (bits & ~*bit);
  }
  return bits;
}

// Control and Super share the first flag, so Ctrl+C and Super+C reach widgets alike.
ModifierBytes modifier_bytes(std::uint32_t bits) {
  return {(bits & (kControlBit | kSuperBit)) != 0, (bits & kShiftBit) != 0, (bits & kAltBit) != 0};
}

runtime::controller::PackedModifiers packed_modifiers(std::uint32_t bits) {
  const ModifierBytes b = modifier_bytes(bits);
  return runtime::controller::pack_modifiers(b.ctrl_or_super, b.shift, b.alt);
}

runtime::controller::KeyBinding key_binding(Key key, std::uint32_t bits) {
  const ModifierBytes b = modifier_bytes(bits);
  return runtime::controller::pack_key_binding(static_cast<std::uint8_t>(key), b.ctrl_or_super, b.shift, b.alt);
}

// The order of the checks matters: a commit wins even while Control is held, and a press the input
// method swallowed without a commit types nothing.
std::string press_text(std::uint32_t keyval, const std::string& commit, bool input_method_consumed,
                       std::uint32_t bits) {
  if (!commit.empty()) return commit;
  if (input_method_consumed) return {};
  if ((bits & (kControlBit | kSuperBit)) != 0) return {};
  const char32_t c = gdk_keyval_to_unicode(keyval);
  // Rejects 0 (what gdk_keyval_to_unicode gives a key value without a character), C0 and C1
  // control characters, DEL, surrogates and values past U+10FFFF.
  if (c == 0 || c <= 31 || (c >= 127 && c <= 159) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  std::string text;
  support::utf8::append(text, c);
  return text;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
