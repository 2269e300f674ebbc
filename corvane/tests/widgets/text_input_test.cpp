// The text input: its model's selection rule, moves, word rules, filter and
// edits; the widget's event handling scripted in routing order; the retain
// step, the copy queries, and text that arrives without being UTF-8.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/utf8_text.h"
#include "widget_script.h"
#include "widgets/primitives/text_input/model.h"
#include "widgets/primitives/text_input/widget.h"

namespace widgets_test {
namespace {

namespace ti = corvane::widgets::primitives::text_input;
using Cmd = gw::TextEditCommand;
using Kind = gw::TextEditCommand::Kind;
using ti::TextInputEvent;
using ti::TextInputModel;

// A command without text for moves and deletions; insert builds an Insert command whose extend
// flag is false.
Cmd cmd(Kind kind, bool extend = false) { return Cmd{kind, extend, {}}; }
Cmd insert(std::string text) { return Cmd{Kind::Insert, false, std::move(text)}; }

// Each case applies its commands in order to start under one max_chars limit, then checks the
// model, the selected text and the result of the last command.
struct ModelCase {
  std::string name;
  TextInputModel start;
  std::vector<Cmd> commands;
  std::optional<std::uint64_t> max_chars;
  TextInputModel expect;
  std::optional<std::string> selected;
  bool changed;  // reported by the last command
};

// Selection is inclusive: once cursor and anchor differ, the characters at both ends are selected,
// clamped to the text, so {hw, 3, 2} selects ll and {hw, 10, 11} selects only d. Plain moves
// collapse a selection, left to its lower end and right to one past its upper end, and indices are
// clamped to the character count. Extended word and line moves leave the cursor on the last
// character covered, 4 for hello, while a plain word move stops after it at 5.
TEST(TextInputModel, CommandTable) {
  const std::string hw = "hello world";
  const std::vector<ModelCase> cases = {
      {"extend right selects two", {hw, 2, 2}, {cmd(Kind::MoveRight, true)}, {}, {hw, 3, 2}, "ll", false},
      {"extend left from the end", {hw, 11, 11}, {cmd(Kind::MoveLeft, true)}, {}, {hw, 10, 11}, "d", false},
      {"extend left stops at 0", {hw, 0, 3}, {cmd(Kind::MoveLeft, true)}, {}, {hw, 0, 3}, "hell", false},
      {"left collapses to the start", {hw, 4, 1}, {cmd(Kind::MoveLeft)}, {}, {hw, 1, 1}, std::nullopt, false},
      {"right collapses past the end", {hw, 1, 4}, {cmd(Kind::MoveRight)}, {}, {hw, 5, 5}, std::nullopt, false},
      {"right stops at n", {hw, 11, 11}, {cmd(Kind::MoveRight)}, {}, {hw, 11, 11}, std::nullopt, false},
      {"an index past n counts as n", {hw, 40, 40}, {cmd(Kind::MoveLeft)}, {}, {hw, 10, 10}, std::nullopt, false},
      {"select all then insert", {hw, 3, 3}, {cmd(Kind::SelectAll), insert("x")}, {}, {"x", 1, 1}, std::nullopt, true},
      {"word right extended", {hw, 0, 0}, {cmd(Kind::WordRight, true)}, {}, {hw, 4, 0}, "hello", false},
      {"word right", {hw, 0, 0}, {cmd(Kind::WordRight)}, {}, {hw, 5, 5}, std::nullopt, false},
      {"word left from 8", {hw, 8, 8}, {cmd(Kind::WordLeft)}, {}, {hw, 6, 6}, std::nullopt, false},
      {"word left from 6", {hw, 6, 6}, {cmd(Kind::WordLeft)}, {}, {hw, 0, 0}, std::nullopt, false},
      {"line end extended", {hw, 2, 2}, {cmd(Kind::LineEnd, true)}, {}, {hw, 11, 2}, "llo world", false},
      {"line start", {hw, 5, 9}, {cmd(Kind::LineStart)}, {}, {hw, 0, 0}, std::nullopt, false},
      {"max_chars 5", {"abcd", 4, 4}, {insert("xyz")}, 5, {"abcdx", 5, 5}, std::nullopt, true},
      {"max_chars full keeps the selection", {"abcde", 1, 0}, {insert("xyz")}, 2, {"abcde", 1, 0}, "ab", false},
      {"max_chars counts the replaced selection", {"abcde", 1, 0}, {insert("xyz")}, 5, {"xycde", 2, 2},
       std::nullopt, true},
      {"tab, CR and LF filtered", {"", 0, 0}, {insert("a\tb\r\nc")}, {}, {"a bc", 4, 4}, std::nullopt, true},
      {"C1 controls and DEL filtered", {"", 0, 0}, {insert("\x7f\xc2\x85\xc2\x9f")}, {}, {"", 0, 0}, std::nullopt,
       false},
      {"ill-formed bytes dropped", {"", 0, 0}, {insert("a\xff" "b\xed\xa0\x80" "c\xf4\x90\x80\x80")}, {}, {"abc", 3, 3},
       std::nullopt, true},
      {"backspace at 0", {hw, 0, 0}, {cmd(Kind::DeleteBackward)}, {}, {hw, 0, 0}, std::nullopt, false},
      {"delete at the end", {hw, 11, 11}, {cmd(Kind::DeleteForward)}, {}, {hw, 11, 11}, std::nullopt, false},
      {"backspace a multi-byte character", {"a\xc3\xa9z", 2, 2}, {cmd(Kind::DeleteBackward)}, {}, {"az", 1, 1},
       std::nullopt, true},
      {"delete forward keeps the cursor", {"a\xe2\x82\xac" "z", 1, 1}, {cmd(Kind::DeleteForward)}, {}, {"az", 1, 1},
       std::nullopt, true},
      {"delete the inclusive selection", {hw, 4, 0}, {cmd(Kind::DeleteSelection)}, {}, {" world", 0, 0}, std::nullopt,
       true},
      {"delete word backward", {hw, 9, 9}, {cmd(Kind::DeleteWordBackward)}, {}, {"hello ld", 6, 6}, std::nullopt,
       true},
      {"delete word forward", {hw, 5, 5}, {cmd(Kind::DeleteWordForward)}, {}, {"hello", 5, 5}, std::nullopt, true},
      {"delete word backward at 0", {hw, 0, 0}, {cmd(Kind::DeleteWordBackward)}, {}, {hw, 0, 0}, std::nullopt, false},
      {"insert replaces a selection of multi-byte text", {"\xc3\xa9\xc3\xa9\xc3\xa9", 1, 2}, {insert("\xe2\x82\xac")},
       {}, {"\xc3\xa9\xe2\x82\xac", 2, 2}, std::nullopt, true},
  };
  // With max_chars the room is the limit minus the characters left once the selection is removed:
  // abcde with ab selected leaves 3, so a limit of 5 lets xy in, while a limit of 2 lets nothing
  // in and keeps the selection. Tab becomes a space, CR, LF, DEL and C1 controls vanish, and bytes
  // that don't form UTF-8 are dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextInputModel m = c.start;
    bool changed = false;
    // Only the last command's result survives in changed, so select all then insert reports the
    // insert.
    for (const Cmd& command : c.commands) changed = ti::apply_text_edit_command(m, command, c.max_chars);
    EXPECT_EQ(m, c.expect);
    EXPECT_EQ(changed, c.changed);
    const auto sel = ti::selected_text(m);
    // The selection comes back as a view; copying it into a string lets it compare with the
    // expected optional.
    EXPECT_EQ(sel ? std::optional<std::string>(*sel) : std::nullopt, c.selected);
  }
}

// Only Backspace and Delete edit, so only they report a change; Up and Space leave the model as it
// was.
TEST(TextInputModel, NavigationKeys) {
  struct KeyCase {
    gw::NavigationKey key;
    TextInputModel expect;
    bool changed;
  };
  const TextInputModel start{"abc", 1, 1};
  for (const auto& c : std::vector<KeyCase>{{NavigationKey::Left, {"abc", 0, 0}, false},
                                            {NavigationKey::Right, {"abc", 2, 2}, false},
                                            {NavigationKey::Home, {"abc", 0, 0}, false},
                                            {NavigationKey::End, {"abc", 3, 3}, false},
                                            {NavigationKey::Backspace, {"bc", 0, 0}, true},
                                            {NavigationKey::Delete, {"ac", 1, 1}, true},
                                            {NavigationKey::Up, start, false},
                                            {NavigationKey::Space, start, false}}) {
    TextInputModel m = start;
    EXPECT_EQ(ti::apply_navigation_key(m, c.key), c.changed) << static_cast<int>(c.key);
    EXPECT_EQ(m, c.expect) << static_cast<int>(c.key);
  }
}

// select_word_at returns whether it selected a word; an index just after a word selects that word,
// an index past the end is clamped onto the last word, and a gap between spaces or a run of
// non-word characters selects nothing.
TEST(TextInputModel, WordsAndWordSelection) {
  struct WordCase {
    std::string text;
    std::uint64_t index;
    std::optional<std::string> selected;
  };
  for (const auto& c : std::vector<WordCase>{{"hello world", 5, "hello"},  // the space after the word
                                             {"hello world", 1, "hello"},
                                             {"hello world", 8, "world"},
                                             {"hello world", 99, "world"},
                                             {"ab  cd", 3, std::nullopt},
                                             {"snake_case2 x", 4, "snake_case2"},
                                             {"\xc3\xa9t\xc3\xa9 caf\xc3\xa9", 6, "caf\xc3\xa9"},
                                             {"--", 1, std::nullopt},
                                             {"", 0, std::nullopt}}) {
    TextInputModel m{c.text, 0, 0};
    EXPECT_EQ(ti::select_word_at(m, c.index), c.selected.has_value()) << c.text << " @" << c.index;
    const auto sel = ti::selected_text(m);
    EXPECT_EQ(sel ? std::optional<std::string>(*sel) : std::nullopt, c.selected) << c.text << " @" << c.index;
  }
  // Nothing selected: the caret goes to the (clamped) index.
  TextInputModel m{"ab  cd", 0, 4};
  ti::select_word_at(m, 3);
  EXPECT_EQ(m.cursor, 3u);
  EXPECT_EQ(m.anchor, 3u);

  // previous_word_start skips spaces back and then the word, so from 7 in two spaces plus hello it
  // stops at 2 and from 2 it reaches 0; next_word_end from 5 skips the space and world to 11, and
  // an index past the text is clamped to 11.
  EXPECT_EQ(ti::previous_word_start("hello world", 0), 0u);
  EXPECT_EQ(ti::previous_word_start("  hello", 7), 2u);
  EXPECT_EQ(ti::previous_word_start("  hello", 2), 0u);
  EXPECT_EQ(ti::next_word_end("hello world", 5), 11u);
  EXPECT_EQ(ti::next_word_end("hello world", 11), 11u);
  EXPECT_EQ(ti::next_word_end("hello world", 50), 11u);
  EXPECT_EQ(ti::next_word_end("ab  ", 2), 4u);  // no word after: n
  EXPECT_TRUE(ti::is_word_char(U'\u0416'));    // Cyrillic letter
  EXPECT_TRUE(ti::is_word_char(U'\u0663'));    // Arabic-Indic digit
  EXPECT_TRUE(ti::is_word_char(U'_'));
  EXPECT_FALSE(ti::is_word_char(U'-'));
  EXPECT_FALSE(ti::is_word_char(U'\u3000'));
  // A value above the Unicode range is not a word character.
  EXPECT_FALSE(ti::is_word_char(0x110000));
}

// The four characters take 1, 2, 3 and 4 bytes, so indices 2, 3 and 4 map to byte offsets 3, 6 and
// 10, and any larger index stops at 10. A sequence cut off at the end counts as one character
// reaching the end of the bytes.
TEST(TextInputModel, ByteOffsetsAreClampedToTheText) {
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, e acute, euro, emoji
  struct OffsetCase {
    std::string text;
    std::uint64_t index;
    std::size_t offset;
  };
  for (const auto& c : std::vector<OffsetCase>{{text, 0, 0},
                                               {text, 1, 1},
                                               {text, 2, 3},
                                               {text, 3, 6},
                                               {text, 4, 10},
                                               {text, std::numeric_limits<std::uint64_t>::max(), 10},
                                               {"a\xf0", 2, 2},  // a lead byte cut off at the end
                                               {"\xe2\x82", 1, 2}}) {
    EXPECT_EQ(ti::char_to_byte_offset(c.text, c.index), c.offset) << c.index;
  }
  EXPECT_EQ(ti::char_count(text), 4u);
  // A model over bytes that are not UTF-8 never cuts outside them.
  TextInputModel m{"a\xf0", 5, 0};
  const auto sel = ti::selected_text(m);
  ASSERT_TRUE(sel.has_value());
  EXPECT_EQ(*sel, "a\xf0");
  EXPECT_TRUE(ti::delete_backward(m));
  EXPECT_EQ(m.text, "");
}

// ---- The widget -------------------------------------------------------------

constexpr Rect kField{0, 0, 300, 42};

// One scripted event and the result text_input_on_event should return for it.
struct Step {
  WidgetEvent event;
  std::optional<TextInputEvent> expect;
};

// Builds the Changed event an edit is expected to report, carrying the field's whole new text.
std::optional<TextInputEvent> changed(std::string text) { return TextInputEvent{TextInputEvent::Kind::Changed, text}; }

// A field built from text with the given submit_on_enter, driven through steps in order, and the
// text it should hold at the end.
struct FieldCase {
  std::string name;
  std::string text;
  bool submit_on_enter;
  std::vector<Step> steps;
  std::string final_text;
};

// Edits report Changed with the whole new text, and input that changes nothing reports nothing. In
// the edit-commands case the caret starts at the end of one two, DeleteWordBackward leaves 'one '
// with the caret at 4, an extended MoveLeft selects 3 through 4, clamped to the trailing space,
// and the insert replaces that space to give one!.
TEST(TextInputWidget, EventTable) {
  const auto none = std::nullopt;
  const std::vector<FieldCase> cases = {
      {"typing while not focused", "ab", true, {{character(U'x'), none}, {key(NavigationKey::Backspace), none},
                                                {edit(Kind::Insert, false, "zz"), none}}, "ab"},
      {"typing after focus", "ab", true, {{focus(true), none}, {character(U'c'), changed("abc")},
                                          {character(U'\u00e9'), changed("abc\xc3\xa9")},
                                          {character(0x1F600), changed("abc\xc3\xa9\xf0\x9f\x98\x80")}},
       "abc\xc3\xa9\xf0\x9f\x98\x80"},
      {"characters that are not scalar values or are controls",
       "ab", true,
       {{focus(true), none}, {character(0xD800), none}, {character(0xDFFF), none}, {character(0x110000), none},
        {character(0xFFFFFFFF), none}, {character(U'\n'), none}, {character(U'\t'), none}, {character(0x7F), none},
        {character(0x85), none}},
       "ab"},
      {"enter submits, tab reports", "ab", true,
       {{focus(true), none}, {key(NavigationKey::Enter), TextInputEvent{TextInputEvent::Kind::Submitted, "ab"}},
        {key(NavigationKey::Tab), TextInputEvent{TextInputEvent::Kind::TabPressed, "ab"}}},
       "ab"},
      {"enter without submit", "ab", false,
       {{focus(true), none}, {key(NavigationKey::Enter), none},
        {key(NavigationKey::Tab), TextInputEvent{TextInputEvent::Kind::TabPressed, "ab"}}},
       "ab"},
      {"backspace at 0 and delete at the end give no event", "ab", true,
       {{focus(true), none}, {key(NavigationKey::Home), none}, {key(NavigationKey::Backspace), none},
        {key(NavigationKey::End), none}, {key(NavigationKey::Delete), none},
        {key(NavigationKey::Backspace), changed("a")}},
       "a"},
      {"edit commands", "one two", true,
       {{focus(true), none}, {edit(Kind::DeleteWordBackward), changed("one ")},
        {edit(Kind::MoveLeft, true), none}, {edit(Kind::Insert, false, "!"), changed("one!")}},
       "one!"},
      {"focus lost stops editing", "ab", true, {{focus(true), none}, {focus(false), none}, {character(U'x'), none}},
       "ab"},
  };
  for (const auto& c : cases) {
    // Each case starts a new field, its caret at the end of its text.
    ti::TextInput field(c.text);
    field.submit_on_enter = c.submit_on_enter;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(c.name + ", step " + std::to_string(i));
      // text_input_on_event gives the bare TextInputEvent; the widget's on_event wraps the same
      // result in a shared output, as MaxCharsLimitsTyping shows.
      EXPECT_EQ(ti::text_input_on_event(field, kField, c.steps[i].event), c.steps[i].expect);
    }
    EXPECT_EQ(field.model.text, c.final_text) << c.name;
  }
}

// Either a nonzero disabled flag or a nonzero state_extra blocks characters, Tab and edit commands
// alike, leaving the caret at the end where construction put it.
TEST(TextInputWidget, DisabledAndBlockedFieldsDoNotEdit) {
  for (const bool use_state_extra : {false, true}) {
    ti::TextInput field("ab");
    ti::text_input_on_event(field, kField, focus(true));
    (use_state_extra ? field.header().state_extra : field.header().disabled) = 1;
    EXPECT_EQ(ti::text_input_on_event(field, kField, character(U'x')), std::nullopt);
    EXPECT_EQ(ti::text_input_on_event(field, kField, key(NavigationKey::Tab)), std::nullopt);
    EXPECT_EQ(ti::text_input_on_event(field, kField, edit(Kind::SelectAll)), std::nullopt);
    EXPECT_EQ(field.model, (TextInputModel{"ab", 2, 2}));
  }
}

// abcd with a limit of 5 has room for one character, so of xyz only x lands and a later q reports
// nothing.
TEST(TextInputWidget, MaxCharsLimitsTyping) {
  ti::TextInput field("abcd");
  field.max_chars = 5;
  ti::text_input_on_event(field, kField, focus(true));
  EXPECT_EQ(ti::text_input_on_event(field, kField, edit(Kind::Insert, false, "xyz")), changed("abcdx"));
  EXPECT_EQ(ti::text_input_on_event(field, kField, character(U'q')), std::nullopt);
  // Through the widget's own operation the event becomes a shared output.
  const auto out = field.on_event(kField, key(NavigationKey::Backspace));
  ASSERT_TRUE(out && out->holds<TextInputEvent>());
  EXPECT_EQ(*out->get<TextInputEvent>(), (TextInputEvent{TextInputEvent::Kind::Changed, "abcd"}));
}

// pointer_char_index maps an x to a caret index between 0 and the count 11, measuring from 16 past
// the rect's left edge: the rect starting at 100 needs 116 plus two widths to reach index 2. A
// huge x clamps to 11 and NaN gives 0.
TEST(TextInputWidget, PointerPlacesAndDragsTheCaret) {
  struct IndexCase {
    Rect rect;
    float x;
    std::uint64_t index;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& c : std::vector<IndexCase>{{kField, 5, 0},
                                              {kField, 16 + 8.7f * 3 + 1, 3},
                                              {Rect{0, 0, 300, 30}, 16 + 7.54f * 3 + 1, 3},
                                              {Rect{0, 0, 300, 30}, 16 + 8.7f * 3 + 1, 3},
                                              {Rect{100, 0, 400, 42}, 116 + 8.7f * 2 + 1, 2},
                                              {kField, 1e30f, 11},
                                              {kField, nan, 0}}) {
    EXPECT_EQ(ti::pointer_char_index(c.rect, c.x, 11), c.index) << c.x;
  }

  ti::TextInput field("hello world");
  const float at3 = 16 + 8.7f * 3 + 1;
  const float at8 = 16 + 8.7f * 8 + 1;
  // Routing order for a press, a drag inside the field, a release.
  ti::text_input_on_event(field, kField, move(at3, 20));
  ti::text_input_on_event(field, kField, focus(true));
  ti::text_input_on_event(field, kField, press(at3, 20));
  EXPECT_EQ(field.header().pressed, 1);
  EXPECT_EQ(field.model.cursor, 3u);
  ti::text_input_on_event(field, kField, move(at8, 20));
  ti::text_input_on_event(field, kField, release(at8, 20));
  EXPECT_EQ(field.model.cursor, 8u);
  EXPECT_EQ(field.model.anchor, 3u);
  EXPECT_EQ(field.copy_text(), std::optional<std::string_view>("lo wor"));  // inclusive: 3..8
  ti::text_input_on_event(field, kField, move(5, 20));                     // not pressed any more
  EXPECT_EQ(field.model.cursor, 8u);
  // A secondary press or a press outside leaves the caret.
  ti::text_input_on_event(field, kField, press(5, 20, 1));
  ti::text_input_on_event(field, kField, press(500, 20));
  EXPECT_EQ(field.model.cursor, 8u);
  // Neither of those presses set the pressed flag.
  EXPECT_EQ(field.header().pressed, 0);
}

// The double press selects the word under the pointer, and the press and release delivered after
// it leave that word selected; none of these events changes the text, so each returns nothing.
TEST(TextInputWidget, DoubleClickKeepsTheWordSelected) {
  ti::TextInput field("hello world");
  const float on_world = 16 + 8.7f * 7 + 1;
  // A double click as routing delivers it to a widget that maps the double
  // press to no message: press, release, double press, press, release.
  for (const WidgetEvent& e : {move(on_world, 20), focus(true), press(on_world, 20), release(on_world, 20),
                               double_press(on_world, 20), press(on_world, 20), release(on_world, 20)}) {
    EXPECT_EQ(ti::text_input_on_event(field, kField, e), std::nullopt);
  }
  EXPECT_EQ(field.copy_text(), std::optional<std::string_view>("world"));
  EXPECT_EQ(field.header().pressed, 0);
  // The next single press places the caret again.
  ti::text_input_on_event(field, kField, press(16 + 8.7f * 2 + 1, 20));
  // The single press collapses the selection to a caret at 2.
  EXPECT_EQ(field.model, (TextInputModel{"hello world", 2, 2}));
  EXPECT_EQ(field.copy_text(), std::nullopt);
}

// With only a caret, neither copy_text nor text_value gives anything; anchor 6 and cursor 10
// select, inclusive, the five characters of world, which text_value returns as its own string.
TEST(TextInputWidget, CopyGivesTheSelection) {
  ti::TextInput field("hello world");
  EXPECT_TRUE(field.exposes_text());
  EXPECT_FALSE(field.wants_pointer_moves());
  EXPECT_EQ(field.copy_text(), std::nullopt);  // caret only
  EXPECT_EQ(field.text_value(), std::nullopt);
  field.model.anchor = 6;
  field.model.cursor = 10;
  EXPECT_EQ(field.copy_text(), std::optional<std::string_view>("world"));
  EXPECT_EQ(field.text_value(), std::optional<std::string>("world"));
}

// retain_state keeps the previous cursor and anchor only when the text is the same; hello! and the
// differently cased Hello each get a caret at their own end, 6 and 5.
TEST(TextInputWidget, RetainKeepsTheCursorOnlyForTheSameText) {
  ti::TextInput previous("hello");
  previous.model.cursor = 1;
  previous.model.anchor = 3;
  struct RetainCase {
    std::string new_text;
    TextInputModel expect;
  };
  for (const auto& c : std::vector<RetainCase>{{"hello", {"hello", 1, 3}},
                                               {"hello!", {"hello!", 6, 6}},
                                               {"Hello", {"Hello", 5, 5}}}) {
    ti::TextInput fresh(c.new_text);
    fresh.retain_state(previous);
    EXPECT_EQ(fresh.model, c.expect) << c.new_text;
  }
  // A previous widget of another type gives nothing.
  struct Other : gw::WidgetBase<Other> {};
  ti::TextInput fresh("hello");
  fresh.retain_state(Other{});
  EXPECT_EQ(fresh.model, (TextInputModel{"hello", 5, 5}));
}

// Each byte that is not UTF-8 becomes the three-byte replacement sequence, so the text is valid
// and the caret at 10 counts characters: c, a, f, a replacement, a space, another replacement and
// .wav. WordLeft reports nothing since it only moves, and the DeleteForward after it removes the
// first character, so the caret stood at 0.
TEST(TextInputWidget, TextThatIsNotUtf8IsShownThroughALossyCopy) {
  const std::string name = "caf\xe9 \xff.wav";  // a Latin-1 file name
  ti::TextInput field(name);
  EXPECT_TRUE(support::utf8::is_valid(field.model.text));
  EXPECT_EQ(field.model.text, "caf\xef\xbf\xbd \xef\xbf\xbd.wav");
  EXPECT_EQ(field.model.cursor, 10u);
  ti::text_input_on_event(field, kField, focus(true));
  ti::text_input_on_event(field, kField, edit(Kind::SelectAll));
  const auto copied = field.copy_text();
  ASSERT_TRUE(copied.has_value());
  EXPECT_TRUE(support::utf8::is_valid(*copied));
  EXPECT_EQ(ti::text_input_on_event(field, kField, edit(Kind::WordLeft)), std::nullopt);
  EXPECT_EQ(ti::text_input_on_event(field, kField, edit(Kind::DeleteForward)),
            changed("af\xef\xbf\xbd \xef\xbf\xbd.wav"));
}

}  // namespace
}  // namespace widgets_test
