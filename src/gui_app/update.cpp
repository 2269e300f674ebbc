/*
 * Routes every GuiMessage to its handler by visiting the variant with Router, which holds the app
 * and the update context for that one call. Most arms forward the message's fields, moving strings
 * and paths out of it, and give the context to the handlers that take it. A few arms change the
 * state directly: the audio dropdowns, the settings panel, the tag library and category toggles,
 * the name mode and the job details popover. Selecting a sample and starting a row drag close the
 * context menu first.
 */
#include "gui_app/update.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <utility>

#include "gui_app/actions/context_menu.h"
#include "gui_app/actions/files_and_drags.h"
#include "gui_app/actions/navigation.h"
#include "gui_app/actions/ratings.h"
#include "gui_app/audio_settings/handlers.h"
#include "gui_app/folder_browser_rename_actions/actions.h"
#include "gui_app/folder_scan_actions/ui.h"
#include "gui_app/metadata_tags/handlers.h"
#include "gui_app/playback/handlers.h"
#include "gui_app/sample_load/handlers.h"
#include "gui_app/waveform_actions/handlers.h"
#include "logging/contract.h"

namespace ombrel::gui_app {

namespace m = messages;

// Resetting an already empty target does nothing, so callers need not check first.
void close_context_menu(GuiApp& app) { app.context_menu.reset(); }

namespace {

// Closing all three keeps at most one dropdown open at a time, which toggle_dropdown relies on.
void close_audio_dropdowns(GuiApp& app) {
  app.backend_dropdown_open = false;
  app.output_dropdown_open = false;
  app.sample_rate_dropdown_open = false;
}

// Opens or closes one dropdown; the other two always close.
void toggle_dropdown(GuiApp& app, bool GuiApp::*which) {
  // The new value must be read before close_audio_dropdowns clears the flag; read after, it would
  // always come out true and an open dropdown could never be toggled shut.
  const bool open = !(app.*which);
  close_audio_dropdowns(app);
  app.*which = open;
}

void apply_load_progress(GuiApp& app, const m::SampleLoadProgress& message) {
  // Progress from a load that is not the current one, whether its id is stale or no load is
  // running, is dropped, so a superseded load cannot move the bar.
  if (app.sample_load.state != SampleLoadState::Phase::Loading || message.load_id != app.sample_load.current_id) return;
  // A NaN passes both comparisons unchanged.
  float progress = message.progress;
  // Clamped to 0 to 0.995, e.g. a report of -0.1 shows as 0 and 1.2 shows as 0.995.
  if (progress < 0.0f) progress = 0.0f;
  if (progress > 0.995f) progress = 0.995f;
  app.load_progress = progress;
}

void toggle_tag_library(GuiApp& app) {
  // Times come from app.now(), so a scripted test clock drives the logged duration.
  const auto started = app.now();
  const bool was_open = app.tag_library_open;
  app.tag_library_open = !was_open;
  logging::emit_action_debug_event({"metadata_tags.toggle_library", "folder_browser", std::nullopt,
                                    was_open ? "closed" : "opened", app.now() - started, std::nullopt});
}

// Flips the category's membership in the folded set; the outcome is
// "applied" both ways.
void toggle_tag_category(GuiApp& app, std::string key) {
  const auto started = app.now();
  // A copy kept for the log event, because the key itself may be moved into the set below.
  const std::string source = key;
  // Erases when present, otherwise inserts, so a category toggled twice is back where it started.
  if (auto found = app.collapsed_tag_categories.find(key); found != app.collapsed_tag_categories.end()) {
    app.collapsed_tag_categories.erase(found);
  } else {
    app.collapsed_tag_categories.insert(std::move(key));
  }
  logging::emit_action_debug_event(
      {"metadata_tags.toggle_category", "tag_editor", source, "applied", app.now() - started, std::nullopt});
}

// One call operator per message alternative; std::visit needs every alternative covered, so a
// message added without an arm fails to compile.
struct Router {
  GuiApp& app;
  UpdateContext& context;

  void operator()(m::ResizeFolderBrowser& x) { actions::resize_folder_browser(app, x.phase, x.x); }
  void operator()(m::FolderBrowser& x) {
    folder_browser_rename_actions::run_folder_browser_action<GuiMessage>(app, x.message, context);
  }
  void operator()(m::FolderScanProgress& x) {
    folder_scan_actions::apply_scan_progress<GuiMessage>(app, std::move(x.progress));
  }
  void operator()(m::FolderScanDiscoveryBatch& x) {
    folder_scan_actions::apply_scan_discovery_batch<GuiMessage>(app, x.batch);
  }
  void operator()(m::FolderScanFinished& x) { folder_scan_actions::apply_scan_finish<GuiMessage>(app, x.result); }
  void operator()(m::NormalizeProgress& x) { actions::apply_normalize_progress(app, x.progress); }
  void operator()(m::NormalizeFinished& x) { actions::apply_normalize_result(app, x.result); }
  void operator()(m::SelectSample& x) {
    // Dropped before selecting, so a menu opened on one row does not outlive a new selection.
    close_context_menu(app);
    sample_load::select_sample_with_modifiers(app, std::move(x.path), x.modifiers, context);
  }
  void operator()(m::OpenSampleContextMenu& x) {
    actions::open_sample_context_menu(app, std::move(x.path), x.x, x.y);
  }
  void operator()(m::BeginSampleDrag& x) {
    // As with selection, a drag starting from a row first drops any open context menu.
    close_context_menu(app);
    actions::begin_row_drag(app, std::move(x.path), x.phase, x.x, x.y, context);
  }
  void operator()(m::ExternalDragFinished& x) {
    actions::apply_external_drag_outcome(app, x.outcome, context);
  }
  void operator()(m::SampleLoadProgress& x) { apply_load_progress(app, x); }
  void operator()(m::SampleLoadFinished& x) { sample_load::finish_sample_load(app, std::move(x)); }
  void operator()(m::PlaySelectedSample&) { playback::play_selected_sample(app, context); }
  void operator()(m::StopPlayback&) { playback::stop_transport(app); }
  void operator()(m::ToggleLoop&) { playback::toggle_loop(app); }
  void operator()(m::SetVolume& x) { audio_settings::set_volume(app, x.volume); }
  void operator()(m::ToggleAudioSettings&) { audio_settings::toggle_audio_settings(app); }
  void operator()(m::CloseAudioSettings&) {
    // Closing the panel also closes its dropdowns, so none is left open behind it.
    app.audio_settings_open = false;
    close_audio_dropdowns(app);
  }
  void operator()(m::ToggleBackendDropdown&) { toggle_dropdown(app, &GuiApp::backend_dropdown_open); }
  void operator()(m::ToggleOutputDeviceDropdown&) { toggle_dropdown(app, &GuiApp::output_dropdown_open); }
  void operator()(m::ToggleSampleRateDropdown&) { toggle_dropdown(app, &GuiApp::sample_rate_dropdown_open); }
  void operator()(m::CloseAudioDropdowns&) { close_audio_dropdowns(app); }
  void operator()(m::SetAudioHost& x) { audio_settings::set_audio_host(app, std::move(x.host)); }
  void operator()(m::SetAudioDevice& x) { audio_settings::set_audio_device(app, std::move(x.device)); }
  void operator()(m::SetSampleRate& x) { audio_settings::set_output_sample_rate(app, x.rate); }
  void operator()(m::SubmitTagEntry& x) {
    metadata_tags::submit_tag_entry(app, x.event, std::move(x.text), context);
  }
  void operator()(m::MoveTagCompletion& x) { metadata_tags::move_tag_completion(app, x.step); }
  void operator()(m::ToggleTagLibrary&) { toggle_tag_library(app); }
  void operator()(m::ToggleTagCategory& x) { toggle_tag_category(app, std::move(x.category)); }
  void operator()(m::FocusSampleTag& x) { metadata_tags::focus_sample_tag(app, std::move(x.tag)); }
  void operator()(m::ToggleSampleTag& x) { metadata_tags::toggle_sample_tag(app, std::move(x.tag), context); }
  void operator()(m::DragTag& x) { metadata_tags::drag_tag(app, std::move(x.tag), x.phase, x.x, x.y, context); }
  void operator()(m::HoverTagDropCategory& x) { metadata_tags::hover_tag_drop_category(app, std::move(x.category)); }
  void operator()(m::DropTagOnCategory& x) {
    metadata_tags::move_tag_to_category(app, std::move(x.category), context);
  }
  void operator()(m::OpenTagContextMenu& x) { metadata_tags::open_tag_context_menu(app, std::move(x.tag), x.x, x.y); }
  void operator()(m::DeleteContextTag&) { metadata_tags::delete_context_tag(app, context); }
  void operator()(m::RemoveFocusedSampleTag&) { metadata_tags::remove_focused_sample_tag(app, context); }
  void operator()(m::MetadataTagsPersisted& x) { metadata_tags::apply_tag_persist_result(app, x.outcome); }
  void operator()(m::ToggleSampleNameMode&) { app.sample_name_mode = !app.sample_name_mode; }
  void operator()(m::ClearRebuildableCaches&) { audio_settings::clear_rebuildable_caches(app); }
  void operator()(m::FocusLoadedFile&) { actions::reveal_loaded_sample(app, context); }
  void operator()(m::AdjustRating& x) { actions::adjust_rating(app, x.step, context); }
  void operator()(m::AssignCollectionHotkey& x) { actions::assign_collection_hotkey(app, x.slot); }
  void operator()(m::NormalizeSelectedSamples&) { actions::queue_normalize_selected(app, context); }
  void operator()(m::CopySelectedFiles&) { actions::copy_selected_files(app); }
  void operator()(m::ContextCopyPath&) { actions::context_copy_path(app); }
  void operator()(m::ContextOpenExplorer&) { actions::context_open_explorer(app); }
  void operator()(m::ContextRemoveSource&) { actions::context_remove_source(app); }
  void operator()(m::DismissContextMenu&) { close_context_menu(app); }
  // The popover can only open while a job is shown.
  void operator()(m::ToggleJobDetails&) { app.job_details_open = app.job ? !app.job_details_open : false; }
  void operator()(m::CloseJobDetails&) { app.job_details_open = false; }
  // Does nothing, yet still needs an arm for the visit to compile.
  void operator()(m::Noop&) {}
  void operator()(m::FocusRenameInput& x) { actions::focus_rename_input(x.focus_id, context); }
  void operator()(m::DeleteSelected&) { actions::delete_selected_items(app); }
  void operator()(m::ExtractPlayMarkedRange&) { actions::extract_play_marked_range(app); }
  // The extend flag arrives as a number; any nonzero value extends the selection.
  void operator()(m::NavigateSelection& x) { actions::step_selection(app, x.direction, x.extend != 0, context); }
  void operator()(m::SelectAllSamples&) { actions::select_all_samples(app); }
  void operator()(m::CollapseSelected&) { actions::collapse_selected_action(app); }
  void operator()(m::ExpandSelected&) { actions::expand_selected_action(app); }
  void operator()(m::FinishInternalDrag&) { actions::finish_internal_drag(app, context); }
  void operator()(m::Waveform& x) { waveform_actions::handle_waveform_interaction(app, x.message, context); }
  void operator()(m::ExternalFilesDropped& x) { actions::import_dropped_files(app, x.event, context); }
  void operator()(m::PlaybackTick&) { playback::apply_playback_tick(app); }
};

}  // namespace

// The message is taken by value so arms can move its strings and paths into handlers; a Router is
// built per call and runs the arm of the one alternative held.
void update(GuiApp& app, GuiMessage message, UpdateContext& context) { std::visit(Router{app, context}, message); }

}  // namespace ombrel::gui_app
