/*
 * Tests the waveform canvas. waveform_canvas_event turns pointer and wheel events into
 * WaveformMessage values from a canvas snapshot, and paint_waveform_canvas lays out fills for play
 * ranges, markers, extracted ranges and faded selections. Further cases cover the GPU surface
 * request that WaveformSignalLayer builds and how new_waveform_canvas stacks the two layers.
 * loaded_canvas makes a snapshot of a 48000-frame sample with the full view and a chosen drag
 * summary. kRect maps that view onto 400 px from x 100, so a fraction f lands at x = 100 + 400 f.
 * Paint checks gather fills through fills, which also asserts that each item is a FillRect owned
 * by kOwner.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/layout_core/engine/output.h"
#include "gui/theme/theme.h"
#include "gui/tree/conversion.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/waveform/audio_file/gpu_signal.h"
#include "gui_app/waveform_actions/pack.h"
#include "gui_app/widgets/waveform_canvas.h"

namespace ombrel::gui_app::widgets {
namespace {

namespace cw = corvane::gui::widget;
using corvane::gui::layout_core::Rect;
using waveform::WaveformMessage;
using K = waveform::WaveformMessageKind;
// A 400 by 200 px canvas at x 100..500, y 50..250; pointer fractions below are (x − 100) / 400.
const Rect kRect{100, 50, 500, 250};

// With the default drag code 8, no release finishes anything in ReleaseTable and no move reports
// in DragMovesAndExportPhases.
waveform::WaveformCanvas loaded_canvas(std::uint8_t drag_code = 8, std::uint8_t detail = 0) {
  auto sample = std::make_shared<waveform::audio_file::LoadedSample>();
  sample->path = "/s/tone.wav";
  sample->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 0));
  sample->frames = 48000;
  waveform::WaveformCanvas c;
  // Setting loaded enables event handling; NothingWhileUnloaded shows that an empty snapshot
  // ignores every event, even with a drag set.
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
  // Code 2 finishes on a primary release when a sample is loaded, yet here it yields nothing.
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
  // A secondary press at the same point resolves as the start of a drag through
  // resolve_canvas_drag_start.
  EXPECT_EQ(waveform_canvas_event(c, kRect, button_event<cw::PointerPressEvent>(1, 300, 100)),
            waveform::resolve_canvas_drag_start(c, kRect, 300, 100));
  auto pan = waveform_canvas_event(c, kRect, button_event<cw::PointerPressEvent>(2, 200, 100));
  ASSERT_TRUE(pan);
  EXPECT_EQ(pan->kind, static_cast<std::uint8_t>(K::BeginPan));
  // (200 − 100) / 400 = 0.25 of the view.
  EXPECT_FLOAT_EQ(pan->value, 0.25f);
  // x 99 is one pixel left of the canvas, so a primary press there is ignored.
  EXPECT_FALSE(waveform_canvas_event(c, kRect, button_event<cw::PointerPressEvent>(0, 99, 100)));
  // The wheel inside zooms at the pointer, clamped; outside it does nothing.
  auto zoom = waveform_canvas_event(c, kRect, cw::WheelEvent{false, false, false, 500, 100, 0.5f, -1});
  ASSERT_TRUE(zoom);
  // x 500 is the right edge: (500 − 100) / 400 = 1.0, which stays within 0..1. The wheel's last
  // two fields, 0.5 and -1, appear unchanged at the end of the message.
  EXPECT_EQ(*zoom, (WaveformMessage{static_cast<std::uint8_t>(K::ZoomWheel), 0, 0, 1.0f, 0.5f, -1}));
  // x 501 is past the inclusive right edge.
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
  // Per button 0..2, whether a release finishes the selection: code 4 with detail 1 finishes on
  // primary and secondary, code 7 only on middle, and codes 1 and 8 never.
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
      // Releases happen at x 600, 100 px right of the canvas, so the value is (600 − 100) / 400.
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
  // (50 − 100) / 400 = −0.125: moves outside the canvas are not clamped either.
  EXPECT_FLOAT_EQ(moved->value, -0.125f);
  EXPECT_FALSE(waveform_canvas_event(loaded_canvas(8), kRect, cw::PointerMoveEvent{200, 100}));

  // Code 5 gives export-drag messages that carry raw pointer coordinates rather than fractions,
  // with value 1 on the move and 2 on the primary release.
  auto exporting = loaded_canvas(5);
  const auto kind = static_cast<std::uint8_t>(K::SelectionExportDrag);
  EXPECT_EQ(waveform_canvas_event(exporting, kRect, cw::PointerMoveEvent{700, 20}),
            (WaveformMessage{kind, 0, 0, 1.0f, 700, 20}));
  EXPECT_EQ(waveform_canvas_event(exporting, kRect, button_event<cw::PointerReleaseEvent>(0, 710, 30)),
            (WaveformMessage{kind, 0, 0, 2.0f, 710, 30}));
  // Only the primary button ends the export drag.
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

// ---- Paint -------------------------------------------------------------------

using corvane::gui::paint::PaintPlan;
using corvane::gui::paint::item::FillRect;
using corvane::gui::theme::Rgba;
namespace gs = corvane::gui_runtime::native_plume::generic_runtime::gpu_surface;
// Passed to paint_waveform_canvas; every fill must carry it as owner.
constexpr corvane::gui::NodeId kOwner = 77;

// A fill as the tests compare it (its owner is checked apart).
struct Fill {
  Rect rect;
  Rgba color;
  friend bool operator==(const Fill&, const Fill&) = default;
};
// Lets gtest print a mismatched fill as corner coordinates and an rgba tuple.
void PrintTo(const Fill& f, std::ostream* os) {
  *os << "(" << f.rect.x0 << ", " << f.rect.y0 << ", " << f.rect.x1 << ", " << f.rect.y1 << ") rgba(" << int(f.color.r)
      << ", " << int(f.color.g) << ", " << int(f.color.b) << ", " << int(f.color.a) << ")";
}

std::vector<Fill> fills(const PaintPlan& plan) {
  std::vector<Fill> out;
  for (const auto& item : plan.items) {
    const auto* f = std::get_if<FillRect>(&item);
    // Any other item kind records a failure and is skipped.
    EXPECT_NE(f, nullptr) << "the canvas paints fills only";
    if (f) {
      EXPECT_EQ(f->owner, kOwner);
      out.push_back(Fill{f->rect, f->color});
    }
  }
  return out;
}

// Paints the snapshot into a fresh plan under kOwner and returns its fills in paint order.
std::vector<Fill> painted(const waveform::WaveformCanvas& c, const Rect& rect = kRect) {
  PaintPlan plan;
  paint_waveform_canvas(plan, c, rect, kOwner);
  return fills(plan);
}

// Keeps rects of one exact colour, alpha included; the tests rely on alpha to tell apart parts
// that share a hue.
std::vector<Rect> rects_in(const std::vector<Fill>& fs, Rgba color) {
  std::vector<Rect> out;
  for (const auto& f : fs) {
    if (f.color == color) out.push_back(f.rect);
  }
  return out;
}

// Builds a selection from view fractions a..b; a may exceed b, as the extracted-range and gain
// cases use.
waveform::EditSelection range(double a, double b) {
  waveform::EditSelection s;
  s.start = a;
  s.end = b;
  return s;
}

// Orange serves the play range and the play-start marker, blue the edit selection and the third
// marker; alpha separates the parts.
constexpr Rgba kOrange(std::uint8_t a) { return Rgba{255, 142, 92, a}; }
constexpr Rgba kBlue(std::uint8_t a) { return Rgba{82, 168, 255, a}; }

TEST(WaveformCanvasWidget, PaintPlayRangeAndFlash) {
  // Play range 0.25..0.5 of a full view over 400 px spans x 200..300.
  struct Case {
    std::uint8_t flash;
    std::uint8_t fill, marker, grip, band, tab;
  };
  // extract_flash 0 and 4 give the resting and the flashed alphas, and every part is brighter
  // while flashed.
  for (const Case& k : {Case{0, 48, 230, 220, 185, 235}, Case{4, 118, 255, 255, 245, 255}}) {
    SCOPED_TRACE(int(k.flash));
    auto c = loaded_canvas();
    c.play_range = range(0.25, 0.5);
    c.extract_flash = k.flash;
    const auto fs = painted(c);
    // The span runs 200..300, with 2 px markers centred on each end and 7 px by 22 px grips at the
    // top. The band is inset 9 px on each side and is 7 px tall, and a 16 px tab sits in the
    // bottom-right corner, ending at the range's end.
    const std::vector<Fill> want = {
        {Rect{200, 50, 300, 250}, kOrange(k.fill)},
        {Rect{199, 50, 201, 250}, kOrange(k.marker)},
        {Rect{299, 50, 301, 250}, kOrange(k.marker)},
        {Rect{196.5f, 50, 203.5f, 72}, kOrange(k.grip)},
        {Rect{296.5f, 50, 303.5f, 72}, kOrange(k.grip)},
        {Rect{209, 50, 291, 57}, kOrange(k.band)},  // 9 px caps off each end
        {Rect{284, 234, 300, 250}, kOrange(k.tab)},
    };
    EXPECT_EQ(fs, want);
  }
}

TEST(WaveformCanvasWidget, PaintSkips) {
  struct Case {
    const char* name;
    std::function<void(waveform::WaveformCanvas&)> set;
    std::size_t fills;
  };
  // Nothing outside the view is drawn, and a play start at or under 0.0001 is skipped, while a
  // third marker at 0 is drawn. Any play range hides the play-start marker and any edit selection
  // hides the third marker, even when the marker lies outside them; the 7 and 4 fills are the
  // range's and the selection's own.
  const std::vector<Case> cases = {
      {"nothing set", [](auto&) {}, 0},
      {"play range outside the window",
       [](auto& c) {
         c.view_end = 12000;  // the first quarter
         c.play_range = range(0.5, 0.75);
       },
       0},
      {"play start 0", [](auto& c) { c.markers[0] = 0.0f; }, 0},
      {"play start under 0.0001", [](auto& c) { c.markers[0] = 0.00005f; }, 0},
      {"play start", [](auto& c) { c.markers[0] = 0.5f; }, 1},
      {"play start hidden by a play range",
       [](auto& c) {
         c.markers[0] = 0.5f;
         c.play_range = range(0.1, 0.2);
       },
       7},
      {"third marker", [](auto& c) { c.markers[1] = 0.0f; }, 1},
      {"third marker hidden by an edit selection",
       [](auto& c) {
         c.markers[1] = 0.7f;
         c.edit_selection = range(0.1, 0.2);
       },
       4},
      {"playhead outside the window",
       [](auto& c) {
         c.view_end = 12000;
         c.playhead = 0.5f;
       },
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = loaded_canvas();
    k.set(c);
    EXPECT_EQ(painted(c).size(), k.fills);
  }
  // A canvas narrower than a pixel draws its play range without grips.
  {
    auto c = loaded_canvas();
    c.play_range = range(0.0, 1.0);
    // At 0.5 px wide, the 48-alpha span is drawn but the 220-alpha grips are not.
    const auto fs = painted(c, Rect{100, 50, 100.5f, 250});
    EXPECT_TRUE(rects_in(fs, kOrange(220)).empty());
    EXPECT_EQ(rects_in(fs, kOrange(48)).size(), 1u);
  }
  // The marker lines: play start and third marker 1.25 wide (2 px), the
  // playhead 1.75 wide (2 px), each in its colour.
  auto c = loaded_canvas();
  c.markers = {0.5f, 0.25f};
  c.playhead = 0.75f;
  EXPECT_EQ(painted(c), (std::vector<Fill>{{Rect{299, 50, 301, 250}, kOrange(230)},
                                               {Rect{199, 50, 201, 250}, kBlue(230)},
                                               {Rect{399, 50, 401, 250}, Rgba{71, 220, 255, 245}}}));
}

TEST(WaveformCanvasWidget, PaintExtractedRanges) {
  auto c = loaded_canvas();
  // The ranges are 0.75..0.25 (reversed, x 200..400), 0.9..0.9 (empty) and −1..0.1 (clamped to
  // 0..0.1, x 100..140).
  c.extracted_ranges = {range(0.75, 0.25), range(0.9, 0.9), range(-1.0, 0.1)};
  // Each range draws its body and then a 2 px edge strip at top and at bottom.
  const Rgba body{156, 160, 168, 108};
  const Rgba edge{206, 211, 219, 225};
  // Reversed is drawn ordered; an empty range not at all; fractions clamped.
  EXPECT_EQ(painted(c), (std::vector<Fill>{
                            {Rect{200, 50, 400, 250}, body},
                            {Rect{200, 50, 400, 52}, edge},
                            {Rect{200, 248, 400, 250}, edge},
                            {Rect{100, 50, 140, 250}, body},
                            {Rect{100, 50, 140, 52}, edge},
                            {Rect{100, 248, 140, 250}, edge},
                        }));
  // A canvas 1.5 px high has strips 1.5 px thick.
  const auto flat = painted(c, Rect{100, 50, 500, 51.5f});
  // The strip keeps within the canvas: 2 px wanted, 1.5 px available.
  EXPECT_EQ(flat[1].rect, (Rect{200, 50, 400, 51.5f}));
}

TEST(WaveformCanvasWidget, PaintFadedSelection) {
  auto c = loaded_canvas();
  auto sel = range(0.25, 0.75);
  // FadeSpec fields are length, curve and the mute extent outside the selection, as fractions of
  // the selection's length; SignalRequest shows them copied into fade_*_length, fade_*_curve and
  // fade_*_mute.
  sel.fade_in = audio::FadeSpec{0.2f, 0.5f, 0.1f};
  sel.fade_out = audio::FadeSpec{0.3f, 0.0f, 0.0f};
  c.edit_selection = sel;
  // Geometry is packed from the same selection, as NewWaveformCanvasStack shows
  // new_waveform_canvas doing for its snapshot.
  c.geometry = waveform_actions::pack_waveform_view_state(sel);
  const auto fs = painted(c);
  // The selection: span, two edge markers, the band, in that order first.
  ASSERT_GE(fs.size(), 4u);
  // Selection 0.25..0.75 spans x 200..400, with its band inset 9 px like the play range's.
  EXPECT_EQ(fs[0], (Fill{Rect{200, 50, 400, 250}, kBlue(46)}));
  EXPECT_EQ(fs[1].color, kBlue(230));
  EXPECT_EQ(fs[2].color, kBlue(230));
  EXPECT_EQ(fs[3], (Fill{Rect{209, 50, 391, 57}, kBlue(180)}));
  // Fade regions: inside the selection 0.2 and 0.3 of its 200 px, the
  // fade-in's mute ramp 0.1 of it before the start.
  EXPECT_EQ(rects_in(fs, kBlue(52)), (std::vector<Rect>{{200, 50, 240, 250}, {340, 50, 400, 250}}));
  // The mute ramp is 0.1 × 200 = 20 px, x 180..200.
  EXPECT_EQ(rects_in(fs, kBlue(38)), (std::vector<Rect>{{180, 50, 200, 250}}));
  // Curves: the fade-in's 60 px (180..240) gives 15 intervals, the fade-out's
  // 60 px 15 more: 16 + 16 points. The mute ramp falls from full level at
  // its outer end (the top) to silence at the start (the bottom, point 5).
  const auto curve = rects_in(fs, waveform::canvas_colors::kFadeCurve);
  // Points are spaced 60 / 15 = 4 px apart, so point 0 sits at x 180 and point 5 at x 200.
  ASSERT_EQ(curve.size(), 32u);
  // Each point is a 2.25 px square centred on its x; at the top it starts at y 50, and at the
  // bottom (next line) it ends at y 250, inside the canvas.
  EXPECT_EQ(curve[0], (Rect{178.875f, 50, 181.125f, 52.25f}));
  EXPECT_EQ(curve[5], (Rect{198.875f, 247.75f, 201.125f, 250}));
  // Every handle exists with both fades; 205 is their alpha; they come last.
  const auto handles = rects_in(fs, kBlue(205));
  EXPECT_EQ(handles.size(), 6u);
  EXPECT_EQ(fs.back().color, kBlue(205));
  for (const Rect& h : handles) {
    EXPECT_FLOAT_EQ(h.x1 - h.x0, 10.0f);
    EXPECT_FLOAT_EQ(h.y1 - h.y0, 10.0f);
  }
  // Zoomed so the selection's start is off the window: no handles, no
  // regions (the selection rectangle needs both ends visible).
  c.view_start = 18000;
  const auto cut = painted(c);
  EXPECT_TRUE(rects_in(cut, kBlue(205)).empty());
  EXPECT_TRUE(rects_in(cut, kBlue(52)).empty());
}

TEST(WaveformCanvasWidget, SignalRequest) {
  std::vector<float> tone(4800);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(std::sin(i * 0.13));
  auto sample = std::make_shared<waveform::audio_file::LoadedSample>(waveform::audio_file::build_gpu_signal_summary(
      "/s/tone.wav", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 1)), 48000, 2, tone));
  // The request must carry this revision.
  sample->content_revision = 9;
  waveform::WaveformState state = waveform::new_waveform_state(sample);
  // A 1200..3600 frame view; the request reports it as range_start and range_end.
  state.view_start = 1200;
  state.view_end = 3600;

  struct Case {
    const char* name;
    std::optional<waveform::EditSelection> selection;
    bool preview;
  };
  // A reversed selection 0.5..0.25 with a chosen gain; the preview keeps start and end as given,
  // without reordering.
  auto gained = [](float g) {
    auto s = range(0.5, 0.25);
    s.gain = g;
    return s;
  };
  auto faded_in = range(0.1, 0.4);
  faded_in.fade_in = audio::FadeSpec{0.25f, 0.5f, 0.125f};
  auto faded_out = range(0.1, 0.4);
  faded_out.fade_out = audio::FadeSpec{0.5f, 1.0f, 0.0f};
  // A gain of exactly 1, or one float epsilon above it, gives no preview; about two epsilon below
  // 1 already does, and so does any fade.
  const std::vector<Case> cases = {
      {"no selection", std::nullopt, false},
      {"gain 1", gained(1.0f), false},
      {"gain 1 + epsilon", gained(1.0f + 1.1920929e-7f), false},
      {"gain 1 - 2 epsilon", gained(1.0f - 2.4e-7f), true},
      {"gain 1.5", gained(1.5f), true},
      {"fade-in", faded_in, true},
      {"fade-out", faded_out, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    state.edit_selection = k.selection;
    const WaveformSignalLayer layer(waveform_signal_of(state));
    PaintPlan plan;
    const Rect rect{10, 20, 1210, 192};
    // The rect passes to the request unchanged.
    layer.paint(plan, rect, {}, corvane::gui::theme::theme_palette_with_accent(0));
    ASSERT_EQ(plan.items.size(), 1u);
    const auto* surface = std::get_if<corvane::gui::paint::item::GpuSurface>(&plan.items[0]);
    ASSERT_TRUE(surface && surface->request);
    const auto& r = *surface->request;
    EXPECT_EQ(r.rect, rect);
    // The key is built from the same path and numbers the summary was made with.
    EXPECT_EQ(r.surface_key, waveform::audio_file::hash_path_key("/s/tone.wav", 4800, 48000, 2));
    EXPECT_EQ(r.content_revision, 9u);
    EXPECT_EQ(r.hover_cursor, (gs::HoverCursor{Rgba{255, 255, 255, 235}, 1.0f}));
    const auto* content = std::get_if<gs::content::SignalSummary>(&r.content);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->summary, sample->summary);
    EXPECT_EQ(content->frames, 4800u);
    EXPECT_EQ(content->lanes, 4u);
    EXPECT_FLOAT_EQ(content->range_start, 1200.0f);
    EXPECT_FLOAT_EQ(content->range_end, 3600.0f);
    // The content as built must pass the GPU surface validation.
    EXPECT_TRUE(gs::validate_gpu_surface(r.content).has_value());
    ASSERT_EQ(content->gain_preview.has_value(), k.preview);
    if (k.preview) {
      const auto& g = *content->gain_preview;
      const auto& s = *k.selection;
      EXPECT_FLOAT_EQ(g.selection_start, static_cast<float>(s.start));
      EXPECT_FLOAT_EQ(g.selection_end, static_cast<float>(s.end));
      EXPECT_FLOAT_EQ(g.gain, s.gain);
      // A missing fade shows in the preview as a default FadeSpec.
      const audio::FadeSpec none{};
      const auto in = s.fade_in.value_or(none);
      const auto out = s.fade_out.value_or(none);
      EXPECT_EQ((std::array{g.fade_in_length, g.fade_in_curve, g.fade_in_mute}),
                (std::array{in.length, in.curve, in.outer_extent}));
      EXPECT_EQ((std::array{g.fade_out_length, g.fade_out_curve, g.fade_out_mute}),
                (std::array{out.length, out.curve, out.outer_extent}));
    }
  }
  // The layer drops every event.
  WaveformSignalLayer layer(waveform_signal_of(state));
  // The signal layer returns nothing for events; NewWaveformCanvasStack also shows that it gets no
  // mapper.
  EXPECT_FALSE(layer.on_event(Rect{0, 0, 100, 100}, button_event<cw::PointerPressEvent>(0, 50, 50)));
}

TEST(WaveformCanvasWidget, NewWaveformCanvasStack) {
  auto sample = std::make_shared<waveform::audio_file::LoadedSample>(waveform::audio_file::build_gpu_signal_summary(
      "/s/tone.wav", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 1)), 48000, 1,
      std::vector<float>(480, 0.5f)));
  waveform::WaveformState state = waveform::new_waveform_state(sample);
  auto sel = range(0.2, 0.6);
  sel.fade_in = audio::FadeSpec{0.5f, 0.0f, 0.0f};
  state.edit_selection = sel;
  state.play_range = range(0.1, 0.3);
  state.markers = {0.1f, 0.2f};
  state.playhead = 0.4f;
  state.extract_flash = 5;
  // The snapshot sums up a Pan drag as code 7, detail 0, the code that ReleaseTable finishes only
  // on a middle release.
  state.drag = waveform::WaveformDrag{waveform::WaveformDrag::Pan{0, 480, 0.5f}};

  // The result is a stack of two layers, the GPU signal layer in front of the interactive canvas
  // in child order.
  const auto root = corvane::gui::tree::build_element_tree(elements::new_waveform_canvas(state));
  ASSERT_NE(root.container(), nullptr);
  EXPECT_EQ(root.container()->kind(), corvane::gui::layout_core::ContainerKind::Stack);
  const auto& children = root.container()->children;
  ASSERT_EQ(children.size(), 2u);
  // Id 12 is the canvas widget's, the pointer target a hit test (and a file
  // dropped from outside) finds there; a stack is never a hit.
  EXPECT_EQ(children[1].node.id(), 12u);
  EXPECT_NE(root.id(), 12u);
  EXPECT_NE(children[0].node.id(), 12u);
  const auto* signal_node = children[0].node.widget();
  const auto* canvas_node = children[1].node.widget();
  ASSERT_TRUE(signal_node && canvas_node);
  const auto* signal = cw::widget_cast<WaveformSignalLayer>(*signal_node->widget);
  const auto* canvas = cw::widget_cast<WaveformCanvasWidget>(*canvas_node->widget);
  ASSERT_TRUE(signal && canvas);
  EXPECT_FALSE(signal_node->mapper);  // no pointer target: the canvas above takes the input
  EXPECT_TRUE(canvas_node->mapper);
  for (const auto* w : {signal_node->widget.get(), canvas_node->widget.get()}) {
    // Both layers ask for the same 1200 by 320 natural size.
    EXPECT_EQ(w->layout().size.natural_size, (corvane::gui::layout_core::Size{1200, 320}));
  }
  // The canvas widget copies each of these state fields, and each is compared with the state it
  // came from.
  const auto& snap = canvas->canvas;
  EXPECT_EQ(snap.geometry, waveform_actions::pack_waveform_view_state(sel));
  EXPECT_EQ(snap.play_range, state.play_range);
  EXPECT_EQ(snap.edit_selection, state.edit_selection);
  EXPECT_EQ(snap.markers, state.markers);
  EXPECT_EQ(snap.playhead, state.playhead);
  EXPECT_EQ(snap.extract_flash, 5);
  EXPECT_EQ(snap.drag, (waveform::DragSummary{7, 0}));
  EXPECT_EQ(snap.loaded, sample);
  EXPECT_EQ(signal->signal.summary, sample->summary);
  // The edit selection has a fade-in, so the signal gets a gain preview, as in SignalRequest.
  EXPECT_TRUE(signal->signal.gain_preview.has_value());
}

}  // namespace
}  // namespace ombrel::gui_app::widgets
