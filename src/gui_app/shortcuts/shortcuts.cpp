/*
 * Builds key-binding tables from the current state and matches one press against them.
 * resolve_shortcut checks the state in a fixed order. A pending rename keeps every key. An open
 * context menu, audio dropdown or job details panel allows only Escape and swallows every other
 * key. Otherwise the tag completion table, the focused tag chip table and the main table are tried
 * in turn, and each falls through when nothing matches. Up and down arrows that match nothing
 * become selection navigation. answer_shortcut unpacks the runtime's packed binding and returns
 * the outcome in the runtime's form.
 */
#include "gui_app/shortcuts/shortcuts.h"

#include <utility>

#include "gui_app/folder_browser/state.h"
#include "gui_app/metadata_tags/actions.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::shortcuts {

namespace m = messages;
using BrowserMessage = folder_browser::FolderBrowserMessage;

namespace {

// Patterns and presses hold the key as its underlying byte, so both sides compare as plain
// numbers.
constexpr std::uint8_t code(Key key) { return static_cast<std::uint8_t>(key); }

bool meets(Modifier requirement, bool held) {
  switch (requirement) {
    case Modifier::Up: return !held;
    case Modifier::Held: return held;
    case Modifier::Either: return true;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

// A binding with Ctrl, Shift and Alt all up.
ShortcutBinding plain(Key key, GuiMessage message) { return {std::move(message), {code(key)}}; }
ShortcutBinding with_ctrl(Key key, GuiMessage message) {
  return {std::move(message), {code(key), Modifier::Held, Modifier::Up, Modifier::Up}};
}

// Wraps a folder browser message value in the application message type.
GuiMessage browser(decltype(BrowserMessage::value) value) { return GuiMessage(m::FolderBrowser{BrowserMessage{std::move(value)}}); }

// Built for each press: N depends on whether a file is focused.
BindingTable main_table(const GuiApp& app) {
  BindingTable table;
  auto& b = table.bindings;
  // 14 fixed bindings plus the six digit slots.
  b.reserve(20);
  b.push_back(plain(Key::Escape, m::StopPlayback{}));
  b.push_back(plain(Key::F2, browser(BrowserMessage::BeginRename{})));
  b.push_back(plain(Key::Delete, m::DeleteSelected{}));
  b.push_back(plain(Key::Backspace, m::DeleteSelected{}));
  b.push_back(plain(Key::E, m::ExtractPlayMarkedRange{}));
  b.push_back(plain(Key::L, m::ToggleLoop{}));
  // N normalizes the selected samples when a file is focused; otherwise it starts a new folder.
  b.push_back(plain(Key::N, app.browser.focused_file ? GuiMessage(m::NormalizeSelectedSamples{})
                                                     : browser(BrowserMessage::BeginNewFolder{})));
  b.push_back(plain(Key::BracketLeft, m::AdjustRating{-1}));
  b.push_back(plain(Key::BracketRight, m::AdjustRating{1}));
  b.push_back(plain(Key::Space, m::PlaySelectedSample{}));
  b.push_back(with_ctrl(Key::A, m::SelectAllSamples{}));
  b.push_back(with_ctrl(Key::C, m::CopySelectedFiles{}));
  b.push_back(plain(Key::ArrowLeft, m::CollapseSelected{}));
  b.push_back(plain(Key::ArrowRight, m::ExpandSelected{}));
  // The main block's digits 1 to 6; the keypad's digits have no key code.
  for (std::uint8_t slot = 0; slot < 6; ++slot) {
    // Slot 0 is bound to key code 1 and slot 5 to key code 6.
    b.push_back(plain(static_cast<Key>(slot + 1), m::AssignCollectionHotkey{slot}));
  }
  return table;
}

BindingTable escape_only(GuiMessage message) {
  BindingTable table;
  table.bindings.push_back(plain(Key::Escape, std::move(message)));
  // Swallowing reports every other key as consumed with no message, so nothing behind the popup
  // reacts to it.
  table.swallow = true;
  return table;
}

}  // namespace

KeyPress key_press(Key key, bool ctrl, bool shift, bool alt) { return {code(key), ctrl, shift, alt}; }

// For example, 0x2A000101 unpacks to key 0x2A with Ctrl and Shift down and Alt up.
KeyPress unpack_key_binding(std::uint32_t binding) {
  return {static_cast<std::uint8_t>(binding >> 24), (binding & 0xFFu) != 0, ((binding >> 8) & 0xFFu) != 0,
          ((binding >> 16) & 0xFFu) != 0};
}

bool matches(const KeyPattern& pattern, const KeyPress& press) {
  return pattern.key == press.key && meets(pattern.ctrl, press.ctrl) && meets(pattern.shift, press.shift) &&
         meets(pattern.alt, press.alt);
}

ShortcutOutcome match_shortcut_binding(const BindingTable& table, const KeyPress& press) {
  // The first binding in table order wins, so an earlier pattern hides a later one for the same
  // press.
  for (const ShortcutBinding& binding : table.bindings) {
    if (matches(binding.pattern, press)) return {binding.message, true};
  }
  return {std::nullopt, table.swallow};
}

ShortcutOutcome resolve_shortcut(const GuiApp& app, const KeyPress& press) {
  // The rename input keeps its keys.
  if (folder_browser::edit_pending(app.browser)) return {};
  if (app.context_menu) return match_shortcut_binding(escape_only(m::DismissContextMenu{}), press);
  if (app.backend_dropdown_open || app.output_dropdown_open || app.sample_rate_dropdown_open) {
    return match_shortcut_binding(escape_only(m::CloseAudioDropdowns{}), press);
  }
  if (app.job_details_open) return match_shortcut_binding(escape_only(m::CloseJobDetails{}), press);

  // A table without a match yields nullopt so the next table is tried; none of these tables
  // swallows keys.
  const auto first_match = [&](BindingTable table) -> std::optional<ShortcutOutcome> {
    ShortcutOutcome outcome = match_shortcut_binding(table, press);
    if (outcome.message) return outcome;
    return std::nullopt;
  };
  if (metadata_tags::is_tag_completion_active(app)) {
    BindingTable completion;
    completion.bindings.push_back(plain(Key::ArrowUp, m::MoveTagCompletion{-1}));
    completion.bindings.push_back(plain(Key::ArrowDown, m::MoveTagCompletion{1}));
    if (auto outcome = first_match(std::move(completion))) return *outcome;
  }
  if (app.focused_tag) {
    BindingTable chip;
    chip.bindings.push_back(plain(Key::Delete, m::RemoveFocusedSampleTag{}));
    chip.bindings.push_back(plain(Key::Backspace, m::RemoveFocusedSampleTag{}));
    if (auto outcome = first_match(std::move(chip))) return *outcome;
  }
  if (auto outcome = first_match(main_table(app))) return *outcome;
  // The arrows navigate with any modifiers; Shift extends.
  if (press.key == code(Key::ArrowUp) || press.key == code(Key::ArrowDown)) {
    const std::int32_t direction = press.key == code(Key::ArrowUp) ? -1 : 1;
    return {GuiMessage(m::NavigateSelection{direction, static_cast<std::uint8_t>(press.shift ? 1 : 0)}), true};
  }
  return {};
}

corvane::application::runtime::ShortcutAnswer<GuiMessage> answer_shortcut(const GuiApp& app, std::uint32_t binding) {
  ShortcutOutcome outcome = resolve_shortcut(app, unpack_key_binding(binding));
  // resolve_shortcut never sets the routing state, so this always passes kRoutingState.
  return {std::move(outcome.message), outcome.routing_state, outcome.consumed};
}

}  // namespace ombrel::gui_app::shortcuts
