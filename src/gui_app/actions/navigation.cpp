/*
 * Carries out browser and waveform commands: keyboard stepping through samples, revealing the
 * loaded sample, select all, folder expand and collapse, rename focus, resizing the folder pane,
 * deletes, extraction of the play-marked range and batch normalization. Most commands delegate to
 * folder_browser or waveform, then set app.status and log an action event timed from their start;
 * list moves also push a scroll task so the focused row stays in view. Normalization runs as a
 * job: queue_normalize_selected stops playback of a sample in the batch and records it in a
 * hand-back. Progress and results count only for the current job id, and the result reloads and
 * resumes that sample when it is still the one loaded.
 */
#include "gui_app/actions/navigation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <string>

#include "gui_app/folder_browser/delete_requests.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/reveal.h"
#include "gui_app/jobs/jobs.h"
#include "gui_app/playback/handlers.h"
#include "gui_app/sample_load/handlers.h"
#include "gui_app/waveform/extraction.h"
#include "logging/contract.h"

namespace ombrel::gui_app::actions {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kBrowserPane = "browser";
constexpr std::string_view kFolderPane = "folder_browser";
constexpr std::string_view kNormalizeAction = "browser.normalize_selected_samples";

void emit(std::string_view action, std::string_view pane, std::optional<std::string_view> source,
          std::string_view outcome, Clock::time_point started, std::optional<std::string_view> error = std::nullopt) {
  logging::emit_action_event(action, pane, source, outcome, started, error);
}

// One gives no suffix and any other count "s": "1 sample", "0 samples", "3 samples".
std::string_view plural(std::size_t count) { return count == 1 ? "" : "s"; }

// Keeps the row and two rows of margin on the side it moves toward visible.
void push_row_scroll(UpdateContext& context, std::size_t index, std::int32_t direction) {
  context.push(GuiTask::ScrollByItems{kSampleListScrollId, index, 2, 2, kSampleRowHeight, direction});
}

std::optional<std::size_t> focused_row_index(const GuiApp& app) {
  if (!app.browser.focused_file) return std::nullopt;
  // The row's index in the folder's sorted file list, which is what the scroll task counts in.
  return folder_browser::sorted_folder_files(app.browser).position_of(*app.browser.focused_file);
}

std::optional<fs::path> loaded_path(const GuiApp& app) {
  // Empty unless the waveform reports a loaded sample, so ->path is only read then.
  if (!waveform::waveform_state_is_loaded(app.waveform)) return std::nullopt;
  return app.waveform.loaded->path;
}

// The reload and resumed playback of the loaded sample after its file was
// rewritten; the error text when one of them failed.
std::optional<std::string> reload_normalized_sample(GuiApp& app, const fs::path& path,
                                                    const jobs::NormalizeHandBack& hand_back) {
  // The waveform state is replaced only when the reload succeeded; on failure the old state stays
  // and no playback is attempted.
  auto reloaded = waveform::reload_waveform_state(path);
  if (!reloaded) return std::move(reloaded.error());
  app.waveform = std::move(*reloaded);
  folder_browser::select_single_file(app.browser, folder_browser::path_to_lossy_string(path));
  // Playback resumes only when the sample was playing when the job was queued.
  if (!hand_back.loaded_in_batch_and_playing) return std::nullopt;
  // Start is clamped to 0..1 and end kept between start and 1: playhead 0.25 with span (0.1, 0.6)
  // plays 0.25 to 0.6; playhead 0.4 with span (0.2, 0.3) gives end 0.4, equal to start; with no
  // span, playback runs to 1.
  const float start = std::clamp(hand_back.playhead.value_or(0.0f), 0.0f, 1.0f);
  const float span_end = hand_back.play_span ? hand_back.play_span->second : 1.0f;
  const float end = std::min(std::max(start, span_end), 1.0f);
  if (auto played = playback::play_loaded_sample(app, start, end, std::nullopt); !played) {
    return std::move(played.error());
  }
  return std::nullopt;
}

}  // namespace

void step_selection(GuiApp& app, std::int32_t step, bool extend, UpdateContext& context) {
  const auto started = Clock::now();
  constexpr std::string_view action = "folder_browser.navigate";
  const std::string_view source = step < 0 ? "previous" : "next";
  // navigate_selection returns nothing at the list's edge, so nothing scrolls and no sample is
  // loaded.
  auto focused = folder_browser::navigate_selection(app.browser, step, extend);
  if (!focused) {
    emit(action, kBrowserPane, source, "edge", started);
    return;
  }
  // The sign of step sets the scroll direction: a step of -1 keeps the margin above the row.
  if (auto index = focused_row_index(app)) push_row_scroll(context, *index, step);
  emit(action, kBrowserPane, source, "selected", started);
  // The focused path is loaded after the scroll task is pushed and the event is logged.
  sample_load::select_sample_path(app, std::move(*focused), context);
}

void reveal_loaded_sample(GuiApp& app, UpdateContext& context) {
  const auto started = Clock::now();
  constexpr std::string_view action = "browser.focus_loaded_file";
  const std::optional<fs::path> path = loaded_path(app);
  // An empty path is treated like no loaded sample.
  if (!path || path->empty()) {
    app.status = "Load a sample to focus it";
    emit(action, kBrowserPane, std::nullopt, "empty", started);
    return;
  }
  // Where the list stood: the find starts the window again at the top.
  const std::uint64_t offset_before = app.browser.file_list_offset;
  const folder_browser::PathKey folder_before = app.browser.selected_folder;
  if (!folder_browser::focus_loaded_file(app.browser, *path)) {
    app.status = fmt::format("Loaded sample is not visible in sources: {}", path->string());
    emit(action, kBrowserPane, std::nullopt, "not_found", started, app.status);
    return;
  }
  if (auto index = focused_row_index(app)) {
    // Toward the row, so that it shows whichever side of the window it is on.
    const std::uint64_t offset = app.browser.selected_folder == folder_before ? offset_before : 0;
    push_row_scroll(context, *index, *index < offset ? -1 : 1);
  }
  app.status = fmt::format("Focused {}", folder_browser::pathbuf_display_name(*path));
  emit(action, kBrowserPane, std::nullopt, "success", started);
}

void select_all_samples(GuiApp& app) {
  const auto started = Clock::now();
  // select_all_files reports the count, so an empty folder shows "Selected 0 samples".
  const std::size_t count = folder_browser::select_all_files(app.browser);
  app.status = fmt::format("Selected {} sample{}", count, plural(count));
  emit("browser.select_all_samples", kBrowserPane, std::nullopt, "success", started);
}

void expand_selected_action(GuiApp& app) {
  const auto started = Clock::now();
  folder_browser::expand_selected_folder(app.browser);
  emit("folder_browser.expand_selected", kFolderPane, std::nullopt, "success", started);
}

void collapse_selected_action(GuiApp& app) {
  const auto started = Clock::now();
  folder_browser::collapse_selected_folder(app.browser);
  emit("folder_browser.collapse_selected", kFolderPane, std::nullopt, "success", started);
}

void focus_rename_input(std::uint64_t focus_id, UpdateContext& context) {
  const auto started = Clock::now();
  // Only a focus task is pushed; the input's contents are not touched here.
  context.push(GuiTask::Focus{focus_id});
  emit("folder_browser.rename.focus_input", kFolderPane, std::nullopt, "success", started);
}

void resize_folder_browser(GuiApp& app, std::uint32_t phase, float x) {
  const auto started = Clock::now();
  constexpr std::string_view action = "layout.resize_folder_browser";
  // Phase 0 stores the pointer x and the width at the press; later phases measure from those.
  if (phase == 0) {
    app.folder_pane_resize = std::pair{x, app.folder_pane_width};
    emit(action, kFolderPane, std::nullopt, "started", started);
    return;
  }
  float width = app.folder_pane_width;
  // Start width plus the pointer's travel: pressed at x 300 with width 240, a pointer at 350 gives
  // 290. Without a stored start the width stays as it is.
  if (app.folder_pane_resize) width = x - app.folder_pane_resize->first + app.folder_pane_resize->second;
  // A NaN pointer keeps the width it had.
  if (std::isnan(width)) width = app.folder_pane_width;
  // Clamped on every move, so the pane stays within kMinFolderPaneWidth..kMaxFolderPaneWidth.
  app.folder_pane_width = std::clamp(width, kMinFolderPaneWidth, kMaxFolderPaneWidth);
  // Only phase 2 ends the resize; any other nonzero phase keeps it going.
  if (phase == 2) {
    app.folder_pane_resize.reset();
    emit(action, kFolderPane, std::nullopt, "ended", started);
  }
}

void delete_selected_items(GuiApp& app) {
  const auto started = Clock::now();
  // Without a focused file the selected folder is the target; with one, the selected files are,
  // whatever folder is selected.
  if (!app.browser.focused_file) {
    constexpr std::string_view action = "folder_browser.delete_selected";
    // The check runs first, so a folder that fails it never reaches the delete.
    auto folder = folder_browser::check_folder_deletable(app.browser);
    if (!folder) {
      app.status = folder.error();
      emit(action, kFolderPane, std::nullopt, "short_circuit", started, folder.error());
      return;
    }
    app.status = folder_browser::delete_selected_folder(app.browser);
    emit(action, kFolderPane, folder->name, "error", started, app.status);
    return;
  }
  constexpr std::string_view action = "browser.delete_selected_files";
  // The collected files are used only to check the request and to name it in the log; the delete
  // itself works from the browser's selection.
  auto files = folder_browser::collect_files_to_delete(app.browser);
  if (!files) {
    app.status = files.error();
    emit(action, kBrowserPane, std::nullopt, "short_circuit", started, files.error());
    return;
  }
  app.status = folder_browser::delete_selected_files(app.browser);
  // The log names a single file by name, and several by their count, such as "3 files".
  const std::string source =
      files->size() == 1 ? files->front().name : fmt::format("{} files", files->size());
  emit(action, kBrowserPane, source, "error", started, app.status);
}

void extract_play_marked_range(GuiApp& app) {
  const auto started = Clock::now();
  constexpr std::string_view action = "waveform.extract_playmarked_range";
  auto extracted = waveform::extract_play_range_beside_source(app.waveform);
  if (!extracted) {
    app.status = extracted.error();
    emit(action, "waveform", std::nullopt, "error", started, extracted.error());
    return;
  }
  // The flash counter starts at kExtractFlashTicks, and the new file is listed in the browser.
  app.waveform.extract_flash = waveform::kExtractFlashTicks;
  folder_browser::upsert_file_entry(app.browser, *extracted);
  const std::string name = folder_browser::pathbuf_display_name(*extracted);
  app.status = fmt::format("Extracted {}", name);
  emit(action, "waveform", name, "success", started);
}

void queue_normalize_selected(GuiApp& app, UpdateContext& context) {
  const auto started = Clock::now();
  // One normalization job at a time; a second request is refused while one is recorded.
  if (app.normalize_job) {
    app.status = "Normalization already in progress";
    emit(kNormalizeAction, kBrowserPane, std::nullopt, "busy", started);
    return;
  }
  std::vector<fs::path> paths = folder_browser::selected_file_paths(app.browser);
  if (paths.empty()) {
    app.status = "Select a sample to normalize";
    emit(kNormalizeAction, kBrowserPane, std::nullopt, "empty", started);
    return;
  }
  jobs::NormalizeHandBack hand_back;
  hand_back.loaded_path = loaded_path(app);
  // Exact path equality decides whether the loaded sample is in the batch.
  const bool in_batch = hand_back.loaded_path && std::ranges::find(paths, *hand_back.loaded_path) != paths.end();
  hand_back.loaded_in_batch_and_playing = in_batch && app.waveform.playing;
  std::optional<float> position;
  // The player's own progress is preferred; without a player or a value, the waveform playhead,
  // else 0, is handed back.
  if (app.player) position = audio::player::playback_progress(*app.player);
  hand_back.playhead = position ? *position : app.waveform.playhead.value_or(0.0f);
  hand_back.play_span = app.play_span;
  // A playing sample in the batch is stopped and its playhead and span cleared; the hand-back
  // keeps what is needed to resume it.
  if (hand_back.loaded_in_batch_and_playing) {
    if (app.player) audio::player::stop_and_reset_playhead(*app.player);
    app.waveform.playing = false;
    app.waveform.playhead.reset();
    app.play_span.reset();
  }
  // The id ties later progress and results to this job; any other id is ignored.
  const std::uint64_t job_id = take_job_id(app);
  const std::string label = jobs::normalize_label(paths.size());
  // Built before paths is moved into the job input below, while paths.size() is still the batch
  // size.
  app.normalize_job = jobs::NormalizeProgress{label, "Queued", job_id, 0, paths.size()};
  app.status = fmt::format("Normalizing {}", label);
  jobs::queue_normalize_job(context, jobs::NormalizeJobInput{support::Sender<GuiMessage>(app.job_messages),
                                                             std::move(paths), job_id, std::move(hand_back)});
  emit(kNormalizeAction, kBrowserPane, std::nullopt, "queued", started);
}

void apply_normalize_progress(GuiApp& app, const jobs::NormalizeProgress& progress) {
  // Progress from an older or unknown job is dropped; a current one replaces the whole record.
  if (!app.normalize_job || app.normalize_job->job_id != progress.job_id) return;
  app.normalize_job = progress;
}

void apply_normalize_result(GuiApp& app, const jobs::NormalizeFinished& result) {
  if (!app.normalize_job || app.normalize_job->job_id != result.job_id) return;
  const auto started = Clock::now();
  // Clearing the job first lets a new normalization be queued from here on.
  app.normalize_job.reset();
  app.spinner_phase = 0.0f;
  for (const fs::path& path : result.normalized) folder_browser::upsert_file_entry(app.browser, path);

  // The job's last error, replaced below by a reload or playback error if one occurs.
  std::optional<std::string> error = result.last_error;
  const auto& queued = result.hand_back.loaded_path;
  const bool normalized_loaded =
      queued && std::ranges::find(result.normalized, *queued) != result.normalized.end();
  // Another sample loaded or loading since the queue keeps its own state.
  const std::optional<fs::path> now_loaded = loaded_path(app);
  // A sample that is still loading counts as not loaded, so no reload is attempted then.
  const bool still_loaded = now_loaded && *now_loaded == *queued &&
                            app.sample_load.state != SampleLoadState::Phase::Loading;
  if (normalized_loaded && still_loaded) {
    if (auto failed = reload_normalized_sample(app, *queued, result.hand_back)) error = std::move(failed);
  }

  const std::size_t n = result.normalized.size();
  if (!error) {
    // With no error, zero normalized files gets its own message.
    if (n == 0) {
      app.status = "No selected samples were normalized";
    } else if (n == 1) {
      app.status = fmt::format("Normalized {}", folder_browser::pathbuf_display_name(result.normalized.front()));
    } else {
      app.status = fmt::format("Normalized {} samples", n);
    }
    emit(kNormalizeAction, kBrowserPane, std::nullopt, "success", started);
    return;
  }
  // With an error the count is still shown: 3 files and a failed reload give "Normalized 3 samples
  // | " followed by the error text.
  app.status = fmt::format("Normalized {} sample{} | {}", n, plural(n), *error);
  emit(kNormalizeAction, kBrowserPane, std::nullopt, "partial_or_error", started, *error);
}

}  // namespace ombrel::gui_app::actions
