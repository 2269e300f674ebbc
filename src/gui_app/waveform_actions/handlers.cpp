/*
 * Routes one waveform canvas message into the application state. The message is applied to the
 * waveform state, the resulting edit selection is sent to the player, and any play request the
 * action set is started last. Selection export drags take their own path: they first write the
 * selected range as a file into the browser's selected folder, then hand that file to the folder
 * browser's drag and offer it to other applications. Ending a drag of the play range while a loop
 * plays restarts playback over the new range. Each applied action is logged as a timed event under
 * the waveform pane.
 */
#include "gui_app/waveform_actions/handlers.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/folder_browser/internal_drag.h"
#include "gui_app/folder_browser/paths.h"
#include "gui_app/folder_browser/reveal.h"
#include "gui_app/playback/handlers.h"
#include "gui_app/waveform/extraction.h"
#include "logging/contract.h"

namespace ombrel::gui_app::waveform_actions {

namespace {

namespace fb = folder_browser;
namespace wf = waveform;
using Clock = std::chrono::steady_clock;
using Kind = wf::WaveformMessageKind;

// Pane name attached to every action event logged from this file.
constexpr std::string_view kPane = "waveform";
// Loop bounds that differ from the running span by no more than this at both ends count as
// unchanged, so the loop is not restarted.
constexpr float kLoopRetargetTolerance = 0.0001f;

// Event names indexed by the numeric message kind, so the order must follow the kind enum for
// every kind up to FinishSelection; DragPointerMoved is never looked up.
constexpr std::string_view kActionNames[] = {
    "waveform.zoom_wheel",       "waveform.scroll",
    "waveform.selection.begin",  "waveform.edit_fade.begin",
    "waveform.edit_fade.clear_silence", "waveform.selection.resize_begin",
    "waveform.selection.move_begin",    "waveform.pan_begin",
    "",                          "waveform.selection.finish",
};

// Logs one action event for this pane; source names the sample when it is known, and error carries
// the failure text for an error outcome.
void event(std::string_view action, std::optional<std::string_view> source, std::string_view outcome,
           Clock::time_point started, std::optional<std::string_view> error = std::nullopt) {
  logging::emit_action_event(action, kPane, source, outcome, started, error);
}

// Whether the drag active before the action was a selection drag of the play
// range (a Select, Resize or Move of target 0).
bool dragging_play_range(const wf::WaveformState& state) {
  if (!state.drag) return false;
  return std::visit(
      [](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        // Only the three selection drag kinds carry a target; every other drag kind answers false.
        if constexpr (std::is_same_v<D, wf::WaveformDrag::Select> || std::is_same_v<D, wf::WaveformDrag::Resize> ||
                      std::is_same_v<D, wf::WaveformDrag::Move>) {
          return d.target == wf::SelectionTarget::PlayRange;
        } else {
          return false;
        }
      },
      state.drag->value);
}

void publish_envelope(GuiApp& app) {
  // Sends the current edit selection, which may be empty, to the player after every applied
  // action; without a player the step is skipped.
  if (app.player) audio::player::sync_playback_envelope(*app.player, app.waveform.edit_selection);
}

void retarget_loop(GuiApp& app) {
  // Only a running loop over an existing play range is retargeted.
  if (!app.loop_enabled || !app.waveform.playing || !app.waveform.play_range) return;
  const float s = static_cast<float>(app.waveform.play_range->start);
  const float e = static_cast<float>(app.waveform.play_range->end);
  // A zero-width range cannot loop, so playback is left as it is.
  if (e - s == 0.0f) return;
  // Skips the restart when the playing span already matches the new range within the tolerance.
  if (app.play_span && std::fabs(app.play_span->first - s) <= kLoopRetargetTolerance &&
      std::fabs(app.play_span->second - e) <= kLoopRetargetTolerance) {
    return;
  }
  const auto started = Clock::now();
  std::optional<float> position;
  if (app.player) position = audio::player::playback_progress(*app.player);
  // Resume point: the player's progress, else the drawn playhead, else the range start. For a
  // range 0.2..0.6 and progress 0.8, the check below moves it back to 0.2.
  float p = position.value_or(app.waveform.playhead.value_or(s));
  // The negated form also sends NaN to the range start.
  if (!(p >= s && p <= e)) p = s;
  // Restarts playback over the new range from p; both outcomes update the status line and log
  // under the same action name.
  if (auto played = playback::play_loaded_sample(app, s, e, p)) {
    const std::string label = wf::describe_loaded_sample(app.waveform);
    app.status = "Loop range updated | " + label;
    event("playback.loop.retarget", label, "success", started);
  } else {
    app.status = "Loop retarget failed: " + played.error();
    event("playback.loop.retarget", std::nullopt, "error", started, played.error());
  }
}

void play_requested(GuiApp& app) {
  // Takes the pending request and clears it in one step, so each request is tried once even when
  // playback fails.
  const std::optional<float> request = std::exchange(app.waveform.play_request, std::nullopt);
  if (!request) return;
  const auto started = Clock::now();
  // Plays from the requested ratio to the end of the file with no explicit start position; a
  // request of 0.25 shows as 25.0% in the status.
  if (auto played = playback::play_loaded_sample(app, *request, 1.0f, std::nullopt)) {
    const std::string label = wf::describe_loaded_sample(app.waveform);
    app.status = fmt::format("Playing {} from {:.1f}%", label, *request * 100.0f);
    event("playback.play_waveform_from_ratio", label, "success", started);
  } else {
    app.status = "Playback unavailable: " + played.error();
    event("playback.play_waveform_from_ratio", std::nullopt, "error", started, played.error());
  }
}

// The selected folder of the shown tree, or none.
const fb::FolderEntry* export_folder(const GuiApp& app) {
  // Searches each top-level tree in order and returns the first entry matching the selected
  // folder, or null.
  for (const fb::FolderNode& top : app.browser.tree) {
    if (const auto* found = fb::find_folder_entry(*top, app.browser.selected_folder)) return found;
  }
  return nullptr;
}

std::expected<std::filesystem::path, std::string> write_export_file(GuiApp& app) {
  const fb::FolderEntry* folder = export_folder(app);
  // Without a selected folder there is nowhere to write the range, so the drag start fails with
  // this message.
  if (!folder) return std::unexpected(std::string("Select a folder before dragging a range"));
  const std::filesystem::path target = folder->path;
  std::error_code ec;
  // Creates the folder and any missing parents; a folder that already exists is not an error.
  std::filesystem::create_directories(target, ec);
  if (ec) return std::unexpected(fmt::format("failed to create target folder {}: {}", target.string(), ec.message()));
  // Writes the selected range as a new file in the folder and returns its path, or the extraction
  // error.
  return wf::extract_range_to_folder(app.waveform, target);
}

// Starts the drag of the new file: the browser's internal drag with its
// preview chip and the offer to other applications.
void begin_export_drag(GuiApp& app, const std::filesystem::path& file, float x, float y, UpdateContext& context) {
  // Adds or updates the file's browser entry and sets the flash counter before the internal drag
  // starts.
  fb::upsert_file_entry(app.browser, file);
  app.waveform.extract_flash = wf::kExtractFlashTicks;
  fb::begin_extraction_drag(app.browser, file, {x, y});
  // The 160 by 20 preview chip at the pointer and the payload for other applications are set only
  // when the browser produces an external offer.
  if (auto offer = fb::external_drag_request(app.browser)) {
    context.push(GuiTask::SetDragPreview{offer->label, 160.0f, 20.0f, x, y});
    context.push(GuiTask::SetExternalDragPayload{{std::move(offer->paths), std::move(offer->label), {}}});
  }
}

void export_drag(GuiApp& app, const wf::WaveformMessage& message, UpdateContext& context, Clock::time_point t0) {
  // The message value carries the drag phase: 0 starts, 1 moves, and any other value ends the
  // drag.
  const auto phase = static_cast<std::uint32_t>(message.value);
  if (phase == 0) {
    const auto started = Clock::now();
    // The file is written when the drag starts; a failure returns before any drag state is set and
    // before the canvas sees the message.
    auto file = write_export_file(app);
    if (!file) {
      app.status = file.error();
      event("waveform.selection_drag.start", std::nullopt, "error", started, file.error());
      return;
    }
    begin_export_drag(app, *file, message.x, message.y, context);
    app.status = "Dragging " + fb::pathbuf_display_name(*file);
    event("waveform.selection_drag.start", std::nullopt, "success", started);
  } else if (phase == 1) {
    // Moves only update the pointer while a browser drag is active.
    if (!app.browser.drag.is_none()) app.browser.drag_pointer = std::pair{message.x, message.y};
  } else {
    auto& b = app.browser;
    // Bumps the interaction generation only when there was drag state to clear, then clears all of
    // it and removes the preview and the external payload.
    if (!b.drag.is_none() || b.drag_pointer || b.drop_hover) ++b.interaction_generation;
    b.drag = {};
    b.drag_pointer.reset();
    b.drop_hover.reset();
    context.push(GuiTask::ClearDragPreview{});
    context.push(GuiTask::ClearExternalDragPayload{});
  }
  // The canvas sees the message in every phase that gets here, after the browser side has been
  // updated.
  wf::apply_waveform_canvas_action(app.waveform, message);
  publish_envelope(app);
  if (phase == 0) event("waveform.selection_export_drag.begin", std::nullopt, "applied", t0);
  if (phase == 2) event("waveform.selection_export_drag.end", std::nullopt, "applied", t0);
  play_requested(app);
}

}  // namespace

// t0 is taken before any work so every logged event of this action measures from the same start.
void handle_waveform_interaction(GuiApp& app, const wf::WaveformMessage& message, UpdateContext& context) {
  const auto t0 = Clock::now();
  if (message.kind == static_cast<std::uint8_t>(Kind::SelectionExportDrag)) {
    export_drag(app, message, context, t0);
    return;
  }
  // Read before the message is applied, so the check sees the drag that was active when the
  // finishing message arrived.
  const bool finished_play_range_drag = dragging_play_range(app.waveform);
  wf::apply_waveform_canvas_action(app.waveform, message);
  publish_envelope(app);
  // Only the end of a play-range drag retargets the loop; ending a drag of any other target does
  // not.
  if (message.kind == static_cast<std::uint8_t>(Kind::FinishSelection) && finished_play_range_drag) retarget_loop(app);
  // Logs every kind up to FinishSelection except pointer moves, which arrive on every movement of
  // the pointer.
  if (message.kind <= static_cast<std::uint8_t>(Kind::FinishSelection) &&
      message.kind != static_cast<std::uint8_t>(Kind::DragPointerMoved)) {
    event(kActionNames[message.kind], std::nullopt, "applied", t0);
  }
  // Any play request the applied action set starts last, after the selection has reached the
  // player.
  play_requested(app);
}

}  // namespace ombrel::gui_app::waveform_actions
