/*
 * Drives WaveformState through canvas messages with apply_waveform_canvas_action and checks the
 * view window, markers, selections, drag and playback fields left behind. Each sequence case
 * builds its own starting state, applies its messages in order and then runs its check. A message
 * carries a kind, a target or handle argument, an edge, a value (mostly a ratio across the view
 * window) and wheel x/y deltas. Separate tests call drag_selection_handle directly, create empty
 * and loaded states, describe them, and load a WAV file written to disk through both the reload
 * and load paths.
 */
#include "gui_app/waveform/state.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "waveform_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel::gui_app::waveform;
using ombrel::audio::new_edit_selection;

// Used by the case that feeds NaN and infinite values into wheel, scroll and pointer messages.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Starts from the empty placeholder and sets a path, 44 zero bytes, the frame count and rate 44100
// before building the state. The new view window then spans the whole file, for example 0 to 100
// for 100 frames.
WaveformState loaded_state(std::uint64_t frames, std::filesystem::path path = "/samples/kick.wav") {
  LoadedSample sample = audio_file::empty_loaded_sample();
  sample.path = std::move(path);
  sample.bytes = ombrel::audio::make_shared_bytes(std::vector<std::uint8_t>(44, 0));
  sample.frames = frames;
  sample.sample_rate = 44100;
  return new_waveform_state(std::make_shared<const LoadedSample>(std::move(sample)));
}

// The fields are set in the message's order: kind cast to a byte, arg, edge, value, then x and y.
WaveformMessage msg(WaveformMessageKind kind, float value = 0.0f, std::uint8_t arg = 0, std::uint8_t edge = 0,
                    float x = 0.0f, float y = 0.0f) {
  return WaveformMessage{static_cast<std::uint8_t>(kind), arg, edge, value, x, y};
}

using K = WaveformMessageKind;
// Target values for arg: 0 acts on play_range and markers[0], 1 on edit_selection and markers[1].
constexpr std::uint8_t kPlay = 0;
constexpr std::uint8_t kEdit = 1;

// A press carries its target in arg and its pointer ratio in value.
WaveformMessage press(std::uint8_t target, float v) { return msg(K::BeginSelection, v, target); }
WaveformMessage move(float v) { return msg(K::DragPointerMoved, v); }
WaveformMessage release(float v) { return msg(K::FinishSelection, v); }
// A wheel message carries the pointer ratio in value and the deltas in x and y.
WaveformMessage wheel(float v, float dx, float dy) { return msg(K::ZoomWheel, v, 0, 0, dx, dy); }

// The fade-in is set before the fade-out, so the fade-out setter works on a selection that already
// has its fade-in.
ombrel::audio::EditSelection with_fades(float start, float end, std::optional<ombrel::audio::FadeSpec> in,
                                        std::optional<ombrel::audio::FadeSpec> out) {
  auto s = new_edit_selection(start, end);
  if (in) s = ombrel::audio::set_fade_in_with_extent(s, in->length, in->curve, in->outer_extent);
  if (out) s = ombrel::audio::set_fade_out_with_extent(s, out->length, out->curve, out->outer_extent);
  return s;
}

// make builds the starting state, messages are applied in order, and check inspects what is left.
struct SequenceCase {
  std::string name;
  std::function<WaveformState()> make;
  std::vector<WaveformMessage> messages;
  std::function<void(const WaveformState&)> check;
};

TEST(WaveformState, MessageSequences) {
  const std::vector<SequenceCase> cases = {
      {"zoom floor of a 100-frame file is the file",
       [] { return loaded_state(100); },
       {wheel(0.5f, 0, -1), wheel(0.5f, 0, -1), wheel(0.5f, 0, -1)},
       [](const WaveformState& s) {
         // Three zoom-ins on a 100-frame file leave the whole file in view: the smallest window is
         // the file itself when the file is shorter than 256 frames.
         EXPECT_EQ(s.view_start, 0u);
         EXPECT_EQ(s.view_end, 100u);
       }},
      {"zoom floor of a 10,000-frame file is 256",
       [] { return loaded_state(10000); },
       std::vector<WaveformMessage>(40, wheel(0.5f, 0, -1)),
       [](const WaveformState& s) { EXPECT_EQ(s.view_end - s.view_start, 256u); }},
      {"wheel dx 600 pans half a 1,000-frame window",
       [] {
         auto s = loaded_state(10000);
         s.view_start = 1000;
         s.view_end = 2000;
         return s;
       },
       {wheel(0.3f, 600, 0)},
       [](const WaveformState& s) {
         // dx 600 moves this 1,000-frame window by 500 frames, from 1000..2000 to 1500..2500.
         // pointer_ratio takes the wheel's 0.3.
         EXPECT_EQ(s.view_start, 1500u);
         EXPECT_EQ(s.view_end, 2500u);
         EXPECT_FLOAT_EQ(s.pointer_ratio, 0.3f);
       }},
      {"wheel pan stops at the file's end",
       [] {
         auto s = loaded_state(10000);
         s.view_start = 8800;
         s.view_end = 9800;
         return s;
       },
       {wheel(0.3f, 600, 0)},
       [](const WaveformState& s) {
         // A 500-frame pan from 8800 would end past frame 10,000, so the window stops at
         // 9000..10000 and keeps its width.
         EXPECT_EQ(s.view_start, 9000u);
         EXPECT_EQ(s.view_end, 10000u);
       }},
      {"|dy| >= |dx| zooms out instead",
       [] {
         auto s = loaded_state(10000);
         s.view_start = 1000;
         s.view_end = 2000;
         return s;
       },
       {wheel(0.0f, 600, 600)},
       [](const WaveformState& s) {
         EXPECT_EQ(s.view_start, 1000u);  // anchored at ratio 0: the start stays
         // A positive dy that is at least as large as dx zooms out: the width grows from 1,000 to
         // 2,220 while the start stays put.
         EXPECT_EQ(s.view_end, 2220u);
       }},
      {"zoom in keeps the frame under the pointer at 0.25",
       [] { return loaded_state(10000); },
       {wheel(0.25f, 0, -3)},
       [](const WaveformState& s) {
         // 2,500 stays at a quarter of the new window of 8,200 frames.
         EXPECT_EQ(s.view_end - s.view_start, 8200u);
         // 2500 - 0.25 * 8200 = 450, so the start moves to 450.
         EXPECT_EQ(s.view_start, 450u);
         EXPECT_NEAR(static_cast<double>(s.view_start) + 0.25 * 8200.0, 2500.0, 0.5);
       }},
      {"primary click asks for playback",
       [] { return loaded_state(1000); },
       {press(kPlay, 0.4f), move(0.4005f), release(0.4005f)},
       [](const WaveformState& s) {
         // A move of only 0.0005 of the window still counts as a click. The release point becomes
         // the play request, the playhead and markers[0], and no play range is made.
         EXPECT_FALSE(s.play_range);
         EXPECT_FALSE(s.drag);
         ASSERT_TRUE(s.play_request);
         EXPECT_NEAR(*s.play_request, 0.4005f, 1e-6);
         ASSERT_TRUE(s.playhead && s.markers[0]);
         EXPECT_NEAR(*s.playhead, 0.4005f, 1e-6);
         EXPECT_NEAR(*s.markers[0], 0.4005f, 1e-6);
         EXPECT_NEAR(s.pointer_ratio, 0.4005f, 1e-6);
         EXPECT_TRUE(s.playing);
       }},
      {"primary drag marks a play range, no playback",
       [] { return loaded_state(1000); },
       {press(kPlay, 0.4f), move(0.5f), release(0.55f)},
       [](const WaveformState& s) {
         // The range ends at the release value 0.55, not at the last move 0.5.
         ASSERT_TRUE(s.play_range);
         EXPECT_NEAR(s.play_range->start, 0.4, 1e-6);
         EXPECT_NEAR(s.play_range->end, 0.55, 1e-6);
         EXPECT_FALSE(s.play_request);
         EXPECT_FALSE(s.playing);
         EXPECT_FALSE(s.playhead);
       }},
      {"secondary click clears the edit selection and sets only its marker",
       [] {
         auto s = loaded_state(1000);
         s.edit_selection = new_edit_selection(0.1f, 0.3f);
         return s;
       },
       {press(kEdit, 0.7f), release(0.7f)},
       [](const WaveformState& s) {
         // An edit-target click clears the edit selection and sets only markers[1]; nothing on the
         // play side changes.
         EXPECT_FALSE(s.edit_selection);
         ASSERT_TRUE(s.markers[1]);
         EXPECT_NEAR(*s.markers[1], 0.7f, 1e-6);
         EXPECT_FALSE(s.markers[0]);
         EXPECT_FALSE(s.play_request);
         EXPECT_FALSE(s.playhead);
         EXPECT_FALSE(s.playing);
       }},
      {"a selection dragged from 0.6 back to 0.2",
       [] { return loaded_state(1000); },
       {press(kEdit, 0.6f), move(0.4f), move(0.6f), release(0.2f)},
       [](const WaveformState& s) {
         // The selection is stored ordered, 0.2 to 0.6, with no fades and gain 1. The marker stays
         // at the press point 0.6.
         ASSERT_TRUE(s.edit_selection);
         EXPECT_EQ(*s.edit_selection, new_edit_selection(0.2f, 0.6f));
         EXPECT_FALSE(s.edit_selection->fade_in || s.edit_selection->fade_out);
         EXPECT_EQ(s.edit_selection->gain, 1.0f);
         ASSERT_TRUE(s.markers[1]);
         EXPECT_NEAR(*s.markers[1], 0.6f, 1e-6);
       }},
      {"moved stays true when the pointer returns to the anchor",
       [] { return loaded_state(1000); },
       {press(kEdit, 0.5f), move(0.6f), move(0.5f)},
       [](const WaveformState& s) {
         // The drag still counts as moved after the pointer comes back to where it was pressed.
         ASSERT_TRUE(s.drag);
         const auto& select = std::get<WaveformDrag::Select>(s.drag->value);
         EXPECT_TRUE(select.moved);
         EXPECT_EQ(select.current, 0.5f);
       }},
      {"a fade-in dragged into the fade-out and back restores it",
       [] {
         auto s = loaded_state(1000);
         s.edit_selection = with_fades(0.2f, 0.6f, std::nullopt, ombrel::audio::FadeSpec{0.25f, 0.7f, 0.0f});
         return s;
       },
       {msg(K::BeginFadeEdit, 0.3f, 0), move(0.55f)},
       [](const WaveformState& s) {
         // Fade lengths are fractions of the 0.4-wide selection. A fade-in reaching 0.55 spans
         // 0.35, or 0.875. The fade-out, 0.1 wide at first, shrinks to 0.05, or 0.125. Releasing
         // at 0.3 gives a fade-in of 0.1 again, and the fade-out returns to 0.25 with its curve
         // kept.
         ASSERT_TRUE(s.edit_selection && s.edit_selection->fade_in && s.edit_selection->fade_out);
         // The fade-in reaches 0.55; the fade-out shrinks to meet it.
         EXPECT_NEAR(s.edit_selection->fade_in->length, 0.875f, 1e-5);
         EXPECT_NEAR(s.edit_selection->fade_out->length, 0.125f, 1e-5);
         WaveformState back = s;
         apply_waveform_canvas_action(back, release(0.3f));
         ASSERT_TRUE(back.edit_selection && back.edit_selection->fade_out);
         EXPECT_NEAR(back.edit_selection->fade_in->length, 0.25f, 1e-5);
         EXPECT_NEAR(back.edit_selection->fade_out->length, 0.25f, 1e-5);
         EXPECT_NEAR(back.edit_selection->fade_out->curve, 0.7f, 1e-6);
         EXPECT_FALSE(back.drag);
       }},
      {"a double press on the fade-out extent clears the silence only",
       [] {
         auto s = loaded_state(1000);
         s.edit_selection = with_fades(0.2f, 0.6f, std::nullopt, ombrel::audio::FadeSpec{0.25f, 0.7f, 0.5f});
         s.drag = WaveformDrag{WaveformDrag::Pan{0, 1000, 0.1f}};
         return s;
       },
       {msg(K::ClearFadeSilence, 0, 5)},
       [](const WaveformState& s) {
         // Edge 5 resets only outer_extent to 0; length and curve stay, and the pan drag that was
         // in progress ends.
         ASSERT_TRUE(s.edit_selection && s.edit_selection->fade_out);
         EXPECT_EQ(s.edit_selection->fade_out->outer_extent, 0.0f);
         EXPECT_NEAR(s.edit_selection->fade_out->length, 0.25f, 1e-6);
         EXPECT_NEAR(s.edit_selection->fade_out->curve, 0.7f, 1e-6);
         EXPECT_FALSE(s.drag);
       }},
      {"a pan over one canvas width moves back one window",
       [] {
         auto s = loaded_state(10000);
         s.view_start = 3000;
         s.view_end = 4000;
         return s;
       },
       {msg(K::BeginPan, 0.0f), move(0.5f), release(1.0f)},
       [](const WaveformState& s) {
         // Dragging from ratio 0 to 1 moves the view one width earlier, from 3000..4000 to
         // 2000..3000.
         EXPECT_EQ(s.view_start, 2000u);
         EXPECT_EQ(s.view_end, 3000u);
         EXPECT_FALSE(s.drag);
       }},
      {"a pan stops at frame 0",
       [] {
         auto s = loaded_state(10000);
         s.view_start = 500;
         s.view_end = 1500;
         return s;
       },
       {msg(K::BeginPan, 0.0f), move(1.0f)},
       [](const WaveformState& s) {
         // A full-width pan from 500 would start at -500, so it stops at 0..1000 and keeps its
         // width.
         EXPECT_EQ(s.view_start, 0u);
         EXPECT_EQ(s.view_end, 1000u);
       }},
      {"resize of the play range by its end edge, crossing the fixed edge",
       [] {
         auto s = loaded_state(1000);
         s.play_range = new_edit_selection(0.4f, 0.6f);
         return s;
       },
       {msg(K::BeginSelectionResize, 0.6f, kPlay, 1), move(0.3f)},
       [](const WaveformState& s) {
         // Dragging the end edge from 0.6 past the fixed start 0.4 to 0.3 gives 0.3..0.4. The
         // marker follows the pointer, and the drag still counts as dragging the end.
         ASSERT_TRUE(s.play_range);
         EXPECT_EQ(*s.play_range, new_edit_selection(0.3f, 0.4f));
         EXPECT_NEAR(*s.markers[0], 0.3f, 1e-6);
         EXPECT_TRUE(std::get<WaveformDrag::Resize>(s.drag->value).dragging_end);
       }},
      {"move keeps the width and stops at the end",
       [] {
         auto s = loaded_state(1000);
         s.edit_selection = new_edit_selection(0.5f, 0.7f);
         return s;
       },
       {msg(K::BeginSelectionMove, 0.6f, kEdit), move(0.8f), release(0.95f)},
       [](const WaveformState& s) {
         // Grabbed at 0.6 and released at 0.95, the selection would shift by 0.35 to 0.85..1.05.
         // It stops at 1.0 and keeps its width of 0.2, so markers[1] sits at the new start 0.8.
         ASSERT_TRUE(s.edit_selection);
         EXPECT_NEAR(s.edit_selection->start, 0.8, 1e-6);
         EXPECT_NEAR(s.edit_selection->end, 1.0, 1e-6);
         EXPECT_NEAR(*s.markers[1], 0.8f, 1e-6);
       }},
      {"selection actions without a selection change nothing",
       [] { return loaded_state(1000); },
       {msg(K::BeginFadeEdit, 0.3f, 0), msg(K::BeginSelectionResize, 0.3f, kPlay, 1),
        msg(K::BeginSelectionMove, 0.3f, kEdit)},
       [](const WaveformState& s) {
         // Each of these begin messages needs an existing selection; without one, no drag starts.
         EXPECT_FALSE(s.drag);
         EXPECT_FALSE(s.edit_selection || s.play_range);
       }},
      {"the export drag: begin, move, end",
       [] { return loaded_state(1000); },
       {msg(K::SelectionExportDrag, 0.0f), msg(K::SelectionExportDrag, 1.0f)},
       [](const WaveformState& s) {
         // Values 0 and 1 begin and continue the export drag; a value of 2 ends it.
         ASSERT_TRUE(s.drag);
         EXPECT_EQ(s.drag->kind(), 3);
         WaveformState end = s;
         apply_waveform_canvas_action(end, msg(K::SelectionExportDrag, 2.0f));
         EXPECT_FALSE(end.drag);
       }},
      {"a new play range press ends the extraction highlight",
       [] {
         auto s = loaded_state(1000);
         s.extract_flash = 12;
         return s;
       },
       {msg(K::TickExtractionFlash), press(kEdit, 0.1f), msg(K::TickExtractionFlash)},
       [](const WaveformState& s) {
         // Each tick lowers the flash by one, 12 to 10, and an edit-target press leaves it alone.
         // A play-target press clears it at once.
         EXPECT_EQ(s.extract_flash, 10);
         WaveformState pressed = s;
         apply_waveform_canvas_action(pressed, press(kPlay, 0.1f));
         EXPECT_EQ(pressed.extract_flash, 0);
       }},
      {"on the placeholder every kind but 11 only clears the drag",
       [] {
         auto s = new_empty_waveform_state();
         s.drag = WaveformDrag{WaveformDrag::ExportDrag{}};
         s.extract_flash = 2;
         return s;
       },
       {wheel(0.5f, 0, -1), msg(K::ScrollWaveform, 1.0f), press(kPlay, 0.5f), release(0.5f),
        msg(K::BeginPan, 0.2f), msg(K::SelectionExportDrag, 0.0f), msg(K::TickExtractionFlash),
        msg(K::TickExtractionFlash), msg(K::TickExtractionFlash)},
       [](const WaveformState& s) {
         // On the placeholder, the wheel, scroll, press, pan and export messages leave the 0..1
         // window and pointer 0.5 unchanged, the drag is cleared and the flash ends at 0.
         EXPECT_FALSE(s.drag);
         EXPECT_FALSE(s.play_request || s.playhead || s.markers[0] || s.markers[1]);
         EXPECT_FALSE(s.playing);
         EXPECT_EQ(s.view_start, 0u);
         EXPECT_EQ(s.view_end, 1u);
         EXPECT_EQ(s.extract_flash, 0);
         EXPECT_EQ(s.pointer_ratio, 0.5f);
       }},
      {"NaN and infinite inputs",
       [] {
         auto s = loaded_state(10000);
         s.view_start = 1000;
         s.view_end = 2000;
         return s;
       },
       {wheel(kNaN, kNaN, kNaN), wheel(0.5f, kInf, 0), msg(K::ScrollWaveform, kNaN), press(kEdit, kNaN),
        move(kInf), release(kNaN)},
       [](const WaveformState& s) {
         // The infinite pan is no pan, the NaN scroll goes to the start, and a
         // NaN pointer is position 0.
         EXPECT_EQ(s.view_start, 0u);
         // The window keeps its width of 1,000 frames.
         EXPECT_EQ(s.view_end, 1000u);
         ASSERT_TRUE(s.markers[1]);
         EXPECT_EQ(*s.markers[1], 0.0f);
         EXPECT_FALSE(s.edit_selection);
         EXPECT_FALSE(s.drag);
       }},
  };
  for (const auto& c : cases) {
    // Names each case in failure output; every case starts from a state built by its own make.
    SCOPED_TRACE(c.name);
    WaveformState state = c.make();
    for (const auto& m : c.messages) apply_waveform_canvas_action(state, m);
    c.check(state);
  }
}

TEST(WaveformState, HandleDrags) {
  const auto no_fades = new_edit_selection(0.4f, 0.8f);
  // The handle is built from the selection, an anchor of 0.4, a curve of 0.5 and the start-edge
  // handle.
  const WaveformDrag::FadeHandle start_drag{no_fades, 0.4f, 0.5f, SelectionHandle::StartEdge};

  // Pulling the start out from 0.4 to 0.2 makes the added 0.2 a fade-in: 0.2 / 0.6 of the new
  // width, with the handle's curve.
  const auto outward = drag_selection_handle(start_drag, no_fades, 0.2f);
  EXPECT_NEAR(outward.start, 0.2, 1e-6);
  EXPECT_NEAR(outward.end, 0.8, 1e-6);
  ASSERT_TRUE(outward.fade_in);
  EXPECT_NEAR(outward.fade_in->length, 0.2f / 0.6f, 1e-5);
  EXPECT_EQ(outward.fade_in->curve, 0.5f);
  EXPECT_FALSE(outward.fade_out);

  // Pulling the start inward only moves it; no fade-in is made.
  const auto inward = drag_selection_handle(start_drag, no_fades, 0.5f);
  EXPECT_NEAR(inward.start, 0.5, 1e-6);
  EXPECT_FALSE(inward.fade_in);

  // The end edge with fades on both sides: the fade-in keeps its absolute
  // size and outer point, the fade-out's inner end stays at the anchor.
  const auto both = with_fades(0.4f, 0.8f, ombrel::audio::FadeSpec{0.25f, 0.3f, 0.25f},
                               ombrel::audio::FadeSpec{0.25f, 0.6f, 0.25f});
  WaveformState state = loaded_state(1000);
  state.edit_selection = both;
  // Arg 4 grabs the end edge. The anchor is the fade-out's inner end, 0.8 - 0.25 * 0.4 = 0.7, and
  // the curve is taken from the fade-out.
  apply_waveform_canvas_action(state, msg(K::BeginFadeEdit, 0.8f, 4));
  ASSERT_TRUE(state.drag);
  const auto& drag = std::get<WaveformDrag::FadeHandle>(state.drag->value);
  EXPECT_NEAR(drag.anchor, 0.7f, 1e-6);
  EXPECT_EQ(drag.curve, 0.6f);
  // After releasing at 0.9 the width is 0.5. The fade-in keeps its 0.1 span and its outer point at
  // 0.4 - 0.25 * 0.4 = 0.3. The fade-out now spans 0.7 to 0.9.
  apply_waveform_canvas_action(state, release(0.9f));
  const auto& r = *state.edit_selection;
  EXPECT_NEAR(r.end, 0.9, 1e-6);
  ASSERT_TRUE(r.fade_in && r.fade_out);
  EXPECT_NEAR(r.fade_in->length * 0.5f, 0.1f, 1e-5);
  EXPECT_NEAR(r.start - r.fade_in->outer_extent * 0.5f, 0.3, 1e-5);
  EXPECT_NEAR(r.fade_out->length * 0.5f, 0.2f, 1e-5);
  // The fade-out's outer point stays at 0.9, which is now the end.
  EXPECT_NEAR(r.fade_out->outer_extent, 0.0f, 1e-6);
  EXPECT_FALSE(state.drag);

  // The fade-out extent handle follows the pointer within the room after
  // the selection.
  const auto out_only = with_fades(0.4f, 0.8f, std::nullopt, ombrel::audio::FadeSpec{0.25f, 0.6f, 0.0f});
  // Here 0.2 of room follows the 0.4-wide selection. A pointer at 0.9 gives an extent of 0.1 / 0.4
  // = 0.25. A pointer at 2.0 stops at the full room, 0.2 / 0.4 = 0.5.
  const WaveformDrag::FadeHandle extent_drag{out_only, 0.0f, 0.6f, SelectionHandle::FadeOutExtent};
  EXPECT_NEAR(drag_selection_handle(extent_drag, out_only, 0.9f).fade_out->outer_extent, 0.25f, 1e-5);
  EXPECT_NEAR(drag_selection_handle(extent_drag, out_only, 2.0f).fade_out->outer_extent, 0.5f, 1e-5);
  // A tiny selection is left as it is.
  const auto tiny = new_edit_selection(0.5f, 0.5f);
  // A zero-width selection comes back unchanged whatever the handle and pointer.
  EXPECT_EQ(drag_selection_handle({tiny, 0.0f, 0.5f, SelectionHandle::FadeInEnd}, tiny, 0.7f), tiny);
}

TEST(WaveformState, CreationAndDescription) {
  // An empty state is not loaded, shows frames 0..1 with the pointer at 0.5, and has a fixed
  // description.
  const WaveformState empty = new_empty_waveform_state();
  EXPECT_FALSE(waveform_state_is_loaded(empty));
  EXPECT_EQ(empty.view_start, 0u);
  EXPECT_EQ(empty.view_end, 1u);
  EXPECT_EQ(empty.pointer_ratio, 0.5f);
  EXPECT_EQ(describe_loaded_sample(empty), "No sample loaded");

  const WaveformState fresh = loaded_state(100);
  EXPECT_TRUE(waveform_state_is_loaded(fresh));
  EXPECT_EQ(fresh.view_end, 100u);
  EXPECT_EQ(describe_loaded_sample(fresh), "kick.wav");
  // A name byte that is not valid text is replaced in the description rather than dropped.
  EXPECT_EQ(describe_loaded_sample(loaded_state(5, "/samples/\xff" "drum.wav")), "\xEF\xBF\xBD" "drum.wav");
  // A path with no file name part is described as the whole path.
  EXPECT_EQ(describe_loaded_sample(loaded_state(5, "/samples/")), "/samples/");
  EXPECT_EQ(describe_loaded_sample(loaded_state(5, "/")), "/");

  // A real file loads into a fresh state with the full window.
  waveform_test::AppDirScope app;
  const fs::path path = app.root() / "snare.wav";
  // 600 interleaved samples over 2 channels make 300 frames, which is why the full window below
  // ends at 300.
  audio_decode_test::write_file(path, waveform_test::wav_of({2, 44100, 16}, audio_decode_test::to_int(waveform_test::noise(2 * 300, 0.5f, 3), 16)));
  auto progress = waveform_test::RecordingReporter();
  // Reload, which takes no reporter, and load, which takes one, must both give a fresh state with
  // the full window and no drag or selections.
  for (auto loaded : {reload_waveform_state(path), load_waveform_state(path, progress.reporter)}) {
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->loaded->path, path);
    EXPECT_EQ(loaded->view_start, 0u);
    EXPECT_EQ(loaded->view_end, 300u);
    EXPECT_EQ(describe_loaded_sample(*loaded), "snare.wav");
    EXPECT_FALSE(loaded->drag || loaded->play_range || loaded->edit_selection || loaded->playhead);
  }

  // A file that cannot be read gives an error string with the read-failure prefix, not a state.
  const auto missing = reload_waveform_state("/nonexistent/ombrel/kick.wav");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("failed to read audio file: ")) << missing.error();
}

}  // namespace
