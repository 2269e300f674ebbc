// Everything the waveform pane knows about the loaded sample besides its
// pixels: the visible window of frames, the play range, the edit selection
// with its fades, the markers, the playhead, a pending request to play from a
// clicked position and the pointer drag in progress. Positions inside the file
// are fractions 0..1 of the file; the window is held in frames of the loaded
// sample. The state belongs to the UI thread; the loaded sample is shared
// read-only with the canvas and the signal surface.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/edit_selection.h"
#include "gui/ratio_span.h"
#include "gui_app/waveform/audio_file/loaded_sample.h"
#include "gui_app/waveform/audio_file/progress.h"

namespace ombrel::gui_app::waveform {

using audio::EditSelection;
using audio::FadeSpec;
using audio_file::LoadedSample;

// Which selection a gesture acts on; also the index into `markers`.
enum class SelectionTarget : std::uint8_t {
  PlayRange = 0,
  EditSelection = 1,
};

// The six handles of the edit selection; handles 0..2 belong to the fade-in
// side, 3..5 to the fade-out side.
enum class SelectionHandle : std::uint8_t {
  FadeInEnd = 0,
  StartEdge = 1,
  FadeInExtent = 2,
  FadeOutStart = 3,
  EndEdge = 4,
  FadeOutExtent = 5,
  None = 6,
};

// The pointer drag in progress. The order of the alternatives is the drag
// kind code the canvas receives (`value.index()`).
struct WaveformDrag {
  struct Select {
    float anchor = 0.0f;  // file position at the press
    float current = 0.0f;
    SelectionTarget target = SelectionTarget::PlayRange;
    bool moved = false;  // never falls back to false during one drag
    friend bool operator==(const Select&, const Select&) = default;
  };
  struct Resize {
    float fixed_edge = 0.0f;  // the edge that stays
    SelectionTarget target = SelectionTarget::PlayRange;
    bool dragging_end = false;  // true: the end edge moves, the start stays
    friend bool operator==(const Resize&, const Resize&) = default;
  };
  struct Move {
    EditSelection initial_selection;
    float pointer_start = 0.0f;  // file position at the press
    SelectionTarget target = SelectionTarget::PlayRange;
    friend bool operator==(const Move&, const Move&) = default;
  };
  // The play range is being dragged out as a file.
  struct ExportDrag {
    friend bool operator==(const ExportDrag&, const ExportDrag&) = default;
  };
  struct FadeHandle {
    EditSelection initial_selection;
    float anchor = 0.0f;
    float curve = 0.5f;
    SelectionHandle handle = SelectionHandle::None;
    friend bool operator==(const FadeHandle&, const FadeHandle&) = default;
  };
  struct Pan {
    std::uint64_t window_start = 0;  // the window at the press, clamped
    std::uint64_t window_end = 0;
    float pointer_start = 0.0f;  // the raw canvas ratio at the press
    friend bool operator==(const Pan&, const Pan&) = default;
  };

  std::variant<Select, Resize, Move, ExportDrag, FadeHandle, Pan> value;

  std::uint8_t kind() const { return static_cast<std::uint8_t>(value.index()); }
  friend bool operator==(const WaveformDrag&, const WaveformDrag&) = default;
};

// The kinds of `WaveformMessage`.
enum class WaveformMessageKind : std::uint8_t {
  ZoomWheel = 0,
  ScrollWaveform = 1,
  BeginSelection = 2,
  BeginFadeEdit = 3,
  ClearFadeSilence = 4,
  BeginSelectionResize = 5,
  BeginSelectionMove = 6,
  BeginPan = 7,
  DragPointerMoved = 8,
  FinishSelection = 9,
  SelectionExportDrag = 10,
  TickExtractionFlash = 11,
};

// One canvas action. `arg` is the target or the handle, by kind; `edge` is
// 1 when a resize grabbed the end edge; `value` is the pointer's x as a ratio
// of the canvas width (the scroll ratio for kind 1, the phase 0 begin, 1
// move, 2 end for kind 10); `x`, `y` are the wheel deltas for kind 0 and the
// pointer in window coordinates for kind 10.
struct WaveformMessage {
  std::uint8_t kind = 0;
  std::uint8_t arg = 0;
  std::uint8_t edge = 0;
  float value = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const WaveformMessage&, const WaveformMessage&) = default;
};

struct WaveformState {
  std::vector<EditSelection> extracted_ranges;  // sorted and merged
  std::optional<float> playhead;
  std::array<std::optional<float>, 2> markers;  // indexed by SelectionTarget
  std::optional<float> play_request;
  std::optional<EditSelection> play_range;  // fades always off, gain 1
  std::optional<EditSelection> edit_selection;
  std::optional<WaveformDrag> drag;
  std::shared_ptr<const LoadedSample> loaded;
  std::uint64_t view_start = 0;
  std::uint64_t view_end = 1;
  float pointer_ratio = 0.5f;  // the wheel's pointer, a click, or the playhead
  bool playing = false;        // playback of the loaded sample is active
  std::uint8_t extract_flash = 0;  // ticks left of the extraction highlight
};

inline constexpr std::uint64_t kMinViewFrames = 256;
inline constexpr std::uint8_t kExtractFlashTicks = 12;

// The edit selection in the integer form the canvas draws and hit-tests:
// positions in millionths and thousandths of the file. When `present` is
// false every other field is zero or absent; the fade-in fields are all
// present or all absent, and so are the fade-out fields.
struct PackedEditSelection {
  bool present = false;
  corvane::gui::RatioSpan span;
  std::optional<std::uint32_t> fade_in_inner_ppm;   // where the fade-in ends inside
  std::optional<std::uint32_t> fade_in_outer_ppm;   // where the fade-in begins outside
  std::optional<std::uint32_t> fade_out_inner_ppm;  // where the fade-out begins inside
  std::optional<std::uint32_t> fade_out_outer_ppm;  // where the fade-out ends outside
  std::optional<std::uint16_t> fade_in_inner_permille;
  std::optional<std::uint16_t> fade_in_outer_permille;
  std::optional<std::uint16_t> fade_in_curve_permille;
  std::optional<std::uint16_t> fade_out_inner_permille;
  std::optional<std::uint16_t> fade_out_outer_permille;
  std::optional<std::uint16_t> fade_out_curve_permille;
  friend bool operator==(const PackedEditSelection&, const PackedEditSelection&) = default;
};

// A fresh state of a loaded sample: the full window, nothing else set.
WaveformState new_waveform_state(std::shared_ptr<const LoadedSample> loaded);
// The placeholder: the empty load result, the window (0, 1).
WaveformState new_empty_waveform_state();
// Loads the file (with or without progress) into a fresh state; the load's
// error text unchanged.
std::expected<WaveformState, std::string> load_waveform_state(const std::filesystem::path& path,
                                                              audio_file::ProgressReporter& progress);
std::expected<WaveformState, std::string> reload_waveform_state(const std::filesystem::path& path);

// Both the loaded path and the loaded bytes are non-empty.
bool waveform_state_is_loaded(const WaveformState& state);
// "No sample loaded", the file name, or the path's display form.
std::string describe_loaded_sample(const WaveformState& state);

// The selection of a target (play range or edit selection).
std::optional<EditSelection>& selection_of(WaveformState& state, SelectionTarget target);
const std::optional<EditSelection>& selection_of(const WaveformState& state, SelectionTarget target);

// Applies one canvas action; never fails.
void apply_waveform_canvas_action(WaveformState& state, const WaveformMessage& message);

// The selection from a fixed edge (or anchor) to the pointer, the pointer
// limited to 0..1; fades off, gain 1.
EditSelection resize_selection_to(float fixed_edge, float x);

// The edit selection a fade-handle drag yields at pointer position `x`, with
// `current` the edit selection as it is now.
EditSelection drag_selection_handle(const WaveformDrag::FadeHandle& drag, const EditSelection& current, float x);
// The steps of the handle drags: S the selection at the press, K the anchor,
// c the curve, C the current selection.
EditSelection move_selection_start(const EditSelection& s, float anchor, float x, float curve);
EditSelection move_selection_end(const EditSelection& s, float anchor, float x, float curve);
EditSelection set_fade_in_end(const EditSelection& c, const EditSelection& s, float x, float curve);
EditSelection set_fade_out_start(const EditSelection& c, const EditSelection& s, float x, float curve);
EditSelection rebuild_selection_fades(const EditSelection& c, const std::optional<FadeSpec>& fade_in,
                                      const std::optional<FadeSpec>& fade_out);

}  // namespace ombrel::gui_app::waveform
