/*
 * Turns a sample selection into a background load and applies that load's result when it comes
 * back. The two selection entry points first change the browser's focus and selection through
 * change_focus, which clears the tag entry when the focused file moves, and then hand the path to
 * select_sample. select_sample stops playback, resets the progress display, takes a fresh load id
 * and queues the job. finish_sample_load applies a result only while a load is running and only if
 * its id is the current one, then swaps in the waveform and starts playback.
 */
#include "gui_app/sample_load/handlers.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <utility>

#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/reveal.h"
#include "gui_app/jobs/jobs.h"
#include "gui_app/metadata_tags/actions.h"
#include "gui_app/playback/handlers.h"
#include "logging/contract.h"

namespace ombrel::gui_app::sample_load {

namespace {

constexpr std::string_view kPane = "browser";
constexpr std::string_view kFinishAction = "browser.sample_load.finish";

// Runs `apply` on the browser's selection and resets the tag editor when the
// focused file changed.
template <class Apply>
void change_focus(GuiApp& app, Apply apply) {
  // The focused file is copied before apply runs, because apply may replace or clear it; comparing
  // afterwards catches both a different file and a lost focus.
  const std::optional<std::string> before = app.browser.focused_file;
  apply();
  if (app.browser.focused_file != before) metadata_tags::reset_tag_entry(app);
}

}  // namespace

void select_sample_with_modifiers(GuiApp& app, std::string path, messages::ClickModifiers modifiers,
                                  UpdateContext& context) {
  change_focus(app, [&] {
    // Only Shift and Control are passed on to the selection.
    folder_browser::select_file_with_modifiers(app.browser, path, {.shift = modifiers.shift, .ctrl = modifiers.control});
  });
  // The clicked file loads whatever the click did to the selection.
  select_sample(app, std::move(path), context);
}

void select_sample_path(GuiApp& app, std::string path, UpdateContext& context) {
  change_focus(app, [&] { folder_browser::focus_file_keep_selection(app.browser, path); });
  select_sample(app, std::move(path), context);
}

void select_sample(GuiApp& app, std::string path, UpdateContext& context) {
  const auto started = std::chrono::steady_clock::now();
  // Playback of the previous sample is stopped first, and the playhead and play span are cleared
  // with it.
  if (app.waveform.playing) {
    if (app.player) audio::player::stop_and_reset_playhead(*app.player);
    app.waveform.playing = false;
    app.waveform.playhead.reset();
    app.play_span.reset();
  }
  const std::string name = folder_browser::pathbuf_display_name(std::filesystem::path(path));
  app.status = "Loading " + name;
  app.loading_label = name;
  // Both progress values restart at zero, so the new load's bar starts empty.
  app.load_progress = 0.0f;
  app.load_progress_shown = 0.0f;
  logging::emit_action_event("browser.select_sample", kPane, name, "load_queued", started, std::nullopt);
  auto& load = app.sample_load;
  // The current id is taken before the counter moves. For example, next_id 7 gives current_id 7
  // and next_id 8. At the top of the 64-bit range the counter stops rather than wrapping to 0.
  load.current_id = load.next_id;
  if (load.next_id != std::numeric_limits<std::uint64_t>::max()) ++load.next_id;
  load.state = SampleLoadState::Phase::Loading;
  jobs::queue_sample_load_job(context, support::Sender<GuiMessage>(app.job_messages), std::move(path), load.current_id);
}

void finish_sample_load(GuiApp& app, messages::SampleLoadFinished message) {
  const auto started = std::chrono::steady_clock::now();
  const std::string name = folder_browser::pathbuf_display_name(std::filesystem::path(message.path));
  auto& load = app.sample_load;
  // For example, if loads 3 and 4 were queued and 3's result arrives while current_id is 4, it is
  // only logged as stale.
  if (load.state != SampleLoadState::Phase::Loading || message.load_id != load.current_id) {
    logging::emit_action_event(kFinishAction, kPane, name, "stale", started, std::nullopt);
    return;
  }
  // The load is marked idle before the result is checked, so an error also ends it.
  load.state = SampleLoadState::Phase::Idle;
  app.loading_label.reset();
  app.load_progress = 0.0f;
  app.load_progress_shown = 0.0f;
  if (!message.result) {
    const std::string& error = message.result.error();
    app.status = "Could not load sample: " + error;
    logging::emit_action_event(kFinishAction, kPane, name, "error", started, error);
    return;
  }
  // The label is computed before the result is moved into app.waveform.
  const std::string label = waveform::describe_loaded_sample(*message.result);
  app.waveform = std::move(*message.result);
  // If playback fails, the loaded waveform is still kept; only the status text and the logged
  // outcome differ.
  if (auto played = playback::play_loaded_sample(app, 0.0f, 1.0f, std::nullopt)) {
    app.status = "Playing " + label;
    logging::emit_action_event(kFinishAction, kPane, label, "playing", started, std::nullopt);
  } else {
    app.status = "Loaded " + label + " | playback unavailable: " + played.error();
    logging::emit_action_event(kFinishAction, kPane, label, "loaded_playback_error", started, played.error());
  }
}

}  // namespace ombrel::gui_app::sample_load
