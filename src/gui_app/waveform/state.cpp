/*
 * Keeps the waveform pane's state and applies canvas actions to it. Fresh states are built from a
 * loaded sample with the view window covering every frame. apply_waveform_canvas_action maps the
 * pointer's canvas ratio through the current window to a file fraction `p`. It then either changes
 * the window or acts on a drag: a press stores a drag in `state.drag`, each pointer move runs
 * follow_drag, and FinishSelection takes the drag out and settles it. Fade-handle drags go through
 * drag_selection_handle, which recomputes the edit selection from the selection at the press or
 * the current one, keeping absolute fade sizes and outer points where it can.
 */
#include "gui_app/waveform/state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui_app/waveform/audio_file/load.h"
#include "gui_runtime/native_plume/view_window/view_window.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::waveform {

namespace vw = corvane::gui_runtime::native_plume::view_window;

namespace {

// The float machine epsilon. Widths at or below it count as empty, and wheel deltas within it are
// ignored.
constexpr float kEpsilon = 1.1920929e-7f;
// A Select drag counts as moved once the pointer is more than a thousandth of the file from its
// anchor; anything less on release is treated as a click.
constexpr float kMoveThreshold = 0.001f;
// A horizontal wheel delta is divided by this to get the pan amount, so dx 120 pans by 0.1.
constexpr float kWheelPanDivisor = 1200.0f;
// Wheel up (dy < 0) multiplies the window by 0.82; wheel down multiplies it by 1.22. Both are
// passed to zoom_view_window around the pointer.
constexpr float kZoomIn = 0.82f;
constexpr float kZoomOut = 1.22f;

// At least 1, so the window helpers never see a total of zero when there is no sample or it has no
// frames.
std::uint64_t total_frames(const WaveformState& state) {
  return std::max<std::uint64_t>(state.loaded ? state.loaded->frames : 0, 1);
}

bool tiny(float width) { return width <= kEpsilon; }

// Pulls values within about 1e-6 of either end onto exactly 0 or 1.
float snap(float v) {
  if (v <= 1e-6f) return 0.0f;
  if (v >= 0.999999f) return 1.0f;
  return v;
}

// The NaN check is needed because std::clamp returns NaN unchanged, as both of its comparisons are
// false.
float clamp01(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

// Uses the absolute difference, so a reversed start and end still give a positive width.
float width_of(const EditSelection& s) { return static_cast<float>(std::fabs(s.end - s.start)); }

void set_window(WaveformState& state, vw::ViewWindow window) {
  state.view_start = window.start;
  state.view_end = window.end;
}

// Adds a signed shift to a frame position, stopping at 0 and at the top.
std::uint64_t add_saturating(std::uint64_t start, std::int64_t shift) {
  if (shift >= 0) {
    const auto up = static_cast<std::uint64_t>(shift);
    // Checks for overflow before adding, so a shift that would pass 2^64-1 stops there.
    return start > std::numeric_limits<std::uint64_t>::max() - up ? std::numeric_limits<std::uint64_t>::max()
                                                                  : start + up;
  }
  // Negating INT64_MIN overflows, so its magnitude of 2^63 is written out directly.
  const std::uint64_t down = shift == std::numeric_limits<std::int64_t>::min()
                                 ? std::uint64_t{1} << 63
                                 : static_cast<std::uint64_t>(-shift);
  return start > down ? start - down : 0;
}

// round(v) as a signed frame count, saturating; non-finite counts as 0.
std::int64_t round_saturating(double v) {
  // 9.2233720368547758e18 is 2^63. A double at or beyond it can't be converted to int64_t, so it
  // saturates instead.
  if (!std::isfinite(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Measures from the window at the press, not the current one. The whole travel since the press is
// applied once, so moves don't add up rounding.
void pan_to_pointer(WaveformState& state, const WaveformDrag::Pan& pan, float value) {
  const std::uint64_t total = total_frames(state);
  const vw::ViewWindow window = vw::clamp_view_window(pan.window_start, pan.window_end, total, kMinViewFrames);
  const std::uint64_t len = window.end - window.start;
  // When the window already shows the whole file, there is nothing to pan.
  if (len >= total) return;
  // Example: len 1000 and the pointer going from 0.5 to 0.6 give shift 100, so the window starts
  // 100 frames earlier, stopping at 0. For INT64_MIN, -shift would overflow, so the start is moved
  // up by INT64_MAX and then 1 more.
  const std::int64_t shift =
      round_saturating((static_cast<double>(value) - static_cast<double>(pan.pointer_start)) * static_cast<double>(len));
  // Moving the pointer right moves the window toward the file's start.
  const std::uint64_t start = shift == std::numeric_limits<std::int64_t>::min()
                                  ? add_saturating(add_saturating(window.start, std::numeric_limits<std::int64_t>::max()), 1)
                                  : add_saturating(window.start, -shift);
  // Keeps the window's length, saturating at the top; clamp_view_window then fits it to the file.
  const std::uint64_t end = start > std::numeric_limits<std::uint64_t>::max() - len
                                ? std::numeric_limits<std::uint64_t>::max()
                                : start + len;
  set_window(state, vw::clamp_view_window(start, end, total, kMinViewFrames));
}

// The update a drag makes at pointer position p (kind 8, and kind 9 for every
// drag but Select).
void follow_drag(WaveformState& state, WaveformDrag& drag, float p, float value) {
  std::visit(
      [&](auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, WaveformDrag::Select>) {
          d.current = p;
          // Once set, moved stays true even if the pointer comes back near the anchor.
          d.moved = d.moved || std::fabs(p - d.anchor) > kMoveThreshold;
          if (d.moved) {
            // The selection is rebuilt from the anchor to the pointer on every move, and the
            // target's marker stays at the anchor.
            selection_of(state, d.target) = audio::new_edit_selection(d.anchor, p);
            state.markers[static_cast<std::size_t>(d.target)] = d.anchor;
          }
        } else if constexpr (std::is_same_v<D, WaveformDrag::Resize>) {
          auto& selection = selection_of(state, d.target);
          if (selection) {
            // Rebuilt from the edge fixed at the press to the pointer, so the pointer may cross
            // that edge. The marker follows the resulting start.
            selection = resize_selection_to(d.fixed_edge, p);
            state.markers[static_cast<std::size_t>(d.target)] = static_cast<float>(selection->start);
          }
        } else if constexpr (std::is_same_v<D, WaveformDrag::Move>) {
          // Offsets the selection stored at the press by the pointer's total travel since the
          // press, so each move starts from the same base.
          const EditSelection moved = audio::shift_edit_selection(d.initial_selection, p - d.pointer_start);
          selection_of(state, d.target) = moved;
          state.markers[static_cast<std::size_t>(d.target)] = static_cast<float>(moved.start);
        } else if constexpr (std::is_same_v<D, WaveformDrag::FadeHandle>) {
          // Does nothing if the edit selection has been cleared during the drag.
          if (state.edit_selection) state.edit_selection = drag_selection_handle(d, *state.edit_selection, p);
        } else if constexpr (std::is_same_v<D, WaveformDrag::Pan>) {
          // Pan gets the raw canvas ratio, not `p`: `p` is mapped through the window that panning
          // itself moves.
          pan_to_pointer(state, d, value);
        }
      },
      drag.value);
}

// Only 0 and 1 name a target; any other arg makes the calling action a no-op.
std::optional<SelectionTarget> target_of(std::uint8_t arg) {
  if (arg == 0) return SelectionTarget::PlayRange;
  if (arg == 1) return SelectionTarget::EditSelection;
  return std::nullopt;
}

}  // namespace

WaveformState new_waveform_state(std::shared_ptr<const LoadedSample> loaded) {
  WaveformState state;
  state.loaded = std::move(loaded);
  // Every other field keeps its default from WaveformState.
  const vw::ViewWindow window = vw::full_view_window(total_frames(state));
  set_window(state, window);
  return state;
}

WaveformState new_empty_waveform_state() {
  // The window is then forced to (0, 1) whatever full_view_window gave for the placeholder.
  WaveformState state = new_waveform_state(std::make_shared<const LoadedSample>(audio_file::empty_loaded_sample()));
  state.view_start = 0;
  state.view_end = 1;
  return state;
}

std::expected<WaveformState, std::string> load_waveform_state(const std::filesystem::path& path,
                                                              audio_file::ProgressReporter& progress) {
  // The progress variant; reload_waveform_state below differs only in loading quietly. Both pass
  // the load's error text through.
  auto loaded = audio_file::load_sample_with_progress(path, progress);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return new_waveform_state(std::make_shared<const LoadedSample>(std::move(*loaded)));
}

std::expected<WaveformState, std::string> reload_waveform_state(const std::filesystem::path& path) {
  auto loaded = audio_file::load_sample_quiet(path);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return new_waveform_state(std::make_shared<const LoadedSample>(std::move(*loaded)));
}

bool waveform_state_is_loaded(const WaveformState& state) {
  // The empty placeholder fails this test. apply_waveform_canvas_action then drops any drag and
  // ignores every action except the flash tick.
  return state.loaded && !state.loaded->path.empty() && state.loaded->byte_count() > 0;
}

std::string describe_loaded_sample(const WaveformState& state) {
  if (!state.loaded || state.loaded->path.empty()) return "No sample loaded";
  const std::filesystem::path name = state.loaded->path.filename();
  // A path whose filename part is empty is shown whole. Otherwise the name is converted lossily to
  // UTF-8 for display.
  if (name.empty()) return state.loaded->path.string();
  return support::utf8::lossy(name.string());
}

std::optional<EditSelection>& selection_of(WaveformState& state, SelectionTarget target) {
  // Any target other than PlayRange selects the edit selection.
  return target == SelectionTarget::PlayRange ? state.play_range : state.edit_selection;
}

const std::optional<EditSelection>& selection_of(const WaveformState& state, SelectionTarget target) {
  return target == SelectionTarget::PlayRange ? state.play_range : state.edit_selection;
}

// Only the pointer is clamped; the fixed edge is used as given.
EditSelection resize_selection_to(float fixed_edge, float x) { return audio::new_edit_selection(fixed_edge, clamp01(x)); }

// Starts from a plain selection over c's bounds with c's gain clamped to 0..4 (NaN becomes 0).
// Then adds only the fades passed in, lengths clamped to 0..1, each keeping c's current outer
// extent for that side. A side passed as nullopt is dropped even if c had it.
EditSelection rebuild_selection_fades(const EditSelection& c, const std::optional<FadeSpec>& fade_in,
                                      const std::optional<FadeSpec>& fade_out) {
  EditSelection n = audio::new_edit_selection(static_cast<float>(c.start), static_cast<float>(c.end));
  n.gain = std::isnan(c.gain) ? 0.0f : std::clamp(c.gain, 0.0f, 4.0f);
  if (fade_in) {
    n = audio::set_fade_in_with_extent(n, std::clamp(fade_in->length, 0.0f, 1.0f), fade_in->curve,
                                       c.fade_in ? c.fade_in->outer_extent : 0.0f);
  }
  if (fade_out) {
    n = audio::set_fade_out_with_extent(n, std::clamp(fade_out->length, 0.0f, 1.0f), fade_out->curve,
                                        c.fade_out ? c.fade_out->outer_extent : 0.0f);
  }
  return n;
}

// The pointer is held inside C. The fade-in length is the pointer's fraction of C's width: C
// 0.2..0.6 with x 0.3 gives (0.3-0.2)/0.4 = 0.25.
EditSelection set_fade_in_end(const EditSelection& c, const EditSelection& s, float x, float curve) {
  const float w = width_of(c);
  if (tiny(w)) return c;
  const float start = static_cast<float>(c.start);
  const float end = static_cast<float>(c.end);
  const float xc = std::clamp(clamp01(x), start, end);
  const FadeSpec fade_in{(xc - start) / w, curve, 0.0f};
  std::optional<FadeSpec> fade_out;
  if (s.fade_out) {
    // The fade-out keeps its size at the press, shortened only where the
    // fade-in now reaches into it.
    const float s_end = static_cast<float>(s.end);
    // g is the fade-out's absolute size at the press, width(S) times its length. For example, 0.4
    // × 0.5 = 0.2. With C ending at 0.6, x 0.5 passes 0.4, so the size becomes 0.1, a length of
    // 0.25.
    const float g = std::max(s_end - (s_end - width_of(s) * s.fade_out->length), 0.0f);
    const float size = xc > end - g ? std::max(end - xc, 0.0f) : g;
    fade_out = FadeSpec{std::clamp(size / std::max(w, kEpsilon), 0.0f, 1.0f), s.fade_out->curve, 0.0f};
  }
  return rebuild_selection_fades(c, fade_in, fade_out);
}

// Mirror of set_fade_in_end: the fade-out runs from the clamped pointer to C's end. A fade-in from
// the press keeps its absolute size unless the pointer now cuts into it.
EditSelection set_fade_out_start(const EditSelection& c, const EditSelection& s, float x, float curve) {
  const float w = width_of(c);
  if (tiny(w)) return c;
  const float start = static_cast<float>(c.start);
  const float end = static_cast<float>(c.end);
  const float xc = std::clamp(clamp01(x), start, end);
  const FadeSpec fade_out{(end - xc) / w, curve, 0.0f};
  std::optional<FadeSpec> fade_in;
  if (s.fade_in) {
    const float s_start = static_cast<float>(s.start);
    const float g = std::max((s_start + width_of(s) * s.fade_in->length) - s_start, 0.0f);
    const float size = xc < g + start ? std::max(xc - start, 0.0f) : g;
    fade_in = FadeSpec{std::clamp(size / std::max(w, kEpsilon), 0.0f, 1.0f), s.fade_in->curve, 0.0f};
  }
  return rebuild_selection_fades(c, fade_in, fade_out);
}

// The start stays at S's start; the new end is the pointer, held between that start and 1.
EditSelection move_selection_end(const EditSelection& s, float anchor, float x, float curve) {
  const float w0 = width_of(s);
  const float s_start = static_cast<float>(s.start);
  const float s_end = static_cast<float>(s.end);
  EditSelection n = audio::new_edit_selection(s_start, std::min(std::max(clamp01(x), s_start), 1.0f));
  const float n_start = static_cast<float>(n.start);
  const float n_end = static_cast<float>(n.end);
  const float w1 = width_of(n);
  if (s.fade_in) {
    // The fade-in on the far side keeps its absolute size and outer point.
    float length = 0.0f;
    float extent = 0.0f;
    if (!tiny(w1)) {
      // Rescaled to keep the absolute size. A length of 0.5 over width 0.4 is 0.2; over a new
      // width of 0.8 it becomes 0.25.
      length = std::clamp(w0 * s.fade_in->length / w1, 0.0f, 1.0f);
      if (s.fade_in->outer_extent > 0.0f) {
        // The fade-in's outer point at the press, snapped to the file edge. The extent is
        // recomputed so that point stays put, relative to the new width.
        const float m = snap(s_start - s.fade_in->outer_extent * w0);
        extent = std::max((n_start - std::min(n_start, m)) / w1, 0.0f);
      }
    }
    n = audio::set_fade_in_with_extent(n, length, s.fade_in->curve, extent);
  }
  // On the dragged side the fade's inner end stays at the anchor.
  const float length =
      tiny(w1) ? 0.0f : std::clamp((n_end - std::min(n_end, std::max(n_start, anchor))) / w1, 0.0f, 1.0f);
  const EditSelection r = audio::set_fade_out_length(n, length, curve);
  // Without a fade-out at the press, no outer extent is carried over.
  if (!s.fade_out) return r;
  float extent = 0.0f;
  const float r_end = static_cast<float>(r.end);
  if (s.fade_out->outer_extent > 0.0f && !tiny(width_of(r))) {
    const float m = snap(s_end + s.fade_out->outer_extent * w0);
    // The outer point from the press is kept, capped at 1. Once the new end passes it, the extent
    // becomes 0.
    extent = std::max((std::min(std::max(r_end, m), 1.0f) - r_end) / w1, 0.0f);
  }
  return audio::set_fade_out_with_extent(r, length, curve, extent);
}

// Mirror of move_selection_end: the end stays, the start follows the pointer down to 0 and up to
// S's end. The fade-out keeps its absolute size and outer point, and the fade-in's inner end stays
// at the anchor.
EditSelection move_selection_start(const EditSelection& s, float anchor, float x, float curve) {
  const float w0 = width_of(s);
  const float s_start = static_cast<float>(s.start);
  const float s_end = static_cast<float>(s.end);
  EditSelection n = audio::new_edit_selection(std::min(clamp01(x), s_end), s_end);
  const float n_start = static_cast<float>(n.start);
  const float n_end = static_cast<float>(n.end);
  const float w1 = width_of(n);
  if (s.fade_out) {
    float length = 0.0f;
    float extent = 0.0f;
    if (!tiny(w1)) {
      length = std::clamp(w0 * s.fade_out->length / w1, 0.0f, 1.0f);
      if (s.fade_out->outer_extent > 0.0f) {
        const float m = snap(s_end + s.fade_out->outer_extent * w0);
        extent = std::max((std::min(std::max(n_end, m), 1.0f) - n_end) / w1, 0.0f);
      }
    }
    n = audio::set_fade_out_with_extent(n, length, s.fade_out->curve, extent);
  }
  const float length =
      tiny(w1) ? 0.0f : std::clamp((std::min(n_end, std::max(n_start, anchor)) - n_start) / w1, 0.0f, 1.0f);
  const EditSelection r = audio::set_fade_in_length(n, length, curve);
  if (!s.fade_in) return r;
  float extent = 0.0f;
  const float r_start = static_cast<float>(r.start);
  if (s.fade_in->outer_extent > 0.0f && !tiny(width_of(r))) {
    const float m = snap(s_start - s.fade_in->outer_extent * w0);
    extent = std::max((r_start - std::min(r_start, m)) / w1, 0.0f);
  }
  return audio::set_fade_in_with_extent(r, length, curve, extent);
}

// Edge drags work from the selection at the press (S); fade-handle drags work from the current
// selection (C).
EditSelection drag_selection_handle(const WaveformDrag::FadeHandle& drag, const EditSelection& current, float x) {
  const float xc = clamp01(x);
  const EditSelection& s = drag.initial_selection;
  const EditSelection& c = current;
  const float w = width_of(c);
  const float c_start = static_cast<float>(c.start);
  const float c_end = static_cast<float>(c.end);
  switch (drag.handle) {
    case SelectionHandle::StartEdge:
      return move_selection_start(s, drag.anchor, xc, drag.curve);
    case SelectionHandle::EndEdge:
      return move_selection_end(s, drag.anchor, xc, drag.curve);
    case SelectionHandle::FadeOutStart:
      return set_fade_out_start(c, s, xc, drag.curve);
    case SelectionHandle::FadeInExtent: {
      if (!c.fade_in || tiny(w)) return c;
      const EditSelection with_length = audio::set_fade_in_length(c, c.fade_in->length, c.fade_in->curve);
      // The extent is in selection widths and can't reach past the file start. With C starting at
      // 0.1 and width 0.2, a pointer at 0.0 wants 0.5, and room is 0.5.
      const float room = std::max(c_start / w, 0.0f);
      const float wanted = std::max((c_start - std::min(c_start, xc)) / w, 0.0f);
      return audio::set_fade_in_extent(with_length, std::min(room, wanted));
    }
    case SelectionHandle::FadeOutExtent: {
      if (!c.fade_out || tiny(w)) return c;
      const EditSelection with_length = audio::set_fade_out_length(c, c.fade_out->length, c.fade_out->curve);
      // The same limit at the file end: room is (1 - end) / width.
      const float room = std::max((1.0f - c_end) / w, 0.0f);
      const float wanted = std::max((std::min(std::max(c_end, xc), 1.0f) - c_end) / w, 0.0f);
      return audio::set_fade_out_extent(with_length, std::min(room, wanted));
    }
    default:
      // Any other handle value, FadeInEnd among them, moves the fade-in's inner end.
      return set_fade_in_end(c, s, xc, drag.curve);
  }
}

void apply_waveform_canvas_action(WaveformState& state, const WaveformMessage& message) {
  using Kind = WaveformMessageKind;
  const auto kind = static_cast<Kind>(message.kind);
  // The flash tick runs even without a loaded sample, counting down to 0 and stopping there.
  if (kind == Kind::TickExtractionFlash) {
    if (state.extract_flash > 0) --state.extract_flash;
    return;
  }
  if (!waveform_state_is_loaded(state)) {
    state.drag.reset();
    return;
  }
  const std::uint64_t total = total_frames(state);
  // The file fraction under the pointer, seen through the current window.
  const float p = vw::ratio_in_view_window(state.view_start, state.view_end, total, kMinViewFrames, message.value);
  switch (kind) {
    case Kind::ZoomWheel: {
      state.pointer_ratio = message.value;
      const float dx = message.x;
      const float dy = message.y;
      // A mostly horizontal wheel pans. Otherwise the sign of dy picks zoom in or out around the
      // pointer's canvas ratio.
      if (std::fabs(dx) > kEpsilon && std::fabs(dx) > std::fabs(dy)) {
        set_window(state, vw::pan_view_window(state.view_start, state.view_end, total, kMinViewFrames,
                                              dx / kWheelPanDivisor));
      } else if (dy < -kEpsilon) {
        set_window(state, vw::zoom_view_window(state.view_start, state.view_end, total, kMinViewFrames, kZoomIn,
                                               message.value));
      } else if (dy > kEpsilon) {
        set_window(state, vw::zoom_view_window(state.view_start, state.view_end, total, kMinViewFrames, kZoomOut,
                                               message.value));
      }
      return;
    }
    case Kind::ScrollWaveform:
      set_window(state, vw::scroll_view_window_to_ratio(state.view_start, state.view_end, total, kMinViewFrames,
                                                        message.value));
      return;
    case Kind::BeginSelection: {
      const auto target = target_of(message.arg);
      if (!target) return;
      // Anchor and current both start at `p`; the target's old selection is cleared until the
      // pointer moves.
      state.drag = WaveformDrag{WaveformDrag::Select{p, p, *target, false}};
      state.markers[static_cast<std::size_t>(*target)] = p;
      selection_of(state, *target).reset();
      if (*target == SelectionTarget::PlayRange) state.extract_flash = 0;
      return;
    }
    case Kind::BeginFadeEdit: {
      if (!state.edit_selection) return;
      const EditSelection s = *state.edit_selection;
      const auto handle = static_cast<SelectionHandle>(message.arg);
      const float w = width_of(s);
      float anchor = 0.0f;
      if (handle == SelectionHandle::StartEdge) {
        // The anchor is the inner end of the fade on the grabbed edge's side. For example, start
        // 0.2, width 0.4 and fade-in 0.25 give 0.3, which move_selection_start keeps fixed.
        anchor = static_cast<float>(s.start) + (s.fade_in ? w * s.fade_in->length : 0.0f);
      } else if (handle == SelectionHandle::EndEdge) {
        anchor = static_cast<float>(s.end) - (s.fade_out ? w * s.fade_out->length : 0.0f);
      }
      // Args 0..2 are fade-in handles. A side without a fade starts with curve 0.5.
      const std::optional<FadeSpec>& side = message.arg < 3 ? s.fade_in : s.fade_out;
      const float curve = side ? side->curve : 0.5f;
      const WaveformDrag::FadeHandle drag{s, anchor, curve, handle};
      state.drag = WaveformDrag{drag};
      // The press applies the handle at once, so it jumps to the pointer.
      state.edit_selection = drag_selection_handle(drag, s, p);
      return;
    }
    case Kind::ClearFadeSilence: {
      auto& selection = state.edit_selection;
      const auto handle = static_cast<SelectionHandle>(message.arg);
      // Only the outer extent of the named side is cleared; its length and curve stay. Any drag
      // ends either way.
      if (selection && handle == SelectionHandle::FadeOutExtent && selection->fade_out) {
        selection = audio::set_fade_out_with_extent(*selection, selection->fade_out->length,
                                                    selection->fade_out->curve, 0.0f);
      } else if (selection && handle == SelectionHandle::FadeInExtent && selection->fade_in) {
        selection = audio::set_fade_in_with_extent(*selection, selection->fade_in->length,
                                                   selection->fade_in->curve, 0.0f);
      }
      state.drag.reset();
      return;
    }
    case Kind::BeginSelectionResize: {
      const auto target = target_of(message.arg);
      if (!target) return;
      auto& selection = selection_of(state, *target);
      if (!selection) return;
      const bool dragging_end = message.edge == 1;
      // The fixed edge is the one opposite the grabbed edge.
      const float fixed = static_cast<float>(dragging_end ? selection->start : selection->end);
      state.drag = WaveformDrag{WaveformDrag::Resize{fixed, *target, dragging_end}};
      selection = resize_selection_to(fixed, p);
      state.markers[static_cast<std::size_t>(*target)] = static_cast<float>(selection->start);
      return;
    }
    case Kind::BeginSelectionMove: {
      const auto target = target_of(message.arg);
      if (!target) return;
      auto& selection = selection_of(state, *target);
      if (!selection) return;
      state.drag = WaveformDrag{WaveformDrag::Move{*selection, p, *target}};
      selection = audio::shift_edit_selection(*selection, 0.0f);
      state.markers[static_cast<std::size_t>(*target)] = static_cast<float>(selection->start);
      return;
    }
    case Kind::BeginPan: {
      const vw::ViewWindow window = vw::clamp_view_window(state.view_start, state.view_end, total, kMinViewFrames);
      // Stores the clamped window and the raw canvas ratio, which pan_to_pointer measures from.
      state.drag = WaveformDrag{WaveformDrag::Pan{window.start, window.end, message.value}};
      return;
    }
    case Kind::DragPointerMoved: {
      if (!state.drag) return;
      // follow_drag takes the state and the drag separately. Working on a copy keeps the two from
      // aliasing, and the copy is stored back afterwards.
      WaveformDrag drag = *state.drag;
      follow_drag(state, drag, p, message.value);
      state.drag = drag;
      return;
    }
    case Kind::FinishSelection: {
      // The drag is taken out and cleared first, so it ends even when nothing else happens.
      std::optional<WaveformDrag> drag = std::move(state.drag);
      state.drag.reset();
      if (!drag) return;
      if (const auto* select = std::get_if<WaveformDrag::Select>(&drag->value)) {
        const auto index = static_cast<std::size_t>(select->target);
        // Counts as a drag if it ever moved, or if the release itself is past the threshold.
        if (select->moved || std::fabs(p - select->anchor) > kMoveThreshold) {
          selection_of(state, select->target) = audio::new_edit_selection(select->anchor, p);
          state.markers[index] = select->anchor;
        } else if (select->target == SelectionTarget::EditSelection) {
          state.edit_selection.reset();
          state.markers[index] = p;
        } else {
          // A click on the play target asks for playback from there.
          const float q = clamp01(p);
          state.play_range.reset();
          state.playing = true;
          state.markers[index] = q;
          state.playhead = q;
          state.pointer_ratio = q;
          state.play_request = p;
        }
        return;
      }
      // Other drags get one last update at the release point. ExportDrag has no case in
      // follow_drag, so it just ends.
      follow_drag(state, *drag, p, message.value);
      return;
    }
    case Kind::SelectionExportDrag: {
      // Phase 0 starts an export drag, replacing any drag. Any phase but 0 or 1 ends it, but only
      // while an export drag is active; phase 1 changes nothing.
      if (message.value == 0.0f) {
        state.drag = WaveformDrag{WaveformDrag::ExportDrag{}};
      } else if (message.value != 1.0f && state.drag &&
                 std::holds_alternative<WaveformDrag::ExportDrag>(state.drag->value)) {
        state.drag.reset();
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace ombrel::gui_app::waveform
