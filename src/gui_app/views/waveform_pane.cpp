/*
 * Builds the waveform pane as a fixed-height column: the title, the description line, the canvas
 * area and the scroll bar row. The canvas area stacks optional overlays over the waveform canvas,
 * each sized to the canvas. A drop-hover visual shows while something is dragged in from outside.
 * While a sample loads, a progress visual shows, plus a hidden input blocker when no internal drag
 * is active. The scroll bar row collapses to zero height when the whole sample is in view.
 */
#include "gui_app/views/waveform_pane.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <utility>
#include <vector>

#include "gui_app/elements/constructors.h"
#include "gui_app/widgets/status_widgets.h"
#include "gui_runtime/native_plume/view_window/view_window.h"

namespace ombrel::gui_app::views {
namespace {

namespace ce = corvane::gui::element;
namespace vw = corvane::gui_runtime::native_plume::view_window;
using ce::Element;
using ce::Length;

// Sets both lengths on the element and returns it.
Element sized(Element e, Length width, Length height) {
  e.width = width;
  e.height = height;
  return e;
}

Element overlay(Element e, std::string_view id) {
  // Gives an overlay its id and the canvas's full width and height, so it covers the canvas
  // exactly.
  return sized(ce::set_element_id_str(std::move(e), id), Length::fill(1.0f), Length::fixed(kWaveformCanvasHeight));
}

Element canvas_area(const GuiApp& state) {
  std::vector<Element> layers;
  layers.push_back(
      sized(elements::new_waveform_canvas(state.waveform), Length::fill(1.0f), Length::fixed(kWaveformCanvasHeight)));
  if (state.external_drag_hover) {
    layers.push_back(overlay(elements::new_paint_only_element(
                                 std::make_unique<widgets::WaveformDropHoverVisual>(state.external_drag_hover->is_wav)),
                             "waveform-drop-hover-visual"));
  }
  if (state.loading_label) {
    // NaN progress shows as 0, and other values are clamped to 0..1 before painting.
    const float shown = std::isnan(state.load_progress_shown) ? 0.0f : std::clamp(state.load_progress_shown, 0.0f, 1.0f);
    layers.push_back(overlay(
        elements::new_paint_only_element(std::make_unique<widgets::WaveformLoadingVisual>(shown)), "waveform-loading-visual"));
    // The blocker keeps the pointer off the canvas while the sample loads,
    // except during an internal drag, which must still reach the canvas.
    if (state.browser.drag.is_none()) {
      Element blocker = overlay(elements::new_waveform_pane_target_element(widgets::WaveformInputBlocker{}),
                                "waveform-loading-input-blocker");
      blocker.hidden = true;
      layers.push_back(std::move(blocker));
    }
  }
  // With no overlay, the canvas is returned directly instead of a one-layer stack.
  if (layers.size() == 1) return std::move(layers.front());
  return sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fixed(kWaveformCanvasHeight));
}

// Clamps the view to the loaded frame count and the minimum view length, and shows the bar only
// when that window is shorter than the whole sample. For example, 11025 of 22050 frames shows it.
// With nothing loaded, the total is 0 and is compared as 1.
Element scroll_bar(const waveform::WaveformState& wf) {
  const std::uint64_t total = wf.loaded ? wf.loaded->frames : 0;
  const vw::ViewWindow window = vw::clamp_view_window(wf.view_start, wf.view_end, total, waveform::kMinViewFrames);
  if (vw::view_window_len(window.start, window.end) < std::max<std::uint64_t>(total, 1)) {
    elements::ScrollBarInput input;
    input.visible_fraction = vw::view_window_fraction(window.start, window.end, total);
    input.position = vw::view_window_scroll_ratio(window.start, window.end, total);
    return sized(elements::new_scroll_bar_element(input), Length::fill(1.0f), Length::fixed(kWaveformScrollBarHeight));
  }
  // With no bar, an empty label of zero height takes the slot.
  return sized(elements::new_text_label(""), Length::fill(1.0f), Length::fixed(0.0f));
}

}  // namespace

// "channel" gets no "s" only for exactly one channel.
std::string waveform_description(const waveform::WaveformState& state) {
  if (!waveform::waveform_state_is_loaded(state)) return "No sample loaded";
  const auto& s = *state.loaded;
  return fmt::format("{} | {} Hz | {} channel{} -> mono | {} frames", waveform::describe_loaded_sample(state),
                     s.sample_rate, s.channels, s.channels == 1 ? "" : "s", s.frames);
}

Element waveform_pane_view(const GuiApp& state) {
  std::vector<Element> children;
  children.push_back(sized(elements::new_text_label("Waveform"), Length::fill(1.0f), Length::fixed(18.0f)));
  children.push_back(
      sized(elements::new_text_label_owned(waveform_description(state.waveform)), Length::fill(1.0f), Length::fixed(18.0f)));
  children.push_back(canvas_area(state));
  children.push_back(scroll_bar(state.waveform));
  // Children are 2 px apart inside the fixed pane height.
  Element pane = sized(ce::column(std::move(children), 2.0f), Length::fill(1.0f), Length::fixed(kWaveformPaneHeight));
  pane.style = ce::ElementStyle{corvane::gui::theme::StyleRole::Panel, corvane::gui::theme::Tone::Neutral};
  return pane;
}

}  // namespace ombrel::gui_app::views
