// The key resolver: one table of (state, press) to (message, consumed), and
// the unpacking of the runtime's key word.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "message_match.h"
#include "gui_app/shortcuts/shortcuts.h"
#include "gui_app/state/gui_app.h"
#include "runtime/controller/input_record.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
using shortcuts::Key;
using shortcuts::key_press;
using shortcuts::KeyPress;
using BrowserMessage = folder_browser::FolderBrowserMessage;

// The app keeps only the sender; the receiver is destroyed when the function returns.
GuiApp fresh_app() {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  return GuiApp(std::move(sender));
}

// Wraps a folder-browser payload in the GuiMessage alternative that carries it, for the table's
// expected values.
GuiMessage browser(decltype(BrowserMessage::value) value) {
  return GuiMessage(m::FolderBrowser{BrowserMessage{std::move(value)}});
}

// Each setup puts a fresh app into one state the resolver checks. The states are a pending rename
// or new folder, an open menu, dropdown or popover, tag completions, a focused tag chip, or a
// focused file.
void nothing(GuiApp&) {}
void rename_pending(GuiApp& app) { app.browser.file_edit = folder_browser::FileEdit{"/s/a.wav", "a", 7}; }
void new_folder_pending(GuiApp& app) { app.browser.folder_edit = folder_browser::FolderEdit{"/s/New folder", "", "/s", 8}; }
void menu_open(GuiApp& app) { app.context_menu = context_menu::ContextMenuTarget{}; }
void dropdown_open(GuiApp& app) { app.backend_dropdown_open = true; }
void rate_dropdown_open(GuiApp& app) { app.sample_rate_dropdown_open = true; }
void popover_open(GuiApp& app) { app.job_details_open = true; }
// A category choice lists the categories: the tag entry offers completions.
void completions(GuiApp& app) {
  app.tag_awaiting_category = "dark";
  app.tag_entry = "cha";
}
void tag_focused(GuiApp& app) {
  app.browser.focused_file = "/s/a.wav";
  app.focused_tag = "dark";
}
void file_focused(GuiApp& app) { app.browser.focused_file = "/s/a.wav"; }

// One table row: a setup, a press, the expected message (nullopt for none) and the expected
// consumed flag. A pending edit gives false, which the table describes as passing the key on.
struct Case {
  const char* name;
  std::function<void(GuiApp&)> setup;
  KeyPress press;
  std::optional<GuiMessage> message;
  bool consumed;
};

TEST(Shortcuts, EachStateAndPressGivesItsMessage) {
  // key_press takes the key, then Ctrl, Shift and Alt, as the table rows use it: key_press(Key::A,
  // false, false, true) is Alt+A.
  const KeyPress escape = key_press(Key::Escape), del = key_press(Key::Delete), l = key_press(Key::L);
  const KeyPress up = key_press(Key::ArrowUp), down = key_press(Key::ArrowDown);
  // Where two states are set up together, as with the menu over the dropdown, the menu's Escape
  // wins. L and Shift+Down under completions resolve as they do in the main table.
  const std::vector<Case> cases = {
      // A pending edit passes every key on to its input.
      {"rename Escape", rename_pending, escape, std::nullopt, false},
      {"rename Delete", rename_pending, del, std::nullopt, false},
      {"rename L", rename_pending, l, std::nullopt, false},
      {"rename 1", rename_pending, key_press(Key{1}), std::nullopt, false},
      {"new folder Up", new_folder_pending, up, std::nullopt, false},
      // Popups let Escape through and swallow the rest.
      {"menu Escape", menu_open, escape, m::DismissContextMenu{}, true},
      {"menu L", menu_open, l, std::nullopt, true},
      {"menu Space", menu_open, key_press(Key::Space), std::nullopt, true},
      {"menu Up", menu_open, up, std::nullopt, true},
      {"menu over dropdown", [](GuiApp& a) { menu_open(a), dropdown_open(a); }, escape, m::DismissContextMenu{}, true},
      {"dropdown Escape", dropdown_open, escape, m::CloseAudioDropdowns{}, true},
      {"rate dropdown Escape", rate_dropdown_open, escape, m::CloseAudioDropdowns{}, true},
      {"dropdown Delete", dropdown_open, del, std::nullopt, true},
      {"popover Escape", popover_open, escape, m::CloseJobDetails{}, true},
      {"popover N", popover_open, key_press(Key::N), std::nullopt, true},
      // Completions take the plain arrows; Shift+Down falls to navigation.
      {"completion Up", completions, up, m::MoveTagCompletion{-1}, true},
      {"completion Down", completions, down, m::MoveTagCompletion{1}, true},
      {"completion Shift+Down", completions, key_press(Key::ArrowDown, false, true), m::NavigateSelection{1, 1}, true},
      {"completion L", completions, l, m::ToggleLoop{}, true},
      // A focused chip takes Delete and Backspace.
      {"chip Delete", tag_focused, del, m::RemoveFocusedSampleTag{}, true},
      {"chip Backspace", tag_focused, key_press(Key::Backspace), m::RemoveFocusedSampleTag{}, true},
      {"no chip Delete", file_focused, del, m::DeleteSelected{}, true},
      {"Backspace", nothing, key_press(Key::Backspace), m::DeleteSelected{}, true},
      // The main table.
      {"Escape alone", nothing, escape, m::StopPlayback{}, true},
      {"F2", nothing, key_press(Key::F2), browser(BrowserMessage::BeginRename{}), true},
      {"E", nothing, key_press(Key::E), m::ExtractPlayMarkedRange{}, true},
      {"L", nothing, l, m::ToggleLoop{}, true},
      {"N with a focused file", file_focused, key_press(Key::N), m::NormalizeSelectedSamples{}, true},
      {"N without", nothing, key_press(Key::N), browser(BrowserMessage::BeginNewFolder{}), true},
      {"[", nothing, key_press(Key::BracketLeft), m::AdjustRating{-1}, true},
      {"]", nothing, key_press(Key::BracketRight), m::AdjustRating{1}, true},
      {"Space", nothing, key_press(Key::Space), m::PlaySelectedSample{}, true},
      {"Ctrl+A (or Super+A)", nothing, key_press(Key::A, true), m::SelectAllSamples{}, true},
      {"A", nothing, key_press(Key::A), std::nullopt, false},
      {"Ctrl+Shift+A", nothing, key_press(Key::A, true, true), std::nullopt, false},
      {"Alt+A", nothing, key_press(Key::A, false, false, true), std::nullopt, false},
      {"Ctrl+C", nothing, key_press(Key::C, true), m::CopySelectedFiles{}, true},
      {"Left", nothing, key_press(Key::ArrowLeft), m::CollapseSelected{}, true},
      {"Right", nothing, key_press(Key::ArrowRight), m::ExpandSelected{}, true},
      {"Ctrl+Left", nothing, key_press(Key::ArrowLeft, true), std::nullopt, false},
      {"1", nothing, key_press(Key{1}), m::AssignCollectionHotkey{0}, true},
      {"6", nothing, key_press(Key{6}), m::AssignCollectionHotkey{5}, true},
      {"7", nothing, key_press(Key{7}), std::nullopt, false},
      {"0", nothing, key_press(Key::Digit0), std::nullopt, false},
      {"Ctrl+1", nothing, key_press(Key{1}, true), std::nullopt, false},
      {"keypad 1 (no code of its own)", nothing, key_press(Key::Unmapped), std::nullopt, false},
      // The arrows navigate with any modifiers.
      {"Up", nothing, up, m::NavigateSelection{-1, 0}, true},
      {"Shift+Up", nothing, key_press(Key::ArrowUp, false, true), m::NavigateSelection{-1, 1}, true},
      {"Ctrl+Up", nothing, key_press(Key::ArrowUp, true), m::NavigateSelection{-1, 0}, true},
      {"Alt+Down", nothing, key_press(Key::ArrowDown, false, false, true), m::NavigateSelection{1, 0}, true},
  };
  // Each row gets a fresh app, so no setup carries over. Every outcome must also report routing
  // state 2.
  for (const Case& c : cases) {
    GuiApp app = fresh_app();
    c.setup(app);
    const shortcuts::ShortcutOutcome outcome = shortcuts::resolve_shortcut(app, c.press);
    // same_message compares payloads only where they are comparable. The failure message prints
    // the alternative's index for both sides.
    EXPECT_TRUE(testing::same_message(outcome.message, c.message))
        << c.name << ": " << testing::describe(outcome.message) << " instead of " << testing::describe(c.message);
    EXPECT_EQ(outcome.consumed, c.consumed) << c.name;
    EXPECT_EQ(outcome.routing_state, 2u) << c.name;
  }
}

TEST(Shortcuts, TheRuntimesKeyWordUnpacksItsBytes) {
  namespace ctl = corvane::runtime::controller;
  // The flags keep their order through packing and unpacking: the word built from 49 with Shift
  // and Alt unpacks to ArrowUp with the same two flags.
  EXPECT_EQ(shortcuts::unpack_key_binding(ctl::pack_key_binding(10, true, false, false)), key_press(Key::A, true));
  EXPECT_EQ(shortcuts::unpack_key_binding(ctl::pack_key_binding(49, false, true, true)),
            key_press(Key::ArrowUp, false, true, true));
  GuiApp app = fresh_app();
  // The given routing state is ignored; the answer is always 2.
  const auto answer = shortcuts::answer_shortcut(app, ctl::pack_key_binding(10, true, false, false));
  EXPECT_TRUE(testing::same_message(answer.message, GuiMessage(m::SelectAllSamples{})));
  EXPECT_TRUE(answer.consumed);
  EXPECT_EQ(answer.shortcut_state, 2u);
}

// The first binding needs Shift held and Alt up, with Ctrl either way. Alt+A fails it and falls to
// the second binding, which accepts any modifiers.
TEST(Shortcuts, TheFirstMatchOfATableWinsAndEitherAcceptsBoth) {
  using shortcuts::Modifier;
  shortcuts::BindingTable table;
  const std::uint8_t a = static_cast<std::uint8_t>(Key::A);
  table.bindings.push_back({m::ToggleLoop{}, {a, Modifier::Either, Modifier::Held, Modifier::Up}});
  table.bindings.push_back({m::StopPlayback{}, {a, Modifier::Either, Modifier::Either, Modifier::Either}});
  EXPECT_TRUE(testing::same_message(shortcuts::match_shortcut_binding(table, key_press(Key::A, true, true)).message, GuiMessage(m::ToggleLoop{})));
  EXPECT_TRUE(testing::same_message(shortcuts::match_shortcut_binding(table, key_press(Key::A, false, true)).message, GuiMessage(m::ToggleLoop{})));
  EXPECT_TRUE(testing::same_message(shortcuts::match_shortcut_binding(table, key_press(Key::A, false, false, true)).message, GuiMessage(m::StopPlayback{})));
  // A key with no binding gives no message. It is consumed only once the table is set to swallow
  // unmatched keys.
  const auto miss = shortcuts::match_shortcut_binding(table, key_press(Key::B));
  EXPECT_FALSE(miss.message);
  EXPECT_FALSE(miss.consumed);
  table.swallow = true;
  EXPECT_TRUE(shortcuts::match_shortcut_binding(table, key_press(Key::B)).consumed);
}

}  // namespace
}  // namespace ombrel::gui_app
