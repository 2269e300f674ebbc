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

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kMoveThreshold = 0.001f;
constexpr float kWheelPanDivisor = 1200.0f;
constexpr float kZoomIn = 0.82f;
constexpr float kZoomOut = 1.22f;

std::uint64_t total_frames(const WaveformState& state) {
  return std::max<std::uint64_t>(state.loaded ? state.loaded->frames : 0, 1);
}

bool tiny(float width) { return width <= kEpsilon; }

float snap(float v) {
  if (v <= 1e-6f) return 0.0f;
  if (v >= 0.999999f) return 1.0f;
  return v;
}

float clamp01(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

float width_of(const EditSelection& s) { return static_cast<float>(std::fabs(s.end - s.start)); }

void set_window(WaveformState& state, vw::ViewWindow window) {
  state.view_start = window.start;
  state.view_end = window.end;
}

// Adds a signed shift to a frame position, stopping at 0 and at the top.
std::uint64_t add_saturating(std::uint64_t start, std::int64_t shift) {
  if (shift >= 0) {
    const auto up = static_cast<std::uint64_t>(shift);
    return start > std::numeric_limits<std::uint64_t>::max() - up ? std::numeric_limits<std::uint64_t>::max()
                                                                  : start + up;
  }
  const std::uint64_t down = shift == std::numeric_limits<std::int64_t>::min()
                                 ? std::uint64_t{1} << 63
                                 : static_cast<std::uint64_t>(-shift);
  return start > down ? start - down : 0;
}

// round(v) as a signed frame count, saturating; non-finite counts as 0.
std::int64_t round_saturating(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

void pan_to_pointer(WaveformState& state, const WaveformDrag::Pan& pan, float value) {
  const std::uint64_t total = total_frames(state);
  const vw::ViewWindow window = vw::clamp_view_window(pan.window_start, pan.window_end, total, kMinViewFrames);
  const std::uint64_t len = window.end - window.start;
  if (len >= total) return;
  const std::int64_t shift =
      round_saturating((static_cast<double>(value) - static_cast<double>(pan.pointer_start)) * static_cast<double>(len));
  // Moving the pointer right moves the window toward the file's start.
  const std::uint64_t start = shift == std::numeric_limits<std::int64_t>::min()
                                  ? add_saturating(add_saturating(window.start, std::numeric_limits<std::int64_t>::max()), 1)
                                  : add_saturating(window.start, -shift);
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
          d.moved = d.moved || std::fabs(p - d.anchor) > kMoveThreshold;
          if (d.moved) {
            selection_of(state, d.target) = audio::new_edit_selection(d.anchor, p);
            state.markers[static_cast<std::size_t>(d.target)] = d.anchor;
          }
        } else if constexpr (std::is_same_v<D, WaveformDrag::Resize>) {
          auto& selection = selection_of(state, d.target);
          if (selection) {
            selection = resize_selection_to(d.fixed_edge, p);
            state.markers[static_cast<std::size_t>(d.target)] = static_cast<float>(selection->start);
          }
        } else if constexpr (std::is_same_v<D, WaveformDrag::Move>) {
          const EditSelection moved = audio::shift_edit_selection(d.initial_selection, p - d.pointer_start);
          selection_of(state, d.target) = moved;
          state.markers[static_cast<std::size_t>(d.target)] = static_cast<float>(moved.start);
        } else if constexpr (std::is_same_v<D, WaveformDrag::FadeHandle>) {
          if (state.edit_selection) state.edit_selection = drag_selection_handle(d, *state.edit_selection, p);
        } else if constexpr (std::is_same_v<D, WaveformDrag::Pan>) {
          pan_to_pointer(state, d, value);
        }
      },
      drag.value);
}

std::optional<SelectionTarget> target_of(std::uint8_t arg) {
  if (arg == 0) return SelectionTarget::PlayRange;
  if (arg == 1) return SelectionTarget::EditSelection;
  return std::nullopt;
}

}  // namespace

WaveformState new_waveform_state(std::shared_ptr<const LoadedSample> loaded) {
  WaveformState state;
  state.loaded = std::move(loaded);
  const vw::ViewWindow window = vw::full_view_window(total_frames(state));
  set_window(state, window);
  return state;
}

WaveformState new_empty_waveform_state() {
  WaveformState state = new_waveform_state(std::make_shared<const LoadedSample>(audio_file::empty_loaded_sample()));
  state.view_start = 0;
  state.view_end = 1;
  return state;
}

std::expected<WaveformState, std::string> load_waveform_state(const std::filesystem::path& path,
                                                              audio_file::ProgressReporter& progress) {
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
  return state.loaded && !state.loaded->path.empty() && state.loaded->byte_count() > 0;
}

std::string describe_loaded_sample(const WaveformState& state) {
  if (!state.loaded || state.loaded->path.empty()) return "No sample loaded";
  const std::filesystem::path name = state.loaded->path.filename();
  if (name.empty()) return state.loaded->path.string();
  return support::utf8::lossy(name.string());
}

std::optional<EditSelection>& selection_of(WaveformState& state, SelectionTarget target) {
  return target == SelectionTarget::PlayRange ? state.play_range : state.edit_selection;
}

const std::optional<EditSelection>& selection_of(const WaveformState& state, SelectionTarget target) {
  return target == SelectionTarget::PlayRange ? state.play_range : state.edit_selection;
}

}  // namespace ombrel::gui_app::waveform
