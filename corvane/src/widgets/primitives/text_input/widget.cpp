/*
 * Turns widget events into edits of the TextInput's model and hands Changed, Submitted and
 * TabPressed events to the application through on_event. Pointer events set the hover, focus and
 * pressed flags in the header and place the cursor through pointer_char_index. A double press
 * selects a word and sets a flag that lets the following press keep that selection. Key, character
 * and edit-command events reach the model only while the field is focused and editable. Painting
 * goes through a process-wide painter pointer that the native layer installs.
 */
#include "widgets/primitives/text_input/widget.h"

#include <atomic>
#include <cmath>
#include <utility>
#include <variant>

#include "support/saturating.h"
#include "support/utf8_text.h"
#include "widgets/primitives/geometry.h"

namespace corvane::widgets::primitives::text_input {

namespace gw = gui::widget;

namespace {

// Characters a field never takes: controls, and values that are not Unicode
// scalar values (surrogates, anything above U+10FFFF).
bool refused_character(char32_t c) {
  // A typed tab is refused like any other control here, whereas sanitize_input_text turns a tab in
  // pasted text into a space.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

TextInputEvent event_of(TextInputEvent::Kind kind, const TextInputModel& model) { return {kind, model.text}; }

// A plain function pointer held in an atomic, so installing and painting may run on different
// threads; the release store pairs with the acquire load below.
std::atomic<TextInputPainter> g_painter{nullptr};

}  // namespace

TextInput::TextInput(std::string text) {
  model.text = validated_text(std::move(text));
  // Cursor and anchor both at n make an empty selection under the inclusive rule, with the caret
  // after the last character.
  model.cursor = model.anchor = char_count(model.text);
}

std::uint64_t pointer_char_index(Rect rect, float x, std::uint64_t n) {
  // Example: a 30 px high field at rect.x0 = 100 with the pointer at x = 140 gives offset 24, and
  // 24 / 7.54 = 3.18 floors to index 3 when n is at least 3.
  const float char_width = rect.height() >= 42.0f ? 8.7f : 7.54f;
  const float offset = x - rect.x0 - 16.0f;
  const float clamped = offset > 0.0f ? offset : 0.0f;  // NaN gives 0
  // saturating_cast keeps a huge quotient from wrapping, and the result is then clamped to n.
  const auto index = support::saturating_cast<std::uint64_t>(std::floor(clamped / char_width));
  return index < n ? index : n;
}

std::optional<TextInputEvent> text_input_on_event(TextInput& input, Rect rect, WidgetEvent event) {
  gw::WidgetLayout& h = input.header_;
  TextInputModel& model = input.model;
  // The flag lives for one event only: it is read and cleared on every event, and only a double
  // press sets it again or a focus gain keeps it.
  const bool after_double_press = std::exchange(input.word_selected_by_double_press_, false);
  auto index_at = [&](float x) { return pointer_char_index(rect, x, char_count(model.text)); };
  using Kind = TextInputEvent::Kind;

  if (const auto* e = std::get_if<gw::PointerMoveEvent>(&event)) {
    h.hovered = point_inside(rect, e->x, e->y) ? 1 : 0;
    // While the button is held, a move sets only the cursor; the anchor stays where the press put
    // it, so dragging extends the selection.
    if (h.pressed != 0) model.cursor = index_at(e->x);
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::PointerPressEvent>(&event)) {
    if (e->button != 0 || !point_inside(rect, e->x, e->y)) return std::nullopt;
    h.focused = h.hovered = 1;
    // Focus is still taken, but cursor and anchor are left alone and pressed stays 0, so later
    // moves do not drag the cursor off the word.
    if (after_double_press) return std::nullopt;  // the word stays selected
    h.pressed = 1;
    model.cursor = model.anchor = index_at(e->x);
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::PointerDoublePressEvent>(&event)) {
    if (e->button != 0 || !point_inside(rect, e->x, e->y)) return std::nullopt;
    h.focused = h.hovered = 1;
    // Clearing pressed stops pointer moves after a double press from moving the cursor away from
    // the selected word.
    h.pressed = 0;
    input.word_selected_by_double_press_ = select_word_at(model, index_at(e->x));
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::PointerReleaseEvent>(&event)) {
    // A release is handled even outside the rect, so a drag that leaves the field still ends.
    if (e->button == 0) h.pressed = 0;
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::FocusChangedEvent>(&event)) {
    h.focused = e->gained ? 1 : 0;
    // Routing may move the focus between a double press and its press.
    input.word_selected_by_double_press_ = after_double_press && e->gained;
    return std::nullopt;
  }
  // Pointer and focus events above are handled even in a disabled field; the key, character and
  // edit events below need focus and editability.
  if (h.focused == 0 || !input.editable()) return std::nullopt;  // the event (and its text) is dropped

  if (const auto* e = std::get_if<gw::NavigationKeyEvent>(&event)) {
    if (e->code == gw::NavigationKey::Enter) {
      // Enter never edits the text; it reports Submitted only when submit_on_enter is set.
      if (input.submit_on_enter) return event_of(Kind::Submitted, model);
      return std::nullopt;
    }
    if (e->code == gw::NavigationKey::Tab) return event_of(Kind::TabPressed, model);
    if (apply_navigation_key(model, e->code)) return event_of(Kind::Changed, model);
    return std::nullopt;
  }
  if (const auto* e = std::get_if<gw::CharacterEvent>(&event)) {
    if (refused_character(e->code_point)) return std::nullopt;
    std::string typed;
    // The code point is encoded to UTF-8 so it takes the same insert path as a pasted string, with
    // max_chars passed along.
    support::utf8::append(typed, e->code_point);
    if (insert_text(model, typed, input.max_chars)) return event_of(Kind::Changed, model);
    return std::nullopt;
  }
  if (auto* e = std::get_if<gw::TextEditEvent>(&event)) {
    if (apply_text_edit_command(model, e->command, input.max_chars)) return event_of(Kind::Changed, model);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<WidgetOutput> TextInput::on_event(Rect rect, WidgetEvent event) {
  // Only a produced event becomes widget output; every other event ends here with no output.
  std::optional<TextInputEvent> produced = text_input_on_event(*this, rect, std::move(event));
  if (!produced) return std::nullopt;
  return WidgetOutput::make(std::move(*produced));
}

void TextInput::retain_state(const gw::Widget& previous) {
  const TextInput* p = gw::widget_cast<TextInput>(previous);
  // Cursor and anchor are character indices into the text, so they carry over only when the text
  // is identical; otherwise the new widget keeps its own positions.
  if (p == nullptr || p->model.text != model.text) return;
  model.cursor = p->model.cursor;
  model.anchor = p->model.anchor;
}

std::optional<std::string_view> TextInput::copy_text() const { return selected_text(model); }

std::optional<std::string> TextInput::text_value() const {
  const auto selected = selected_text(model);
  if (!selected) return std::nullopt;
  return std::string(*selected);
}

void TextInput::paint(gui::paint::PaintPlan& plan, Rect rect, const gui::layout_core::engine::LayoutOutput&,
                      const gui::theme::Theme& theme) const {
  // Nothing is drawn while no painter is installed.
  if (const TextInputPainter painter = installed_text_input_painter()) painter(plan, *this, rect, theme);
}

void install_text_input_painter(TextInputPainter painter) { g_painter.store(painter, std::memory_order_release); }

TextInputPainter installed_text_input_painter() { return g_painter.load(std::memory_order_acquire); }

}  // namespace corvane::widgets::primitives::text_input
