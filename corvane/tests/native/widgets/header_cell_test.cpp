// The details list's header cells (the push button they wrap and their three
// mappers, up to a column reorder by a dragged header), and the text input
// painting itself through the text box once the native layer installed it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/details_list/cells.h"
#include "application/details_list/header_drag.h"
#include "application/details_list/model.h"
#include "gui/element/element.h"
#include "gui_runtime/native_plume/widgets/button_body.h"
#include "gui_runtime/native_plume/widgets/header_cell.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "gui_runtime/native_plume/widgets/text_box.h"
#include "widget_events.h"
#include "widgets/primitives/text_input/widget.h"

namespace {

using namespace corvane::gui_runtime::native_plume::widgets;
namespace dl = corvane::application::details_list;
namespace el = corvane::gui::element;
namespace w = corvane::gui::widget;
namespace item = corvane::gui::paint::item;
namespace theme = corvane::gui::theme;
namespace ti = corvane::widgets::primitives::text_input;
using Kind = PushButtonOutcome::Kind;
using P = dl::HeaderDragPhase;
using namespace widget_test;

// What an application's header messages carry, all in one record.
struct Msg {
  // what tags the kind of message, and text holds the key it names. x and y are set only by drags
  // and context presses, and phase only by drags.
  std::string what;
  std::string text;
  float x = 0.0f;
  float y = 0.0f;
  std::optional<P> phase;
  // Defaulted equality lets whole messages be compared in expectations.
  friend bool operator==(const Msg&, const Msg&) = default;
};

// The column callbacks, in order, are the activation message with its key, a message for outcomes
// with nothing to do, and the drag message with phase, position and key.
const ColumnHeaderMessages<Msg> kColumnMessages{
    [](std::string key) { return Msg{"sort", std::move(key)}; },
    [] { return Msg{"noop", ""}; },
    [](P phase, float x, float y, std::string key) { return Msg{"drag", std::move(key), x, y, phase}; },
};

// The context callbacks are a secondary press with its position and key, and a plain selection
// with its key.
const ContextCellMessages<Msg> kContextMessages{
    [](float x, float y, std::string key) { return Msg{"context", std::move(key), x, y}; },
    [](std::string key) { return Msg{"select", std::move(key)}; },
};

// Labels are shared strings, so this helper wraps a literal through the element layer's helper.
std::shared_ptr<const std::string> text(const char* s) { return el::arc_str_from_string(s); }

// Takes the widget out of a widget element's builder and casts it to a push button, marking the
// test failed when the cast gives null.
const PushButton& button_of(const el::Element& e) {
  const auto* button = w::widget_cast<PushButton>(*std::get<el::kind::Widget>(e.kind).builder->widget);
  EXPECT_NE(button, nullptr);
  return *button;
}

// Runs the element's mapper on an output and unpacks a Msg, giving nothing when the mapped result
// carries no Msg.
std::optional<Msg> map(const el::Element& e, const w::WidgetOutput& out) {
  const auto& mapper = std::get<el::kind::Widget>(e.kind).builder->mapper;
  EXPECT_NE(mapper, nullptr);
  return w::take_message<Msg>((*mapper)(out));
}

TEST(HeaderCellTest, ButtonFromTheSpec) {
  struct Case {
    const char* label;
    bool secondary_press;
    bool draggable;
  };
  // Labels run from empty to eight two-byte characters, and the cases cover each mix of the
  // secondary-press and drag flags.
  for (const Case& c : {Case{"Name", false, false}, Case{"Modified", true, false}, Case{"", false, true},
                        Case{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true, true}}) {
    SCOPED_TRACE(c.label);
    const auto button = new_header_cell_button(
        {.label = text(c.label), .role = 2, .tone = 1, .secondary_press = c.secondary_press, .draggable = c.draggable});
    EXPECT_EQ(*button->label, c.label);
    EXPECT_EQ(button->label_alignment, 1);
    EXPECT_EQ(button->secondary_click_enabled, c.secondary_press);
    EXPECT_EQ(button->drag_enabled, c.draggable ? 1 : 0);
    // A new button is neither tracking a press inside nor in the middle of a drag.
    EXPECT_FALSE(button->inside_while_pressed || button->drag_started);
    // The header is the header cell's, whatever the element's style says.
    const w::WidgetLayout& h = button->header();
    const w::WidgetLayout expected = dl::header_cell_layout(c.label);
    EXPECT_EQ(h.size, expected.size);
    EXPECT_EQ(h.size, dl::estimate_header_cell_size(c.label));
    // Role 2 and tone 1 from the spec do not reach the header, which stays Panel and Neutral.
    EXPECT_EQ(h.role, static_cast<std::uint8_t>(theme::StyleRole::Panel));
    EXPECT_EQ(h.tone, static_cast<std::uint8_t>(theme::Tone::Neutral));
    EXPECT_EQ(h.focus(), w::FocusMode::TabStop);
    EXPECT_TRUE(h.focus_ring && h.visible && !h.unclipped && !h.pointer_sensitive);
    // Adding the state flags together checks that every one of them starts at 0.
    EXPECT_EQ(h.hovered + h.pressed + h.focused + h.selected + h.active + h.disabled + h.state_extra, 0);
    EXPECT_FALSE(button->wants_pointer_moves());
  }
  // Eight two-byte characters size like eight letters: 9 * 8 + 36.
  EXPECT_EQ(new_header_cell_button({.label = text("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9")})
                ->header()
                .size.natural_size.width,
            108.0f);
  // A missing label sizes like an empty one.
  EXPECT_EQ(new_header_cell_button({})->header().size, dl::estimate_header_cell_size(""));
}

TEST(HeaderCellTest, ElementStyleComesFromTheSpec) {
  struct Case {
    std::uint8_t role;
    std::uint8_t tone;
    std::optional<corvane::gui::tree::ElementStyle> style;
  };
  // Role and tone map to an element style: 0 and 2 give Flat and Muted, 1 and 1 give Panel and
  // Accent, and 3 and 4 give no style.
  for (const Case& c : {Case{3, 4, std::nullopt},
                        Case{0, 2, corvane::gui::tree::ElementStyle{theme::StyleRole::Flat, theme::Tone::Muted, false}},
                        Case{1, 1, corvane::gui::tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Accent,
                                                                    false}}}) {
    const HeaderCellSpec spec{.label = text("Size"), .role = c.role, .tone = c.tone};
    // The plain, column and context wrappers must all agree: no explicit id, no key, and the
    // spec's label on the button.
    for (const el::Element& e : {wrap_text_button(spec, Msg{"toggle", ""}),
                                 wrap_column_header_cell(spec, "size", "size", kColumnMessages),
                                 wrap_context_cell(spec, "a", "b", kContextMessages)}) {
      EXPECT_EQ(e.style, c.style) << int(c.role);
      EXPECT_FALSE(e.explicit_id);
      EXPECT_FALSE(e.key.has_value());
      EXPECT_EQ(*button_of(e).label, "Size");
    }
  }
}

TEST(HeaderCellTest, MappersTurnOutcomesIntoMessages) {
  // Both flags are on, so every outcome kind can reach the mappers, drags and secondary clicks
  // included.
  const HeaderCellSpec spec{.label = text("Size"), .secondary_press = true, .draggable = true};
  const el::Element message = wrap_text_button(spec, Msg{"toggle", "menu"});
  // The column cell's first key is what activation sorts by, and the second is what drags carry.
  const el::Element column = wrap_column_header_cell(spec, "sort-size", "size", kColumnMessages);
  // The context cell's first key goes with secondary clicks, and the second with every other
  // outcome.
  const el::Element context = wrap_context_cell(spec, "source-1", "source-2", kContextMessages);
  struct Case {
    PushButtonOutcome outcome;
    Msg message;
    Msg column;
    Msg context;
  };
  const Msg toggle{"toggle", "menu"};
  const Msg select{"select", "source-2"};
  // The plain wrapper sends its fixed toggle for every outcome. The column cell turns secondary
  // clicks into the noop message. The context cell selects on every outcome except a secondary
  // click.
  const std::vector<Case> cases = {
      {{Kind::DragStart, 10, 20}, toggle, {"drag", "size", 10, 20, P::Started}, select},
      {{Kind::DragMove, 30, 21}, toggle, {"drag", "size", 30, 21, P::Moved}, select},
      {{Kind::DragEnd, 40, 22}, toggle, {"drag", "size", 40, 22, P::Ended}, select},
      {{Kind::Activate}, toggle, {"sort", "sort-size"}, select},
      {{Kind::SecondaryClick, 5, 6}, toggle, {"noop", ""}, {"context", "source-1", 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome.kind));
    // Twice: each output gets its own copy of the captured texts.
    for (int i = 0; i < 2; ++i) {
      const w::WidgetOutput out = w::WidgetOutput::make(c.outcome);
      EXPECT_EQ(map(message, out), c.message);
      EXPECT_EQ(map(column, out), c.column);
      EXPECT_EQ(map(context, out), c.context);
    }
  }
  // Outputs of other widgets give nothing.
  for (const el::Element* e : {&message, &column, &context}) {
    // A unit output and a text input's event are not push button outcomes, so no mapper gives a
    // message.
    EXPECT_EQ(map(*e, w::WidgetOutput::unit()), std::nullopt);
    EXPECT_EQ(map(*e, w::WidgetOutput::make(ti::TextInputEvent{})), std::nullopt);
  }
}

// The header of "rating", dragged by the pointer, reorders the columns
// through the application's update of its drag messages.
TEST(HeaderCellTest, DraggedHeaderReordersTheColumns) {
  // Columns are given as key, label and width, with rating starting second.
  dl::DetailsListModel model{{{"name", "Name", 240},
                              {"rating", "Rating", 68},
                              {"collection", "Col", 58},
                              {"extension", "Ext", 54}}};
  dl::ColumnHeaderDrag drag;
  const el::Element cell = wrap_column_header_cell({.label = text("Rating"), .draggable = true}, "rating", "rating",
                                                   kColumnMessages);
  auto& builder = std::get<el::kind::Widget>(cell.kind).builder;
  // The cell after "name" in a row starting at 21: 21 + 240 + 10.
  const w::Rect rect{271, 0, 339, 36};
  std::vector<Msg> sent;
  // The press alone emits nothing. The first move, 5 units on, starts the drag, the next two moves
  // move it, and the release ends it: four messages in all.
  for (const w::WidgetEvent& e : {press(300, 18), move(305, 18), move(380, 18), move(480, 18), release(480, 18)}) {
    if (auto out = builder->widget->on_event(rect, e)) {
      auto msg = w::take_message<Msg>((*builder->mapper)(*out));
      ASSERT_TRUE(msg.has_value());
      sent.push_back(*msg);
      // Only drag messages go to the application's update, carrying the phase, the key and the
      // pointer's x.
      if (msg->what == "drag") dl::apply_column_header_drag(drag, model, *msg->phase, msg->text, msg->x);
    }
  }
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent.front(), (Msg{"drag", "rating", 305, 18, P::Started}));
  EXPECT_EQ(sent.back(), (Msg{"drag", "rating", 480, 18, P::Ended}));
  // Started at 305: the row's left edge 305 - 250 - 34 = 21; midpoints of
  // the others from there: name 141, collection 378, extension 444.
  std::vector<std::string> keys;
  // The drop at 480 lies past extension's midpoint of 444, so rating ends up last while the other
  // columns keep their order.
  for (const auto& c : model.columns) keys.push_back(c.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "collection", "extension", "rating"}));
  // Ending the drag leaves no dragged key behind.
  EXPECT_FALSE(drag.key.has_value());
}

// ---- The text input's paint -----------------------------------------------

// Restores the process's painter when a test ends.
struct PainterGuard {
  // The painter installed when a test begins is saved here and put back by the destructor, so
  // installs made during the test do not outlive it.
  ti::TextInputPainter saved = ti::installed_text_input_painter();
  ~PainterGuard() { ti::install_text_input_painter(saved); }
};

TEST(TextInputPaintTest, PaintsThroughTheTextBoxOnceInstalled) {
  PainterGuard guard;
  const theme::Theme t = theme::default_theme();
  // A default layout output is passed to every paint call below.
  const corvane::gui::layout_core::engine::LayoutOutput layout;
  // Selection {1, 3} shows up as anchor 1 and cursor 3 in the painted item.
  dl::TextCell cell = dl::new_details_list_text_cell(
      {.selection = std::pair<std::uint64_t, std::uint64_t>{1, 3}, .text = "h\xc3\xa9llo", .placeholder = "Name"});
  ti::TextInput& input = cell.input;
  input.header().id = 7;
  input.header().focused = 1;
  const w::Rect rect{10, 10, 290, 52};

  // With no painter installed, the input paints nothing at all.
  ti::install_text_input_painter(nullptr);
  corvane::gui::paint::PaintPlan none;
  input.paint(none, rect, layout, t);
  EXPECT_TRUE(none.items.empty());

  // Installing the text box painter registers paint_text_input_box as the process-wide text input
  // painter.
  install_text_box_painter();
  EXPECT_EQ(ti::installed_text_input_painter(), &paint_text_input_box);
  corvane::gui::paint::PaintPlan painted;
  input.paint(painted, rect, layout, t);
  // The expected plan comes straight from paint_text_box with the input's own header and fields,
  // so the two paths can be compared item by item.
  corvane::gui::paint::PaintPlan expected;
  paint_text_box(expected,
                 {.header = input.header(), .text = "h\xc3\xa9llo", .cursor = 3, .anchor = 1,
                  .placeholder = input.placeholder},
                 rect, t);
  // Fill, border, focus ring, then the text-input item the renderer lays out.
  ASSERT_EQ(painted.items.size(), 4u);
  ASSERT_EQ(expected.items.size(), 4u);
  // For all four items only the item kinds are compared here; their fields are checked one by one
  // below.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(painted.items[i].index(), expected.items[i].index()) << i;
  EXPECT_EQ(std::get<item::FillRect>(painted.items[0]).rect, rect);
  // The focus ring sits one unit outside the rect on every side.
  EXPECT_EQ(std::get<item::StrokeRect>(painted.items[2]).rect, inset_rect(rect, -1, -1));
  const auto& got = std::get<item::TextInput>(painted.items[3]);
  const auto& want = std::get<item::TextInput>(expected.items[3]);
  EXPECT_EQ(got.text, "h\xc3\xa9llo");
  EXPECT_EQ(got.cursor, 3u);
  EXPECT_EQ(got.anchor, 1u);
  ASSERT_NE(got.placeholder, nullptr);
  EXPECT_EQ(*got.placeholder, "Name");
  EXPECT_EQ(got.owner, 7u);
  EXPECT_EQ(got.rect, want.rect);
  EXPECT_EQ(got.font_size, want.font_size);
  EXPECT_EQ(got.baseline_offset, want.baseline_offset);
  EXPECT_EQ(got.text_color, want.text_color);
  // State 1 reflects the focused header.
  EXPECT_EQ(got.state, 1u);

  // An underline-only field paints only its bottom line before the text.
  input.underline_only = true;
  corvane::gui::paint::PaintPlan underline;
  input.paint(underline, rect, layout, t);
  ASSERT_EQ(underline.items.size(), 2u);
  // The underline is the rect's bottom row, y 51 to 52.
  EXPECT_EQ(std::get<item::StrokeRect>(underline.items[0]).rect, (w::Rect{10, 51, 290, 52}));
  EXPECT_TRUE(std::holds_alternative<item::TextInput>(underline.items[1]));

  // A hidden field paints nothing, even when asked directly.
  input.header().visible = false;
  corvane::gui::paint::PaintPlan hidden;
  input.paint(hidden, rect, layout, t);
  EXPECT_TRUE(hidden.items.empty());
}

}  // namespace
