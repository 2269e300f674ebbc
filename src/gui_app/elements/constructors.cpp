/*
 * Wraps widget values into elements for the main window. Each constructor moves a widget into a
 * heap object and passes it to wrap_widget_element together with an optional style and a mapper
 * from the mappers, or with no mapper for widgets that only paint. The waveform canvas is the one
 * composite: a stack of a paint-only signal layer under a mapped canvas widget that carries the
 * fixed node id kWaveformCanvasNodeId.
 */
#include "gui_app/elements/constructors.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gui_app/elements/mappers.h"
#include "gui_app/waveform_actions/pack.h"
#include "gui_runtime/native_plume/widgets/scroll_bar.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"

namespace ombrel::gui_app::elements {
namespace cw = corvane::gui::widget;
namespace ce = corvane::gui::element;

// The view is copied into an owned string, since the label keeps its text after the caller's
// buffer is gone.
Element new_text_label(std::string_view text) { return new_text_label_owned(std::string(text)); }

Element new_text_label_owned(std::string text) {
  return ce::wrap_widget_element(
      std::nullopt, std::make_unique<corvane::widgets::primitives::Label>(ce::arc_str_from_string(std::move(text))), nullptr);
}

Element new_scroll_bar_element(ScrollBarInput input) {
  auto bar = std::make_unique<corvane::gui_runtime::native_plume::widgets::ScrollBar>();
  // The same size fills both size slots, so the bar's least and natural size are equal: 6 x 120
  // vertical, 120 x 6 horizontal.
  const cw::Size size = input.vertical ? cw::Size{6.0f, 120.0f} : cw::Size{120.0f, 6.0f};
  bar->header().size = cw::SizeSpec{std::nullopt, size, size};
  bar->position = input.position;
  bar->visible_fraction = input.visible_fraction;
  // Each keyboard step moves the position by a tenth of the track.
  bar->step = 0.1f;
  bar->vertical = input.vertical;
  return ce::wrap_widget_element(input.style, std::move(bar), scroll_mapper());
}

Element build_volume_slider(VolumeSliderInput input) {
  // A NaN volume reads as silence rather than travelling into the widget.
  const float value = std::isnan(input.value) ? 0.0f : std::clamp(input.value, 0.0f, 1.0f);
  cw::WidgetLayout header;
  // A custom size uses width x height as both the least and the natural size, so the slider
  // neither shrinks nor grows past it.
  if (input.custom_size) {
    const cw::Size size{input.width, input.height};
    header.size = cw::SizeSpec{std::nullopt, size, size};
  } else {
    header.size = cw::SizeSpec{std::nullopt, cw::Size{160.0f, 28.0f}, cw::Size{240.0f, 28.0f}};
  }
  // The slider steps by 0.05, twenty steps from silence to full volume.
  auto slider = std::make_unique<corvane::widgets::primitives::Slider>(value, 0.05f, header);
  return ce::wrap_widget_element(input.style, std::move(slider), volume_mapper());
}

Element new_folder_row_element(widgets::FolderTreeRow row, std::string folder_path) {
  // Each row mapper captures the row's path, so every event the row emits arrives tagged with that
  // row's key.
  return ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::FolderTreeRow>(std::move(row)),
                                 folder_row_mapper(std::move(folder_path)));
}

Element new_sample_row_element(widgets::SampleRow row, std::string sample_path) {
  return ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::SampleRow>(std::move(row)),
                                 sample_row_mapper(std::move(sample_path)));
}

Element new_collection_swatch_element(widgets::CollectionSwatch swatch, std::uint8_t slot) {
  // The swatch mapper captures the slot number, the key that clicks, drops and hovers on this
  // swatch carry.
  return ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::CollectionSwatch>(std::move(swatch)),
                                 swatch_mapper(slot));
}

Element new_sample_list_drop_target_element(widgets::SampleListDropTarget target) {
  // The drop target's mapper reads only the drop output and ignores its contents.
  return ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::SampleListDropTarget>(std::move(target)),
                                 finish_drag_mapper());
}

Element new_sources_pane_target_element(widgets::FolderDropClearTarget target) {
  return ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::FolderDropClearTarget>(std::move(target)),
                                 folder_message_mapper());
}

Element new_waveform_pane_target_element(widgets::WaveformInputBlocker target) {
  return ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::WaveformInputBlocker>(std::move(target)),
                                 message_mapper());
}

Element new_message_widget_element(std::unique_ptr<cw::Widget> widget) {
  // Status widgets emit finished GuiMessage values, which message_mapper passes on unchanged.
  return ce::wrap_widget_element(std::nullopt, std::move(widget), message_mapper());
}

Element new_waveform_canvas_element(waveform::WaveformCanvas canvas) {
  return ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::WaveformCanvasWidget>(std::move(canvas)),
                                 canvas_mapper());
}

Element new_waveform_canvas(const waveform::WaveformState& state) {
  // The canvas is a snapshot of the state, with the edit selection packed into the view state it
  // is drawn from.
  auto canvas = waveform::snapshot_waveform_canvas(state, waveform_actions::pack_waveform_view_state(state.edit_selection));
  std::vector<Element> layers;
  // The signal layer gets no mapper, so it paints beneath the canvas and is never a pointer
  // target.
  layers.push_back(
      ce::wrap_widget_element(std::nullopt, std::make_unique<widgets::WaveformSignalLayer>(widgets::waveform_signal_of(state)),
                              nullptr));
  // The canvas widget, not its stack, carries 12: a drop goes to the topmost
  // clickable element under the pointer, which a stack never is.
  Element top = new_waveform_canvas_element(std::move(canvas));
  top.numeric_id = kWaveformCanvasNodeId;
  // Collected before conversion, so no running id of an element without
  // one is handed 12 as well (two nodes of one id: the second's rectangle
  // replaced the first's, and whatever sat under it was not painted).
  top.explicit_id = true;
  layers.push_back(std::move(top));
  // The stack's later child, the canvas widget, lies over the signal layer, so pointer hits and
  // drops reach it first.
  return ce::stack(std::move(layers));
}

Element new_paint_only_element(std::unique_ptr<cw::Widget> widget) {
  // Passing nullptr as the mapper is what keeps the widget out of hit testing for input.
  return ce::wrap_widget_element(std::nullopt, std::move(widget), nullptr);
}

}  // namespace ombrel::gui_app::elements
