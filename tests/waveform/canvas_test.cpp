/*
 * Tests the waveform canvas on a 1,000-frame sample drawn 1,000 px wide, so file position f sits
 * near pixel 1000 f. canvas_of builds a waveform state with an edit selection, a play range and a
 * view window, and snapshots it together with the edit selection packed into fixed point by pack.
 * Tables of pointer positions are then checked against handle hit tests, handle rectangles, the
 * message a press or drag start resolves to, and the selection bar. Paint helpers are checked by
 * the filled rectangles they add to a plan, and drag states by the code pair summarize_drag gives
 * them.
 */
#include "gui_app/waveform/canvas.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace ombrel::gui_app::waveform;
using ombrel::audio::new_edit_selection;
using ombrel::audio::set_fade_in_with_extent;
using ombrel::audio::set_fade_out_with_extent;
using K = WaveformMessageKind;
namespace item = corvane::gui::paint::item;

// The fixed-point form the canvas reads, packed the way the application's
// packer does: positions in millionths and thousandths.
PackedEditSelection pack(const std::optional<EditSelection>& selection) {
  // A default plan with present unset stands for no edit selection.
  PackedEditSelection p;
  if (!selection) return p;
  const auto ppm = [](double v) {
    // Clamps to 0..1 and rounds to millionths: 0.3 becomes 300000.
    return static_cast<std::uint32_t>(std::max(0.0, std::round(std::clamp(v, 0.0, 1.0) * 1e6)));
  };
  const auto permille = [](double v) { return static_cast<std::uint16_t>(std::round(std::clamp(v, 0.0, 1.0) * 1e3)); };
  // Fade lengths and outer extents are fractions of the selection's width; for kFadeIn, width 0.4,
  // the inner point is 0.2 + 0.25 x 0.4 = 0.3 and the outer 0.2 - 0.25 x 0.4 = 0.1.
  const double s = selection->start;
  const double e = selection->end;
  const double w = std::fabs(e - s);
  p.present = true;
  p.span = corvane::gui::new_ratio_span_ppm(ppm(s), ppm(e));
  if (const auto& f = selection->fade_in) {
    p.fade_in_inner_ppm = ppm(s + f->length * w);
    p.fade_in_outer_ppm = ppm(s - f->outer_extent * w);
    p.fade_in_inner_permille = permille(s + f->length * w);
    p.fade_in_outer_permille = permille(s - f->outer_extent * w);
    p.fade_in_curve_permille = permille(f->curve);
  }
  if (const auto& f = selection->fade_out) {
    // A fade-out runs inward from the end, so its inner point is end minus length and its outer
    // point end plus extent.
    p.fade_out_inner_ppm = ppm(e - f->length * w);
    p.fade_out_outer_ppm = ppm(e + f->outer_extent * w);
    p.fade_out_inner_permille = permille(e - f->length * w);
    p.fade_out_outer_permille = permille(e + f->outer_extent * w);
    p.fade_out_curve_permille = permille(f->curve);
  }
  return p;
}

// A 1,000-frame sample, so that on a 1,000-pixel canvas showing the whole
// file a file position f sits at pixel 1000 f.
WaveformCanvas canvas_of(std::optional<EditSelection> edit, std::optional<EditSelection> play = std::nullopt,
                         std::uint64_t view_start = 0, std::uint64_t view_end = 1000) {
  LoadedSample sample = audio_file::empty_loaded_sample();
  sample.path = "/samples/kick.wav";
  sample.bytes = ombrel::audio::make_shared_bytes(std::vector<std::uint8_t>(44, 0));
  sample.frames = 1000;
  // The view defaults to frames 0..1000, the whole file.
  WaveformState state = new_waveform_state(std::make_shared<const LoadedSample>(std::move(sample)));
  state.edit_selection = edit;
  state.play_range = play;
  state.view_start = view_start;
  state.view_end = view_end;
  return snapshot_waveform_canvas(state, pack(edit));
}

// With this rect a position in thousandths of the file maps straight to a pixel.
const Rect kRect{0, 0, 1000, 100};

// Arguments are length, curve and outer extent: the hit tests place the inner point at 300 px and
// the outer at 100 px, which only a length and an extent of 0.25 give.
const auto kFadeIn = set_fade_in_with_extent(new_edit_selection(0.2f, 0.6f), 0.25f, 0.5f, 0.25f);
// Inner and outer points at 200.4 and 199.6 px, so all three fade-in handles overlap around the
// start.
const auto kTinyFadeIn = set_fade_in_with_extent(new_edit_selection(0.2f, 0.6f), 0.001f, 0.5f, 0.001f);

// Handles are 10 px squares centred on their position: the fade-in end sits in the top row, the
// start edge at the bottom, the extent in the middle.
TEST(WaveformCanvas, GeometryAndHitTests) {
  const struct {
    std::string name;
    WaveformCanvas canvas;
    Rect rect;
    float x, y;
    SelectionHandle expected;
  } hits[] = {
      {"start before the window: no handles", canvas_of(new_edit_selection(0.1f, 0.5f), {}, 200, 1000), kRect, 375, 2,
       SelectionHandle::None},
      {"zoomed out again: the end's handle is back", canvas_of(new_edit_selection(0.1f, 0.5f)), kRect, 500, 2,
       SelectionHandle::FadeOutStart},
      {"no fades: the start is handle 0", canvas_of(new_edit_selection(0.2f, 0.6f)), kRect, 200, 2,
       SelectionHandle::FadeInEnd},
      {"no fades: no start edge at the bottom", canvas_of(new_edit_selection(0.2f, 0.6f)), kRect, 200, 95,
       SelectionHandle::None},
      {"fade-in end at the top", canvas_of(kFadeIn), kRect, 300, 3, SelectionHandle::FadeInEnd},
      {"start edge at the bottom", canvas_of(kFadeIn), kRect, 200, 95, SelectionHandle::StartEdge},
      {"outer extent in the middle, outside the selection", canvas_of(kFadeIn), kRect, 100, 50,
       SelectionHandle::FadeInExtent},
      {"overlapping: 0 beats 1 beats 2", canvas_of(kTinyFadeIn), Rect{0, 0, 1000, 10}, 200, 5,
       SelectionHandle::FadeInEnd},
      {"overlapping 1 and 2 only: 1", canvas_of(kTinyFadeIn), Rect{0, 0, 1000, 10}, 195.2f, 5,
       SelectionHandle::StartEdge},
      {"no edit selection", canvas_of(std::nullopt), kRect, 200, 2, SelectionHandle::None},
  };
  // With view 200..1000, position 0.5 maps to (500 - 200) / 800 x 1000 = 375 px, yet the first
  // case finds no handle there.
  for (const auto& h : hits) {
    SCOPED_TRACE(h.name);
    EXPECT_EQ(hit_test_selection_handles(h.canvas, h.rect, h.x, h.y), h.expected);
  }

  // Which handles exist, and where they sit.
  const auto plain = canvas_of(new_edit_selection(0.2f, 0.6f));
  for (const auto handle : {SelectionHandle::StartEdge, SelectionHandle::FadeInExtent, SelectionHandle::EndEdge,
                            SelectionHandle::FadeOutExtent}) {
    // Without fades only the fade-in end and fade-out start handles exist.
    EXPECT_FALSE(compute_selection_handle_rect(plain, kRect, 0, 100, handle)) << static_cast<int>(handle);
  }
  EXPECT_EQ(compute_selection_handle_rect(plain, kRect, 0, 100, SelectionHandle::FadeInEnd), (Rect{195, 0, 205, 10}));
  EXPECT_EQ(compute_selection_handle_rect(plain, kRect, 0, 100, SelectionHandle::FadeOutStart), (Rect{595, 0, 605, 10}));
  const auto faded = canvas_of(kFadeIn);
  EXPECT_EQ(compute_selection_handle_rect(faded, kRect, 0, 100, SelectionHandle::StartEdge), (Rect{195, 90, 205, 100}));
  EXPECT_EQ(compute_selection_handle_rect(faded, kRect, 0, 100, SelectionHandle::FadeInExtent), (Rect{95, 45, 105, 55}));
  // Kept inside the canvas at its left edge.
  const auto at_zero = canvas_of(new_edit_selection(0.0f, 0.6f));
  // At position 0 the square would start at -5 px; it is pushed right to 0..10.
  EXPECT_EQ(compute_selection_handle_rect(at_zero, kRect, 0, 100, SelectionHandle::FadeInEnd), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(compute_selection_rect(faded, kRect, 200000, 600000), (Rect{200, 0, 600, 100}));
  // A selection with equal ends in millionths has no rectangle.
  EXPECT_FALSE(compute_selection_rect(faded, kRect, 200000, 200000));
}

// Each row gives a press and the kind, arg and edge of the message it must produce.
TEST(WaveformCanvas, PressesBecomeMessages) {
  const auto play = new_edit_selection(0.2f, 0.6f);
  const auto with_play = canvas_of(std::nullopt, play);
  const auto both = canvas_of(new_edit_selection(0.7f, 0.9f), play);
  const struct {
    std::string name;
    WaveformCanvas canvas;
    float x, y;
    std::uint8_t kind, arg, edge;
  } presses[] = {
      {"16 x 16 export grip", with_play, 590, 90, 10, 0, 0},
      {"grip's corner", with_play, 584, 84, 10, 0, 0},
      {"left of the grip", with_play, 583, 90, 2, 0, 0},
      {"above the grip", with_play, 590, 83, 2, 0, 0},
      {"start edge in the 22 px strip", with_play, 201, 20, 5, 0, 0},
      {"end edge in the strip", with_play, 599, 22, 5, 0, 1},
      {"below the strip", with_play, 201, 23, 2, 0, 0},
      {"play bar", with_play, 400, 3, 6, 0, 0},
      {"edit bar", both, 800, 3, 6, 1, 0},
      {"edit selection's handle before the edge strip", both, 700, 5, 3, 0, 0},
      {"empty spot", both, 650, 50, 2, 0, 0},
      {"no play range: handle first", canvas_of(new_edit_selection(0.7f, 0.9f)), 900, 5, 3, 3, 0},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.name);
    const WaveformMessage m = resolve_canvas_press(p.canvas, kRect, p.x, p.y);
    EXPECT_EQ(m.kind, p.kind);
    EXPECT_EQ(m.arg, p.arg);
    EXPECT_EQ(m.edge, p.edge);
    // Kind 10, the grip's message, carries the press's coordinates with a zero value; every other
    // kind carries the press as a file ratio.
    if (m.kind == 10) {
      EXPECT_EQ(m.value, 0.0f);
      EXPECT_EQ(m.x, p.x);
      EXPECT_EQ(m.y, p.y);
    } else {
      EXPECT_FLOAT_EQ(m.value, p.x / 1000.0f);
    }
  }
  // A press left of the canvas gives a value of 0, not a negative ratio.
  EXPECT_EQ(resolve_canvas_press(with_play, kRect, -50, 50).value, 0.0f);

  const auto faded = canvas_of(set_fade_out_with_extent(kFadeIn, 0.25f, 0.5f, 0.5f));
  EXPECT_EQ(resolve_canvas_drag_start(faded, kRect, 300, 3).kind, static_cast<std::uint8_t>(K::BeginFadeEdit));
  EXPECT_EQ(resolve_canvas_drag_start(faded, kRect, 400, 3).kind, static_cast<std::uint8_t>(K::BeginSelectionMove));
  EXPECT_EQ(resolve_canvas_drag_start(faded, kRect, 400, 50).kind, static_cast<std::uint8_t>(K::BeginSelection));
  EXPECT_EQ(resolve_canvas_drag_start(faded, kRect, 400, 50).arg, 1);
  // The fade-out's outer point is 0.6 + 0.5 x 0.4 = 0.8, that is pixel 800.
  const auto clear = resolve_canvas_handle_click(faded, kRect, 800, 50);  // outer point 0.6 + 0.5 x 0.4
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->kind, static_cast<std::uint8_t>(K::ClearFadeSilence));
  EXPECT_EQ(clear->arg, 5);
  // A click on the fade-in end handle resolves to no message.
  EXPECT_FALSE(resolve_canvas_handle_click(faded, kRect, 300, 3));
}

TEST(WaveformCanvas, SelectionBarAndPaint) {
  // About 2 px wide: no caps, the whole span is bar.
  const float narrow_end = 0.501953125f;  // 1.95 px after 0.5
  const auto narrow = canvas_of(std::nullopt, new_edit_selection(0.5f, narrow_end));
  EXPECT_TRUE(pointer_on_selection_bar(narrow, kRect, 500, 3, SelectionTarget::PlayRange));
  EXPECT_TRUE(pointer_on_selection_bar(narrow, kRect, 501.9f, 7, SelectionTarget::PlayRange));
  // The bar covers rows 0 to 7; y = 8 is below it, and a play-range bar is no edit-selection bar.
  EXPECT_FALSE(pointer_on_selection_bar(narrow, kRect, 501, 8, SelectionTarget::PlayRange));
  EXPECT_FALSE(pointer_on_selection_bar(narrow, kRect, 501, 3, SelectionTarget::EditSelection));
  // Wide: caps of 9 px at each end.
  const auto wide = canvas_of(std::nullopt, new_edit_selection(0.2f, 0.6f));
  // On a wide span the bar starts 9 px in, at 209, and ends 9 px before 600, at 591.
  EXPECT_FALSE(pointer_on_selection_bar(wide, kRect, 208, 3, SelectionTarget::PlayRange));
  EXPECT_TRUE(pointer_on_selection_bar(wide, kRect, 209, 3, SelectionTarget::PlayRange));
  EXPECT_TRUE(pointer_on_selection_bar(wide, kRect, 591, 3, SelectionTarget::PlayRange));

  const auto rects = [](const PaintPlan& plan) {
    std::vector<Rect> out;
    for (const auto& p : plan.items) out.push_back(std::get<item::FillRect>(p).rect);
    return out;
  };
  PaintPlan bands;
  paint_selection_band(bands, kRect, 0.5f, narrow_end, canvas_colors::kSelectionBand);
  // Ends given in reverse still give a band from the lower to the higher position.
  paint_selection_band(bands, kRect, 0.6f, 0.2f, canvas_colors::kSelectionBand);
  EXPECT_EQ(rects(bands), (std::vector<Rect>{{500, 0, 501.953125f, 7}, {209, 0, 591, 7}}));

  // The marker line: at least 2 px, ceil of the width, inside the canvas.
  const struct {
    float ratio, width;
    Rect rect;
    Rect expected;
  } lines[] = {
      {0.5f, 1.25f, kRect, {499, 0, 501, 100}},  {0.5f, 1.75f, kRect, {499, 0, 501, 100}},
      {0.5f, 3.2f, kRect, {498, 0, 502, 100}},   {0.5f, 0.0f, kRect, {499, 0, 501, 100}},
      {0.0f, 1.25f, kRect, {0, 0, 2, 100}},      {1.0f, 1.25f, kRect, {998, 0, 1000, 100}},
      {NAN, 1.25f, kRect, {0, 0, 2, 100}},       {0.5f, 6.0f, Rect{10, 0, 11, 5}, {10, 0, 11, 5}},
  };
  // The width is raised to at least 2 and rounded up, then centred: 3.2 becomes 4, so 498..502.
  // Lines are clamped into the rect, a NaN position is drawn at 0, and a rect narrower than the
  // line is filled whole.
  for (const auto& l : lines) {
    PaintPlan plan;
    paint_marker_line(plan, l.rect, l.ratio, canvas_colors::kPlayhead, l.width);
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(std::get<item::FillRect>(plan.items[0]).rect, l.expected) << l.ratio << " " << l.width;
    EXPECT_EQ(std::get<item::FillRect>(plan.items[0]).color, canvas_colors::kPlayhead);
  }
  // Edge markers only for the ends inside the window.
  PaintPlan edges;
  // In view 200..1000 the start at frame 100 is outside; the end at frame 600 maps to (600 - 200)
  // / 800 x 1000 = 500 px, one marker.
  paint_selection_edge_markers(edges, canvas_of(std::nullopt, {}, 200, 1000), kRect, new_edit_selection(0.1f, 0.6f),
                               canvas_colors::kPlayRange);
  EXPECT_EQ(rects(edges), (std::vector<Rect>{{499, 0, 501, 100}}));

  // Fade curve point counts on a 1,200-px canvas: 4 % of the file, the
  // whole file, a tiny fade.
  const Rect area{0, 0, 1200, 100};
  const auto selection = set_fade_in_with_extent(new_edit_selection(0.0f, 1.0f), 0.5f, 0.0f, 0.0f);
  const struct {
    double from, to;
    std::size_t points;
  } curves[] = {{0.2, 0.24, 13}, {0.0, 1.0, 97}, {0.2, 0.2001, 11}};
  // Each point is one filled square, all in the same fade colour.
  for (const auto& c : curves) {
    PaintPlan plan;
    paint_fade_curve(plan, canvas_of(selection), area, selection, c.from, c.to);
    EXPECT_EQ(plan.items.size(), c.points) << c.from << ".." << c.to;
    EXPECT_EQ(std::get<item::FillRect>(plan.items.front()).color, (Rgba{82, 168, 255, 225}));
  }
  // The linear fade-in's squares climb from the bottom to the top.
  PaintPlan ramp;
  // The fade covers half of a 1,200 px selection, 0 to 600 px.
  paint_fade_curve(ramp, canvas_of(selection), area, selection, 0.0, 0.5);
  const Rect first = std::get<item::FillRect>(ramp.items.front()).rect;
  const Rect last = std::get<item::FillRect>(ramp.items.back()).rect;
  // 2.25 px squares: the first sits against the bottom-left corner at x 0, the last is centred on
  // 600 px at the top.
  EXPECT_EQ(first, (Rect{0, 97.75f, 2.25f, 100}));
  EXPECT_EQ(last.y0, 0.0f);
  EXPECT_NEAR(last.x0, 600 - 1.125f, 1e-3);
}

TEST(WaveformCanvas, DragSummaryCodes) {
  const struct {
    std::optional<WaveformDrag> drag;
    DragSummary expected;
  } cases[] = {
      {WaveformDrag{WaveformDrag::Resize{0.2f, SelectionTarget::PlayRange, true}}, {0, 1}},
      {WaveformDrag{WaveformDrag::Resize{0.2f, SelectionTarget::EditSelection, false}}, {1, 0}},
      {WaveformDrag{WaveformDrag::Select{0.1f, 0.2f, SelectionTarget::EditSelection, true}}, {2, 1}},
      {WaveformDrag{WaveformDrag::Move{{}, 0.1f, SelectionTarget::EditSelection}}, {4, 1}},
      {WaveformDrag{WaveformDrag::ExportDrag{}}, {5, 0}},
      {WaveformDrag{WaveformDrag::FadeHandle{{}, 0.0f, 0.5f, SelectionHandle::FadeOutExtent}}, {6, 5}},
      {WaveformDrag{WaveformDrag::Pan{0, 10, 0.5f}}, {7, 0}},
      {std::nullopt, {8, 0}},
  };
  // Each drag shape and no drag map to a fixed code pair.
  for (const auto& c : cases) EXPECT_EQ(summarize_drag(c.drag), c.expected);

  WaveformState state = new_empty_waveform_state();
  state.extract_flash = 5;
  state.playhead = 0.3f;
  state.drag = WaveformDrag{WaveformDrag::ExportDrag{}};
  const WaveformCanvas canvas = snapshot_waveform_canvas(state, {});
  EXPECT_EQ(canvas.extract_flash, 5);
  EXPECT_EQ(canvas.playhead, 0.3f);
  EXPECT_EQ(canvas.drag, (DragSummary{5, 0}));
  // The empty state's layout is 1200 x 320.
  EXPECT_EQ(canvas.layout.width, 1200.0f);
  EXPECT_EQ(canvas.layout.height, 320.0f);
  EXPECT_EQ(canvas.loaded, state.loaded);
}

}  // namespace
