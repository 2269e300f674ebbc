// The text input widget: a single-line editable field over a TextInputModel.
// It turns pointer, key, character and edit-command events into model
// changes and hands Changed, Submitted and TabPressed events to the
// application as its widget output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/paint/plan.h"
#include "gui/theme/theme.h"
#include "gui/widget/widget.h"
#include "widgets/primitives/text_input/model.h"

namespace corvane::widgets::primitives::text_input {

using gui::widget::Rect;
using gui::widget::WidgetEvent;
using gui::widget::WidgetOutput;

// What the text input hands to the application: the kind and a copy of the
// current text. It is also the widget's output type.
struct TextInputEvent {
  enum class Kind : std::uint8_t { Changed = 0, Submitted = 1, TabPressed = 2 };
  Kind kind = Kind::Changed;
  std::string text;
  friend bool operator==(const TextInputEvent&, const TextInputEvent&) = default;
};

class TextInput : public gui::widget::WidgetBase<TextInput> {
 public:
  TextInput() = default;
  // The text is validated: text that is not UTF-8 (a file name from disk,
  // say) is shown through a lossy copy; the caller keeps the original bytes.
  // The caret stands after the last character.
  explicit TextInput(std::string text);

  std::optional<std::uint64_t> max_chars;
  bool submit_on_enter = false;
  TextInputModel model;
  gui::paint::SharedText placeholder;  // null when none; shown while the text is empty
  bool underline_only = false;    // a bottom line instead of a box

  gui::widget::WidgetLayout& header() { return header_; }
  const gui::widget::WidgetLayout& header() const { return header_; }

  // Neither disabled nor blocked by state_extra.
  bool editable() const { return header_.disabled == 0 && header_.state_extra == 0; }

  std::optional<WidgetOutput> on_event(Rect rect, WidgetEvent event) override;
  // Takes the previous cursor and anchor only when the previous widget is a
  // text input with byte-for-byte the same text.
  void retain_state(const gui::widget::Widget& previous) override;
  bool exposes_text() const override { return true; }
  bool wants_pointer_moves() const override { return false; }
  // Both copy queries give the selected text, none for an empty selection.
  std::optional<std::string_view> copy_text() const override;
  std::optional<std::string> text_value() const override;
  // Through the installed text input painter; nothing while none is
  // installed.
  void paint(gui::paint::PaintPlan& plan, Rect rect, const gui::layout_core::engine::LayoutOutput& layout,
             const gui::theme::Theme& theme) const override;

 private:
  friend std::optional<TextInputEvent> text_input_on_event(TextInput&, Rect, WidgetEvent);
  // A double press just selected a word: the ordinary press that routing
  // sends after a double press it did not map to a message keeps it.
  bool word_selected_by_double_press_ = false;
};

// The character index under pointer x: 16 px text inset, 8.7 px per
// character in a field at least 42 px high, else 7.54 px; at most `n`.
std::uint64_t pointer_char_index(Rect rect, float x, std::uint64_t n);

std::optional<TextInputEvent> text_input_on_event(TextInput& input, Rect rect, WidgetEvent event);

// The seam between the field's editing state here and the text-edit drawing
// of the native layer: the frame and one text-input item that the renderer
// lays out. The native layer installs it once before any view is painted; a
// null painter uninstalls it.
using TextInputPainter = void (*)(gui::paint::PaintPlan& plan, const TextInput& input, Rect rect,
                                  const gui::theme::Theme& theme);
void install_text_input_painter(TextInputPainter painter);
TextInputPainter installed_text_input_painter();

}  // namespace corvane::widgets::primitives::text_input
