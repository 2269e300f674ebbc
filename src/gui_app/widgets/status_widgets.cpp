/*
 * Implements the status, menu and overlay widgets. Each constructor fixes a size and focus mode
 * through fixed_header. Each on_event turns pointer or key events into a GuiMessage, a
 * folder-browser message or a SampleListDrop. Each paint pushes fill, stroke and text items owned
 * by the header's node id. The pill, the progress bar and the menu item share apply_click_rule,
 * which keeps hovered and pressed in the header. Because StatefulWidget carries that header across
 * a rebuild, a press in one frame and a release in a later one still make a click. The overlays,
 * the input blocker and the drop targets never write hover or press state in on_event.
 */
#include "gui_app/widgets/status_widgets.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "gui/element/element.h"
#include "gui_app/widgets/paint_helpers.h"
#include "gui_app/widgets/row_events.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace paint = corvane::gui::paint;
using corvane::gui::theme::Rgba;
using sw::Rect;

// Minimum and maximum size are both (w, h), so layout can neither stretch nor shrink the widget.
// The first SizeSpec field stays empty. Pointer sensitivity is on for every caller;
// WaveformDropHoverVisual turns it off afterwards.
sw::WidgetLayout fixed_header(float w, float h, sw::FocusMode focus) {
  sw::WidgetLayout l;
  l.size = sw::SizeSpec{std::nullopt, {w, h}, {w, h}};
  l.focus_mode = static_cast<std::uint8_t>(focus);
  l.pointer_sensitive = true;
  return l;
}

using paint_helpers::fill;
using paint_helpers::in_rect;
using paint_helpers::stroke;

// The std::string overload of paint_helpers::text takes its string by value, so `s` is copied here
// before it is converted to shared text.
void label_text(paint::PaintPlan& plan, const std::string& s, Rect r, corvane::gui::NodeId id, float size, Rgba c,
                std::uint8_t align, float baseline) {
  paint_helpers::text(plan, s, r, id, size, c, align, baseline);
}

}  // namespace

// Worked case: a primary press inside sets pressed, the pointer leaves, and the release lands
// outside. Pressed was 1 but `in` is false, so no click is reported and hovered ends at 0.
bool apply_click_rule(sw::WidgetLayout& h, const Rect& rect, const sw::WidgetEvent& event) {
  // A move only updates hovered. It never clears pressed, so dragging out and back in before
  // releasing still clicks.
  if (auto* m = std::get_if<sw::PointerMoveEvent>(&event)) {
    h.hovered = in_rect(rect, m->x, m->y);
  } else if (auto* p = std::get_if<sw::PointerPressEvent>(&event)) {
    // A press with another button, or outside the rect, leaves the header untouched.
    if (p->button == 0 && in_rect(rect, p->x, p->y)) {
      h.hovered = 1;
      h.pressed = 1;
    }
  } else if (auto* r = std::get_if<sw::PointerReleaseEvent>(&event)) {
    // A release of any non-primary button clears pressed. A primary press still in progress can
    // therefore no longer complete as a click.
    if (r->button != 0) {
      h.pressed = 0;
      return false;
    }
    const bool in = in_rect(rect, r->x, r->y);
    // A click needs both halves: pressed set by an earlier primary press inside, and this primary
    // release inside.
    const bool clicked = h.pressed && in;
    h.pressed = 0;
    h.hovered = in;
    return clicked;
  }
  return false;
}

// ---- AudioEnginePill ----------------------------------------------------------

AudioEnginePill::AudioEnginePill(std::string text) : label(std::move(text)) {
  // Fixed at 54 x 18 and focusable, so keyboard navigation can reach it.
  header_ = fixed_header(54.0f, 18.0f, sw::FocusMode::Focusable);
}

// Checks run in order: focus change, navigation key, then the pointer path through the click rule.
std::optional<sw::WidgetOutput> AudioEnginePill::on_event(Rect rect, sw::WidgetEvent event) {
  const GuiMessage toggle = messages::ToggleAudioSettings{};
  if (auto* f = std::get_if<sw::FocusChangedEvent>(&event)) {
    header_.focused = f->gained;
    // Losing focus clears pressed, so a press begun before focus left cannot finish as a click.
    if (!f->gained) header_.pressed = 0;
    return std::nullopt;
  }
  if (auto* k = std::get_if<sw::NavigationKeyEvent>(&event)) {
    // Keys act only while focused, and only Enter or Space. Every navigation key returns before
    // the pointer code runs.
    if (header_.focused && (k->code == sw::NavigationKey::Enter || k->code == sw::NavigationKey::Space))
      return sw::WidgetOutput::make(toggle);
    return std::nullopt;
  }
  if (auto* p = std::get_if<sw::PointerPressEvent>(&event)) {
    // A primary press inside takes focus and then falls through, so the click rule below still
    // records the press.
    if (p->button == 0 && in_rect(rect, p->x, p->y)) header_.focused = 1;
  }
  if (apply_click_rule(header_, rect, event)) return sw::WidgetOutput::make(toggle);
  return std::nullopt;
}

void AudioEnginePill::paint(paint::PaintPlan& plan, Rect r, const corvane::gui::layout_core::engine::LayoutOutput&,
                            const corvane::gui::theme::Theme&) const {
  const auto id = header_.id;
  // The `active` fill takes priority over the hover or press shade; `lit` still picks the stroke
  // alpha.
  const bool lit = header_.hovered || header_.pressed;
  fill(plan, r, id, active ? Rgba{50, 54, 56, 245} : lit ? Rgba{42, 43, 44, 245} : Rgba{31, 32, 33, 235});
  // The stroke rect is inset by half a pixel on each side; the focus ring below is drawn 1 px
  // outside the rect instead.
  stroke(plan, Rect{r.x0 + 0.5f, r.y0 + 0.5f, r.x1 - 0.5f, r.y1 - 0.5f}, id, lit ? Rgba{78, 79, 80, 230} : Rgba{78, 79, 80, 165});
  if (header_.focused) stroke(plan, Rect{r.x0 - 1.0f, r.y0 - 1.0f, r.x1 + 1.0f, r.y1 + 1.0f}, id, {255, 112, 86, 190});
  // The label is centred with 5 px padding on each side. For the fixed height of 18, the baseline
  // is round((18 - 9) * 0.5 + 7.02) = round(11.52) = 12.
  label_text(plan, label, Rect{r.x0 + 5.0f, r.y0, r.x1 - 5.0f, r.y1}, id, 9.0f, {183, 184, 184, 235}, 1,
             std::round((r.height() - 9.0f) * 0.5f + 7.02f));
}

// ---- StatusProgressBar --------------------------------------------------------

StatusProgressBar::StatusProgressBar(Mode m, float v) : mode(m), value(v) {
  // Not focusable, so only pointer clicks reach it.
  header_ = fixed_header(1.0f, 1.0f, sw::FocusMode::NotFocusable);
}

std::optional<sw::WidgetOutput> StatusProgressBar::on_event(Rect rect, sw::WidgetEvent event) {
  if (apply_click_rule(header_, rect, event)) return sw::WidgetOutput::make(GuiMessage{messages::ToggleJobDetails{}});
  return std::nullopt;
}

void StatusProgressBar::paint(paint::PaintPlan& plan, Rect r, const corvane::gui::layout_core::engine::LayoutOutput&,
                              const corvane::gui::theme::Theme&) const {
  const auto id = header_.id;
  // The track thickness t is the height clamped to 0..8, centred vertically. Height 20 gives t = 8
  // and top = y0 + 6; height 5 gives t = 5 and top = y0.
  const float width = r.width();
  const float height = r.height();
  const float t = std::max(0.0f, std::min(height, 8.0f));
  const float top = r.y0 + (height - t) / 2.0f;
  fill(plan, Rect{r.x0, top, r.x1, top + t}, id, {48, 50, 51, 210});
  // A bar narrower than 1 px has no room for a segment: the clamp below
  // would have no valid range.
  if (!(width >= 1.0f) || !std::isfinite(value)) return;
  // From here on the width is at least 1, so both clamps below have a valid range.
  const Rgba orange{255, 112, 86, 210};
  // Worked case for width 100: length = 32. A value of 1.25 wraps to phase 0.25, so x = x0 + 0.25
  // * 68 = x0 + 17. A value of -0.25 wraps to 0.75, giving x0 + 51.
  if (mode == Mode::Indeterminate) {
    const float length = std::clamp(0.32f * width, 1.0f, width);
    float phase = std::fmod(value, 1.0f);
    if (phase < 0.0f) phase += 1.0f;
    const float x = r.x0 + phase * std::max(width - length, 0.0f);
    fill(plan, Rect{x, top, x + length, top + t}, id, orange);
    return;
  }
  // Determinate mode shows only the track when the value is zero or negative. Otherwise the filled
  // part is at least 1 px and at most the full width: width 100 with value 0.004 gives 1 px, and
  // value 1.5 gives 100 px.
  if (value <= 0.0f) return;
  fill(plan, Rect{r.x0, top, r.x0 + std::clamp(value * width, 1.0f, width), top + t}, id, orange);
}

// ---- ContextMenuItem ----------------------------------------------------------

ContextMenuItem::ContextMenuItem(std::string text, GuiMessage m) : label(std::move(text)), message(std::move(m)) {
  // Height fixed at 28.
  header_ = fixed_header(1.0f, 28.0f, sw::FocusMode::NotFocusable);
}

std::optional<sw::WidgetOutput> ContextMenuItem::on_event(Rect rect, sw::WidgetEvent event) {
  // Every completed click emits a copy of the stored message, so the item can fire again after a
  // rebuild.
  if (apply_click_rule(header_, rect, event)) return sw::WidgetOutput::make(message);
  return std::nullopt;
}

void ContextMenuItem::paint(paint::PaintPlan& plan, Rect r, const corvane::gui::layout_core::engine::LayoutOutput&,
                            const corvane::gui::theme::Theme&) const {
  const auto id = header_.id;
  fill(plan, r, id, {30, 31, 31, 235});
  // The pressed tint is painted with a higher alpha than the hover tint, on top of the base fill.
  if (header_.hovered || header_.pressed) fill(plan, r, id, header_.pressed ? Rgba{255, 108, 88, 170} : Rgba{255, 108, 88, 155});
  stroke(plan, Rect{r.x0 + 0.5f, r.y0 + 0.5f, r.x1 - 0.5f, r.y1 - 0.5f}, id, {66, 67, 68, 175});
  // The label is start-aligned with 8 px padding. For height 28 the baseline is round(8.5 + 8.58)
  // = 17.
  label_text(plan, label, Rect{r.x0 + 8.0f, r.y0, r.x1 - 8.0f, r.y1}, id, 11.0f, {218, 219, 219, 238}, 0,
             std::round((r.height() - 11.0f) * 0.5f + 8.58f));
}

// ---- Overlays and drop targets ------------------------------------------------

WaveformLoadingVisual::WaveformLoadingVisual(float f) : fraction(f) {
  // Paint only; it has no on_event.
  header_ = fixed_header(1.0f, 1.0f, sw::FocusMode::NotFocusable);
}

void WaveformLoadingVisual::paint(paint::PaintPlan& plan, Rect r, const corvane::gui::layout_core::engine::LayoutOutput&,
                                  const corvane::gui::theme::Theme&) const {
  fill(plan, r, header_.id, {22, 24, 25, 72});
  // Width 200 with fraction 0.25 fills 50 px. Nothing is filled at half a pixel or less, which
  // covers zero and negative fractions. The right edge is capped at r.x1, so a fraction above 1
  // stays inside.
  const float filled = r.width() * fraction;
  if (filled > 0.5f) fill(plan, Rect{r.x0, r.y0, std::min(r.x1, r.x0 + filled), r.y1}, header_.id, {174, 178, 181, 118});
}

WaveformDropHoverVisual::WaveformDropHoverVisual(bool a) : accepted(a) {
  header_ = fixed_header(1.0f, 1.0f, sw::FocusMode::NotFocusable);
  // Paint only: over the canvas it must not become what the pointer hits, or
  // the drop it announces lands on the visual instead of the canvas.
  header_.pointer_sensitive = false;
}

void WaveformDropHoverVisual::paint(paint::PaintPlan& plan, Rect r, const corvane::gui::layout_core::engine::LayoutOutput&,
                                    const corvane::gui::theme::Theme&) const {
  // The body tint is green or red at alpha 56; the same hue at alpha 210 then draws the top and
  // bottom edges.
  Rgba c = accepted ? Rgba{74, 178, 116, 56} : Rgba{214, 62, 62, 56};
  fill(plan, r, header_.id, c);
  // The edge thickness is the height clamped to 1..3. Height 100 gives 3 px edges; height 2 gives
  // two 2 px bars that cover the whole rect.
  const float e = std::min(std::max(r.height(), 1.0f), 3.0f);
  c.a = 210;
  fill(plan, Rect{r.x0, r.y0, r.x1, std::min(r.y1, r.y0 + e)}, header_.id, c);
  fill(plan, Rect{r.x0, std::max(r.y0, r.y1 - e), r.x1, r.y1}, header_.id, c);
}

WaveformInputBlocker::WaveformInputBlocker() { header_ = fixed_header(1.0f, 1.0f, sw::FocusMode::NotFocusable); }

// Pointer moves, presses, releases and drops inside the rect return Noop, whatever the button.
// Wheel, key and any other event kinds, and every position outside, return nothing.
std::optional<sw::WidgetOutput> WaveformInputBlocker::on_event(Rect rect, sw::WidgetEvent event) {
  bool in = false;
  if (auto* m = std::get_if<sw::PointerMoveEvent>(&event)) in = in_rect(rect, m->x, m->y);
  if (auto* p = std::get_if<sw::PointerPressEvent>(&event)) in = in_rect(rect, p->x, p->y);
  if (auto* p = std::get_if<sw::PointerReleaseEvent>(&event)) in = in_rect(rect, p->x, p->y);
  if (auto* p = std::get_if<sw::DropEvent>(&event)) in = in_rect(rect, p->x, p->y);
  if (in) return sw::WidgetOutput::make(GuiMessage{messages::Noop{}});
  return std::nullopt;
}

FolderDropClearTarget::FolderDropClearTarget(bool a) : armed(a) {
  header_ = fixed_header(1.0f, 1.0f, sw::FocusMode::NotFocusable);
}

std::optional<sw::WidgetOutput> FolderDropClearTarget::on_event(Rect rect, sw::WidgetEvent event) {
  // Only moves matter. Disarmed, the target emits nothing; armed, each move inside sends
  // FolderRowLeave with the pointer position.
  if (auto* m = std::get_if<sw::PointerMoveEvent>(&event)) {
    if (armed && in_rect(rect, m->x, m->y)) {
      using BM = folder_browser::FolderBrowserMessage;
      return sw::WidgetOutput::make(BM{BM::FolderRowLeave{{m->x, m->y}}});
    }
  }
  return std::nullopt;
}

SampleListDropTarget::SampleListDropTarget() { header_ = fixed_header(1.0f, 1.0f, sw::FocusMode::NotFocusable); }

std::optional<sw::WidgetOutput> SampleListDropTarget::on_event(Rect rect, sw::WidgetEvent event) {
  if (auto* d = std::get_if<sw::DropEvent>(&event)) {
    // Only a primary-button drop inside counts. The emitted SampleListDrop carries no position.
    if (d->button == 0 && in_rect(rect, d->x, d->y)) return sw::WidgetOutput::make(SampleListDrop{});
  }
  return std::nullopt;
}

TagCompletionGhost::TagCompletionGhost(std::string t) : text(std::move(t)) {
  header_ = fixed_header(1.0f, 1.0f, sw::FocusMode::NotFocusable);
}

void TagCompletionGhost::paint(paint::PaintPlan& plan, Rect r, const corvane::gui::layout_core::engine::LayoutOutput&,
                               const corvane::gui::theme::Theme& theme) const {
  // The background comes from theme::mix of theme colours 11 and 1 with weight 0.12.
  fill(plan, r, header_.id, corvane::gui::theme::mix(theme.color(11), theme.color(1), 0.12f));
  // The text is start-aligned with 3 px padding. The baseline is half the height plus 4.55,
  // floored at 0: height 20 gives 14.55.
  label_text(plan, text, Rect{r.x0 + 3.0f, r.y0, r.x1 - 3.0f, r.y1}, header_.id, 13.0f, theme.color(1), 0,
             std::max(0.0f, r.height() * 0.5f + 4.55f));
}

}  // namespace ombrel::gui_app::widgets
