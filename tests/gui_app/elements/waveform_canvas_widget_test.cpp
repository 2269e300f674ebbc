#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "gui_app/elements/mappers.h"
#include "gui_app/widgets/waveform_canvas.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace cw = corvane::gui::widget;
using corvane::gui::layout_core::Rect;
using waveform::WaveformMessage;
using K = waveform::WaveformMessageKind;
const Rect kRect{100, 50, 500, 250};

waveform::WaveformCanvas loaded_canvas(std::uint8_t drag_code = 8, std::uint8_t detail = 0) {
  auto sample = std::make_shared<waveform::audio_file::LoadedSample>();
  sample->path = "/s/tone.wav";
  sample->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 0));
  sample->frames = 48000;
  waveform::WaveformCanvas c;
  c.loaded = sample;
  c.view_start = 0;
  c.view_end = 48000;
  c.drag = {drag_code, detail};
  return c;
}

template <class E>
E button_event(std::uint8_t button, float x, float y) {
  E e;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}

TEST(WaveformCanvasWidget, NothingWhileUnloaded) {
  waveform::WaveformCanvas empty;
  empty.drag = {2, 0};
  for (const cw::WidgetEvent& e : std::vector<cw::WidgetEvent>{button_event<cw::PointerPressEvent>(0, 200, 100),
                                                               button_event<cw::PointerReleaseEvent>(0, 200, 100),
                                                               cw::PointerMoveEvent{200, 100},
                                                               cw::WheelEvent{false, false, false, 200, 100, 0, 1}}) {
    EXPECT_FALSE(waveform_canvas_event(empty, kRect, e));
  }
}

TEST(WaveformCanvasWidget, PressesAndWheel) {
  const auto c = loaded_canvas();
  // Primary and secondary go through the canvas resolvers; middle pans.
  EXPECT_EQ(waveform_canvas_event(c, kRect, button_event<cw::PointerPressEvent>(0, 300, 100)),
            waveform::resolve_canvas_press(c, kRect, 300, 100));
  EXPECT_EQ(waveform_canvas_event(c, kRect, button_event<cw::PointerPressEvent>(1, 300, 100)),
            waveform::resolve_canvas_drag_start(c, kRect, 300, 100));
  auto pan = waveform_canvas_event(c, kRect, button_event<cw::PointerPressEvent>(2, 200, 100));
  ASSERT_TRUE(pan);
  EXPECT_EQ(pan->kind, static_cast<std::uint8_t>(K::BeginPan));
  EXPECT_FLOAT_EQ(pan->value, 0.25f);
  EXPECT_FALSE(waveform_canvas_event(c, kRect, button_event<cw::PointerPressEvent>(0, 99, 100)));
  // The wheel inside zooms at the pointer, clamped; outside it does nothing.
  auto zoom = waveform_canvas_event(c, kRect, cw::WheelEvent{false, false, false, 500, 100, 0.5f, -1});
  ASSERT_TRUE(zoom);
  EXPECT_EQ(*zoom, (WaveformMessage{static_cast<std::uint8_t>(K::ZoomWheel), 0, 0, 1.0f, 0.5f, -1}));
  EXPECT_FALSE(waveform_canvas_event(c, kRect, cw::WheelEvent{false, false, false, 501, 100, 0, 1}));
  EXPECT_TRUE(WaveformCanvasWidget{}.accepts_wheel());
}

TEST(WaveformCanvasWidget, ReleaseTable) {
  // Rows: drag code and detail; columns: primary, secondary, middle finish it.
  struct Row {
    std::uint8_t code;
    std::uint8_t detail;
    bool primary, secondary, middle;
  };
  const std::vector<Row> rows = {
      {0, 0, true, false, false},  {1, 0, false, false, false}, {2, 0, true, false, false},
      {2, 1, false, true, false},  {4, 0, true, false, false},  {4, 1, true, true, false},
      {6, 0, true, true, false},   {7, 0, false, false, true},  {8, 0, false, false, false},
  };
  for (const Row& r : rows) {
    const auto c = loaded_canvas(r.code, r.detail);
    const bool want[3] = {r.primary, r.secondary, r.middle};
    for (std::uint8_t button = 0; button < 3; ++button) {
      SCOPED_TRACE(testing::Message() << "code " << int(r.code) << " detail " << int(r.detail) << " button " << int(button));
      const auto got = waveform_canvas_event(c, kRect, button_event<cw::PointerReleaseEvent>(button, 600, 100));
      ASSERT_EQ(got.has_value(), want[button]);
      if (got) {
        EXPECT_EQ(got->kind, static_cast<std::uint8_t>(K::FinishSelection));
        EXPECT_FLOAT_EQ(got->value, 1.25f);  // a release outside is not clamped
      }
    }
  }
}

TEST(WaveformCanvasWidget, DragMovesAndExportPhases) {
  auto select = loaded_canvas(2, 0);
  auto moved = waveform_canvas_event(select, kRect, cw::PointerMoveEvent{50, 400});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->kind, static_cast<std::uint8_t>(K::DragPointerMoved));
  EXPECT_FLOAT_EQ(moved->value, -0.125f);
  EXPECT_FALSE(waveform_canvas_event(loaded_canvas(8), kRect, cw::PointerMoveEvent{200, 100}));

  auto exporting = loaded_canvas(5);
  const auto kind = static_cast<std::uint8_t>(K::SelectionExportDrag);
  EXPECT_EQ(waveform_canvas_event(exporting, kRect, cw::PointerMoveEvent{700, 20}),
            (WaveformMessage{kind, 0, 0, 1.0f, 700, 20}));
  EXPECT_EQ(waveform_canvas_event(exporting, kRect, button_event<cw::PointerReleaseEvent>(0, 710, 30)),
            (WaveformMessage{kind, 0, 0, 2.0f, 710, 30}));
  EXPECT_FALSE(waveform_canvas_event(exporting, kRect, button_event<cw::PointerReleaseEvent>(1, 710, 30)));

  // Through the widget and its mapper the output becomes a Waveform message.
  WaveformCanvasWidget widget(select);
  auto out = widget.on_event(kRect, cw::PointerMoveEvent{300, 100});
  ASSERT_TRUE(out);
  auto m = elements::map_output(elements::canvas_mapper(), *out);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::get<messages::Waveform>(*m).message.kind, static_cast<std::uint8_t>(K::DragPointerMoved));
  EXPECT_TRUE(widget.header().hovered);
}

}  // namespace
}  // namespace ombrel::gui_app::widgets
