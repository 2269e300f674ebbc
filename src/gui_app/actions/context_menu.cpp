/*
 * Handles the browser's context menu. Opening it for a sample stores a ContextMenuTarget in
 * app.context_menu; each action takes that target, which closes the menu, then checks the target
 * on disk, acts, sets app.status and logs an action event. KindTraits maps a target kind to the
 * pane name used in logging and to the status text for a missing target.
 */
#include "gui_app/actions/context_menu.h"

#include <chrono>
#include <fmt/format.h>
#include <optional>
#include <string_view>
#include <system_error>

#include "config/asset_paths.h"
#include "gui_app/folder_browser/clipboard.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/reveal.h"
#include "gui_app/folder_browser/source_management.h"
#include "logging/contract.h"

namespace ombrel::gui_app::actions {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using context_menu::ContextMenuKind;
using context_menu::ContextMenuTarget;

namespace {

constexpr std::string_view kSourcesPane = "sources";

// missing doubles as the status text and the logged error when the target is gone from disk.
struct KindTraits {
  std::string_view pane;
  std::optional<std::string_view> missing;  // none: not looked for
};

KindTraits traits_of(ContextMenuKind kind) {
  // Tag leaves the switch and gets the trailing return: pane tag_editor and no missing text.
  switch (kind) {
    case ContextMenuKind::Source:
      return {kSourcesPane, "Source folder is missing"};
    case ContextMenuKind::Folder:
      return {"folder_browser", "Folder is missing"};
    case ContextMenuKind::Sample:
      return {"browser", "Sample file is missing"};
    case ContextMenuKind::Tag:
      break;
  }
  return {"tag_editor", std::nullopt};
}

// With the error_code overloads, a failed query counts as missing rather than throwing.
bool target_exists(const ContextMenuTarget& target) {
  std::error_code error;
  if (target.kind == ContextMenuKind::Sample) return fs::is_regular_file(target.path, error);
  return fs::is_directory(target.path, error);
}

void emit(std::string_view action, std::string_view pane, std::optional<std::string_view> source,
          std::string_view outcome, Clock::time_point started, std::optional<std::string_view> error = std::nullopt) {
  logging::emit_action_event(action, pane, source, outcome, started, error);
}

// The open menu's target; the menu closes.
std::optional<ContextMenuTarget> take_target(GuiApp& app) {
  // Moving out of an optional leaves it engaged with a moved-from value, so the reset is what
  // actually closes the menu.
  std::optional<ContextMenuTarget> target = std::move(app.context_menu);
  app.context_menu.reset();
  return target;
}

}  // namespace

void open_sample_context_menu(GuiApp& app, std::string path, float x, float y) {
  const auto started = Clock::now();
  constexpr std::string_view action = "browser.context_menu.sample.open";
  // Focus moves before any check, so it changes even when the menu does not open.
  folder_browser::focus_file_keep_selection(app.browser, path);
  const std::optional<fs::path> file = folder_browser::context_target_file(app.browser, path);
  // With no resolvable file, the event is logged without a source name.
  if (!file) {
    app.status = "Sample is unavailable";
    emit(action, "browser", std::nullopt, "error", started, "sample unavailable");
    return;
  }
  const std::string name = folder_browser::pathbuf_display_name(*file);
  std::error_code error;
  if (!fs::is_regular_file(*file, error)) {
    app.status = "Sample file is missing";
    emit(action, "browser", name, "error", started, "sample missing");
    return;
  }
  ContextMenuTarget target;
  target.kind = ContextMenuKind::Sample;
  target.path = *file;
  target.label = name;
  target.x = x;
  target.y = y;
  app.context_menu = std::move(target);
}

void context_copy_path(GuiApp& app) {
  const std::optional<ContextMenuTarget> taken = take_target(app);
  if (!taken) return;
  const ContextMenuTarget& target = *taken;
  const auto started = Clock::now();
  constexpr std::string_view action = "browser.context_menu.copy_path";
  const KindTraits traits = traits_of(target.kind);
  const std::string name = folder_browser::pathbuf_display_name(target.path);
  // Tags have no missing text, so a tag's path is copied without any disk check.
  if (traits.missing && !target_exists(target)) {
    app.status = std::string(*traits.missing);
    emit(action, traits.pane, name, "error", started, *traits.missing);
    return;
  }
  auto copied = folder_browser::copy_text_checked(app.desktop.clipboard_writer(),
                                                  folder_browser::copy_path_text(target.path));
  if (!copied) {
    app.status = fmt::format("Copy path failed: {}", copied.error());
    emit(action, traits.pane, name, "error", started, copied.error());
    return;
  }
  app.status = "Copied path";
  emit(action, traits.pane, name, "success", started);
}

void context_open_explorer(GuiApp& app) {
  const std::optional<ContextMenuTarget> taken = take_target(app);
  if (!taken) return;
  const ContextMenuTarget& target = *taken;
  // A tag returns with no status and no event, yet the menu is already closed.
  if (target.kind == ContextMenuKind::Tag) return;  // a tag has no place on disk
  const auto started = Clock::now();
  constexpr std::string_view action = "browser.context_menu.open_explorer";
  const KindTraits traits = traits_of(target.kind);
  const std::string name = folder_browser::pathbuf_display_name(target.path);
  // Each kind that reaches this point has a missing text, since only Tag lacks one.
  if (!target_exists(target)) {
    app.status = std::string(*traits.missing);
    emit(action, traits.pane, name, "error", started, *traits.missing);
    return;
  }
  FileManager& files = app.desktop.files();
  const bool sample = target.kind == ContextMenuKind::Sample;
  // A sample is revealed as a file; a folder or source is opened as a directory.
  auto shown = sample ? files.reveal_file(target.path) : files.open_folder(target.path);
  if (!shown) {
    app.status = shown.error();
    emit(action, traits.pane, name, "error", started, shown.error());
    return;
  }
  app.status = sample ? "Revealed sample"
               : target.kind == ContextMenuKind::Folder ? "Opened folder"
                                                        : "Opened source folder";
  emit(action, traits.pane, name, "success", started);
}

void context_remove_source(GuiApp& app) {
  const std::optional<ContextMenuTarget> taken = take_target(app);
  if (!taken) return;
  const ContextMenuTarget& target = *taken;
  const auto started = Clock::now();
  constexpr std::string_view action = "browser.context_menu.source.remove";
  const std::string name = folder_browser::pathbuf_display_name(target.path);
  if (target.kind != ContextMenuKind::Source) {
    app.status = "Context target is not a source";
    emit(action, kSourcesPane, name, "error", started, "target is not a source");
    return;
  }
  // A target without source_id is reported as blocked, not as an error.
  if (!target.source_id) {
    app.status = "Default source cannot be removed";
    emit(action, kSourcesPane, name, "blocked", started, "source not removable");
    return;
  }
  // The loaded path is captured before removal so it can be compared with the removed root
  // afterward.
  const fs::path loaded = app.waveform.loaded ? app.waveform.loaded->path : fs::path();
  auto removed = folder_browser::remove_source(app.browser, *target.source_id, config::asset_directory());
  if (!removed) {
    app.status = removed.error();
    emit(action, kSourcesPane, name, "error", started, removed.error());
    return;
  }
  // Nothing of the removed source keeps playing or stays shown.
  if (!loaded.empty() && folder_browser::path_starts_with(folder_browser::path_to_lossy_string(loaded),
                                                          folder_browser::path_to_lossy_string(removed->root))) {
    // This applies when the loaded sample's lossy path string starts with the removed root's, as
    // path_starts_with judges it; the player is stopped only if one exists.
    if (app.player) audio::player::stop_and_reset_playhead(*app.player);
    app.waveform = waveform::new_empty_waveform_state();
    app.play_span.reset();
  }
  app.status = fmt::format("Removed source {}", *target.source_id);
  // Settings are persisted only after a successful removal; every failure path returns before this
  // point.
  app.persist_settings("folder_browser.source.remove.persist", app.now());
  emit(action, kSourcesPane, name, "success", started);
}

}  // namespace ombrel::gui_app::actions
