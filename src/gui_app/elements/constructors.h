// Element constructors of the main window: each boxes one widget value with
// its layout defaults and the mapper that turns its outputs into messages.
#pragma once

#include <optional>

#include "gui/element/element.h"

namespace ombrel::gui_app::elements {

using corvane::gui::element::Element;
using corvane::gui::element::ElementStyle;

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

}  // namespace ombrel::gui_app::elements
