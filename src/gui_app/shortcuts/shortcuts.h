// Key presses of the main window turned into application messages.
//
// The runtime offers the resolver every press the focused element did not
// take. The resolver picks one table of bindings from the state (pending
// inline edits, open popups, the tag entry, a focused tag chip, then the main
// table), answers at most one message and whether the press is used up, and
// keeps nothing between presses: the tables are rebuilt for every press.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "gui_app/messages/messages.h"
#include "gui_runtime/native_plume/generic_runtime/input/keys.h"

namespace ombrel::gui_app {
struct GuiApp;
}

namespace ombrel::gui_app::shortcuts {

using Key = corvane::gui_runtime::native_plume::generic_runtime::input::Key;

// One press as the runtime packs it: Ctrl stands for Ctrl or Super; Ctrl and
// Alt read as up while AltGr is down (the window layer sees to that).
struct KeyPress {
  std::uint8_t key = static_cast<std::uint8_t>(Key::Unmapped);
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

KeyPress key_press(Key key, bool ctrl = false, bool shift = false, bool alt = false);
// Byte 3 the key code, bytes 0 to 2 Ctrl (or Super), Shift and Alt.
KeyPress unpack_key_binding(std::uint32_t binding);

enum class Modifier : std::uint8_t { Up, Held, Either };

struct KeyPattern {
  std::uint8_t key = 0;
  Modifier ctrl = Modifier::Up;
  Modifier shift = Modifier::Up;
  Modifier alt = Modifier::Up;
};

struct ShortcutBinding {
  GuiMessage message;
  KeyPattern pattern;
};

struct BindingTable {
  std::vector<ShortcutBinding> bindings;
  bool swallow = false;
};

// The runtime keeps the routing state between presses; this application
// gives it no meaning and always answers 2.
inline constexpr std::uint32_t kRoutingState = 2;

struct ShortcutOutcome {
  std::optional<GuiMessage> message;
  bool consumed = false;
  std::uint32_t routing_state = kRoutingState;
};

bool matches(const KeyPattern& pattern, const KeyPress& press);
// The first matching binding's message (a copy), consumed; else no message,
// consumed as the table's swallow flag says.
ShortcutOutcome match_shortcut_binding(const BindingTable& table, const KeyPress& press);
// Reads the state only.
ShortcutOutcome resolve_shortcut(const GuiApp& app, const KeyPress& press);

// The resolver in the runtime's form; the given routing state is ignored.
corvane::application::runtime::ShortcutAnswer<GuiMessage> answer_shortcut(const GuiApp& app, std::uint32_t binding);

}  // namespace ombrel::gui_app::shortcuts
