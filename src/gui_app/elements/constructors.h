// Element constructors of the main window: each boxes one widget value with
// its layout defaults and the mapper that turns its outputs into messages.
#pragma once

#include <optional>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gui/element/element.h"
#include "gui_app/widgets/list_rows.h"
#include "gui_app/widgets/status_widgets.h"
#include "gui_app/widgets/waveform_canvas.h"

namespace ombrel::gui_app::elements {

using corvane::gui::element::Element;
using corvane::gui::element::ElementStyle;

// A text label (leading 17, 160 x 24), without a mapper.
Element new_text_label(std::string_view text);
Element new_text_label_owned(std::string text);

// The waveform scroll bar: the visible fraction, then the position.
struct ScrollBarInput {
  float visible_fraction = 1.0f;
  float position = 0.0f;
  std::optional<ElementStyle> style;  // the surface and accent
  bool vertical = false;
};
// 6 x 120 when vertical, else 120 x 6; keyboard step 0.1; M-scroll.
Element new_scroll_bar_element(ScrollBarInput input);

// The top bar's volume slider. Without a custom size it is 160 x 28 at its
// least and 240 x 28 at its natural size.
struct VolumeSliderInput {
  bool custom_size = false;
  float width = 0.0f;
  float height = 0.0f;
  float value = 0.0f;  // clamped to 0..1
  std::optional<ElementStyle> style;
};
// Step 0.05; M-volume.
Element build_volume_slider(VolumeSliderInput input);

// The list rows, each with the mapper that adds the row's key.
Element new_folder_row_element(widgets::FolderTreeRow row, std::string folder_path);
Element new_sample_row_element(widgets::SampleRow row, std::string sample_path);
Element new_collection_swatch_element(widgets::CollectionSwatch swatch, std::uint8_t slot);

// The pane targets: the sample list's drop target (M-finish-drag), the
// sources pane's clearing area (M-folder-message) and the waveform pane's
// input blocker (M-message).
Element new_sample_list_drop_target_element(widgets::SampleListDropTarget target);
Element new_sources_pane_target_element(widgets::FolderDropClearTarget target);
Element new_waveform_pane_target_element(widgets::WaveformInputBlocker target);
// The status widgets and a context-menu item send their own messages (M-message).
Element new_message_widget_element(std::unique_ptr<corvane::gui::widget::Widget> widget);

// The waveform canvas with M-canvas, sized by its snapshot's layout.
Element new_waveform_canvas_element(waveform::WaveformCanvas canvas);

// The node id of the waveform canvas widget: the element a pointer (or a
// file dropped from outside) finds over the canvas, so it is the widget's,
// not its stack's, which no hit test returns.
inline constexpr std::uint64_t kWaveformCanvasNodeId = 12;
// The waveform pane's canvas: a stack of the signal layer and, over it, the
// canvas widget made from a snapshot of `state` (its edit selection packed),
// both 1200 x 320 at their natural size.
Element new_waveform_canvas(const waveform::WaveformState& state);

// A paint-only widget (collection marker, rating badge, a display-only
// swatch, ...). It gets no mapper: a mapper would make it a pointer target
// and swallow the clicks meant for the row beneath it.
Element new_paint_only_element(std::unique_ptr<corvane::gui::widget::Widget> widget);

}  // namespace ombrel::gui_app::elements
