// The folder-browser dispatcher: every `FolderBrowserMessage` (sources, the
// folder tree, collections, renames, the collections splitter and the sample
// list's header) becomes browser operations, a status text, tasks and the
// action debug event.
//
// Generic over the application's message type; the application state is
// reached through `FolderBrowserActionApp`. The folder picker is asked
// without blocking: its answer comes back as `AddSourcePicked` on the
// application's job-message channel, and the picked folder is handled then.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/runtime/task.h"
#include "gui_app/folder_browser/browser_message.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/rename.h"
#include "gui_app/folder_browser/source_management.h"
#include "gui_app/folder_browser_rename_actions/context_menu.h"
#include "gui_app/folder_scan_actions/ui.h"
#include "gui_runtime/native_plume/generic_runtime/folder_picker.h"
#include "logging/contract.h"
#include "logging/setup.h"
#include "support/slog.h"

namespace ombrel::gui_app::folder_browser_rename_actions {

namespace picker = corvane::gui_runtime::native_plume::generic_runtime::folder_picker;

// The pane that every action event from emit names unless a caller passes another; only the
// source-menu failure passes "sources".
inline constexpr std::string_view kPane = "folder_browser";
// The title that AddSource passes to the folder picker.
inline constexpr std::string_view kAddSourceTitle = "Add source";

// What the dispatcher needs of the application state beyond the scan's needs.
template <class App, class Msg>
concept FolderBrowserActionApp =
    folder_scan_actions::FolderBrowserApp<App, Msg> && std::constructible_from<Msg, folder_browser::FolderBrowserMessage> &&
    std::constructible_from<Msg, FocusRenameInput> &&
    requires(App& app, corvane::application::runtime::UpdateContext<Msg>& context, const folder_browser::PathKey& key,
             std::vector<folder_browser::PathKey> keys, std::uint8_t index) {
      // The next scan request number to give out.
      requires std::same_as<decltype(app.next_scan_request), std::uint64_t>;
      // The open context menu: the two open messages set it, and SelectSource, folder-row drags
      // and both drop messages clear it.
      requires std::same_as<decltype(app.context_menu), std::optional<ContextMenuTarget>>;
      // The window's folder picker; null where there is none.
      { app.folder_picker() } -> std::same_as<picker::FolderPicker*>;
      // The release of an internal drag on a folder row (moves, status, events).
      app.move_dragged_samples(key, context);
      // Pushes the drag preview and the drag-out offer for the new payload.
      app.begin_sample_drag(context);
      // DropOnCollection is the dispatcher's only caller here, and it passes "drop" as the last
      // argument after resolving the dragged keys.
      app.assign_selection_to_collection(index, app.resolve_sample_sources(std::move(keys)), std::string_view());
    };

namespace detail {

using Clock = std::chrono::steady_clock;
using M = folder_browser::FolderBrowserMessage;

// Every action event of one message takes the same started time, which run_folder_browser_action
// reads once. For AddSourcePicked it is the time carried over from the AddSource that opened the
// picker.
inline void emit(std::string_view action, std::optional<std::string_view> source, std::string_view outcome,
                 Clock::time_point started, std::optional<std::string_view> error = std::nullopt,
                 std::string_view pane = kPane) {
  logging::emit_action_event(action, pane, source, outcome, started, error);
}

// Ends both drag presentations, the preview and the payload offered for dragging out. This runs
// after a drop on a collection and after a row drag ends with no drop target.
template <class Msg>
void push_drag_clears(corvane::application::runtime::UpdateContext<Msg>& context) {
  using Task = corvane::application::runtime::Task<Msg>;
  context.push(typename Task::ClearDragPreview{});
  context.push(typename Task::ClearExternalDragPayload{});
}

// The id is the one that begin_rename or begin_new_folder returned, so the focus message names the
// input that was just begun.
template <class Msg>
void push_focus_rename_input(corvane::application::runtime::UpdateContext<Msg>& context, std::uint64_t id) {
  using Task = corvane::application::runtime::Task<Msg>;
  // After the input was built, so that it can take the focus.
  context.push(typename Task::DelayedMessage{Msg(FocusRenameInput{id}), std::chrono::milliseconds(1)});
}

// Handles the picker's answer. No folder means "cancelled". An error from add_source_folder
// becomes the status text. An empty result is a short circuit. Otherwise the scan is queued with
// the request's label.
template <class Msg, class App>
void add_source_picked(App& app, const M::AddSourcePicked& picked,
                       corvane::application::runtime::UpdateContext<Msg>& context) {
  constexpr std::string_view action = "folder_browser.add_source_dialog";
  if (!picked.folder) {
    emit(action, std::nullopt, "cancelled", picked.started);
    return;
  }
  // The number is taken before add_source_folder runs, so a refused or short-circuited add still
  // uses one up. For example, with the counter at 7, a failed add leaves it at 8.
  const std::uint64_t number = take_next_request(app.next_scan_request);
  auto added = folder_browser::add_source_folder(app.browser, *picked.folder, number);
  // The result has three cases: an error (reported as a non-UTF-8 path), an empty optional
  // (nothing queued), or a scan request.
  if (!added) {
    app.status = added.error();
    emit(action, std::nullopt, "error", picked.started, "source_path_not_utf8");
    return;
  }
  if (!*added) {
    emit(action, std::nullopt, "short_circuit", picked.started, "source_not_queued");
    return;
  }
  // The label is read for the event before the request is moved into queue_folder_scan.
  emit(action, (*added)->label, "scan_queued", picked.started);
  folder_scan_actions::queue_folder_scan(app, std::move(**added), context);
}

// The focused item's label and whether a file has focus are both read before begin_rename runs.
// The label's kind becomes the success event's source.
template <class Msg, class App>
void begin_rename_action(App& app, corvane::application::runtime::UpdateContext<Msg>& context,
                         Clock::time_point started) {
  constexpr std::string_view action = "folder_browser.rename.begin";
  const folder_browser::FocusedItemLabel label = folder_browser::focused_item_label(app.browser);
  if (logging::is_debug_logging_enabled()) {
    slog::debug(logging::kActionDebugTarget, "Folder browser rename requested",
                {{"event", "action_detail"},
                 {"action", action},
                 {"pane", kPane},
                 {"target_kind", label.kind},
                 {"target_label", label.name},
                 {"is_source_root", label.source_root}});
  }
  // Decides only the status wording: with a file focused it says file, otherwise folder.
  const bool file_focused = app.browser.focused_file.has_value();
  auto begun = folder_browser::begin_rename(app.browser);
  // The three cases are an error, an empty optional (nothing focused to rename), or the focus id
  // of the new rename input.
  if (!begun) {
    app.status = begun.error();
    emit(action, std::nullopt, "error", started, "rename_begin_failed");
  } else if (!*begun) {
    app.status = "Select a folder to rename";
    emit(action, std::nullopt, "short_circuit", started, "nothing_selected");
  } else {
    app.status = file_focused ? "Renaming selected file" : "Renaming selected folder";
    push_focus_rename_input(context, **begun);
    emit(action, label.kind, "success", started);
  }
}

// Follows the same three-way pattern as begin_rename_action, but its success event's source is
// always "folder".
template <class Msg, class App>
void begin_new_folder_action(App& app, corvane::application::runtime::UpdateContext<Msg>& context,
                             Clock::time_point started) {
  constexpr std::string_view action = "folder_browser.folder.create_begin";
  auto begun = folder_browser::begin_new_folder(app.browser);
  if (!begun) {
    app.status = begun.error();
    emit(action, std::nullopt, "error", started, "create_begin_failed");
  } else if (!*begun) {
    app.status = "Select a folder to add a subfolder";
    emit(action, std::nullopt, "short_circuit", started, "nothing_selected");
  } else {
    app.status = "Creating new folder";
    push_focus_rename_input(context, **begun);
    emit(action, "folder", "success", started);
  }
}

// Finds the folder in the shown tree, checks that it is still a directory on disk, and then
// replaces any open menu with a folder target at the message's position. Success sets no status
// text and emits no event.
template <class App>
void open_folder_menu(App& app, const M::OpenFolderContextMenu& open, Clock::time_point started) {
  constexpr std::string_view action = "browser.context_menu.folder.open";
  const folder_browser::FolderEntry* entry = nullptr;
  for (const folder_browser::FolderNode& top : app.browser.tree) {
    // Searches the top-level nodes in order. The assignment inside the condition keeps the first
    // match after the break.
    if ((entry = folder_browser::find_folder_entry(*top, open.path))) break;
  }
  if (!entry) {
    app.status = "Folder is unavailable";
    emit(action, std::nullopt, "error", started, "folder unavailable");
    return;
  }
  // This overload does not throw, so a failed query counts as a missing folder.
  std::error_code error;
  if (!std::filesystem::is_directory(entry->os_path, error)) {
    app.status = "Folder is missing";
    emit(action, entry->path, "error", started, "folder missing");
    return;
  }
  // Unlike a source target, a folder target never gets a source_id.
  ContextMenuTarget target;
  target.kind = ContextMenuKind::Folder;
  target.path = entry->os_path;
  target.label = folder_browser::file_display_name(entry->os_path);
  target.x = open.position.first;
  target.y = open.position.second;
  app.context_menu = std::move(target);
}

}  // namespace detail

// Reads started once, then visits the message's variant through a chain of if constexpr branches.
// Alternatives with no branch of their own fall through to pointer handling alone.
template <class Msg, class App>
  requires FolderBrowserActionApp<App, Msg>
void run_folder_browser_action(App& app, const folder_browser::FolderBrowserMessage& message,
                               corvane::application::runtime::UpdateContext<Msg>& context) {
  using detail::M;
  const auto started = detail::Clock::now();
  auto& state = app.browser;
  std::visit(
      [&](const auto& event) {
        using E = std::decay_t<decltype(event)>;
        if constexpr (std::is_same_v<E, M::AddSource>) {
          // With no picker, only a "cancelled" event is emitted. Otherwise the callback holds a
          // copy of the job sender and started, and the answer comes back later as
          // AddSourcePicked. A failed send is ignored.
          picker::FolderPicker* folder_picker = app.folder_picker();
          if (!folder_picker) {
            detail::emit("folder_browser.add_source_dialog", std::nullopt, "cancelled", started);
            return;
          }
          // A request while the picker is open is refused; the open one answers.
          folder_picker->pick_folder(std::string(kAddSourceTitle),
                                     [sender = app.job_messages, started](std::optional<std::filesystem::path> folder) {
                                       (void)sender.send(Msg(M{M::AddSourcePicked{std::move(folder), started}}));
                                     });
        } else if constexpr (std::is_same_v<E, M::AddSourcePicked>) {
          detail::add_source_picked<Msg>(app, event, context);
        } else if constexpr (std::is_same_v<E, M::SelectSource>) {
          // The menu is closed and a request number is taken even when the id matches no source.
          constexpr std::string_view action = "folder_browser.select_source";
          app.context_menu.reset();
          const std::uint64_t number = take_next_request(app.next_scan_request);
          if (auto request = folder_browser::select_source_by_id(state, event.id, number)) {
            detail::emit(action, request->label, "scan_queued", started);
            folder_scan_actions::queue_folder_scan(app, std::move(*request), context);
          } else {
            detail::emit(action, std::nullopt, "short_circuit", started, "source_not_found");
          }
          // This is emitted after either outcome, so each selection produces two action events.
          detail::emit(action, event.id, "applied", started);
        } else if constexpr (std::is_same_v<E, M::OpenSourceContextMenu>) {
          // A missing source sets the status text and reports the error under the "sources" pane
          // rather than kPane.
          if (auto target = source_menu_target(state, event.id, event.position)) {
            app.context_menu = std::move(*target);
          } else {
            app.status = std::string(folder_browser::kSourceUnavailable);
            detail::emit("browser.context_menu.source.open", std::nullopt, "error", started, "source unavailable",
                         "sources");
          }
        } else if constexpr (std::is_same_v<E, M::ActivateFolder>) {
          // The whole message is handed to the pointer handler.
          folder_browser::handle_browser_pointer_event(state, message);
          detail::emit("folder_browser.activate_folder", event.path, "applied", started);
        } else if constexpr (std::is_same_v<E, M::OpenFolderContextMenu>) {
          detail::open_folder_menu(app, event, started);
        } else if constexpr (std::is_same_v<E, M::FolderRowDrag>) {
          app.context_menu.reset();
          // An end over a hovered drop target becomes a move. The return skips both pointer
          // handling and the drag clears, leaving status, events and tasks to
          // move_dragged_samples.
          if (event.phase == folder_browser::DragPhase::Ended && state.drop_hover) {
            const folder_browser::PathKey target = *state.drop_hover;
            app.move_dragged_samples(target, context);
            return;
          }
          folder_browser::handle_browser_pointer_event(state, message);
          // These run after pointer handling, so begin_sample_drag sees the payload that the start
          // just set.
          if (event.phase == folder_browser::DragPhase::Ended) {
            detail::push_drag_clears(context);
          } else if (event.phase == folder_browser::DragPhase::Started) {
            app.begin_sample_drag(context);
          }
        } else if constexpr (std::is_same_v<E, M::DropOnFolder>) {
          app.context_menu.reset();
          app.move_dragged_samples(event.path, context);
        } else if constexpr (std::is_same_v<E, M::DropOnCollection>) {
          app.context_menu.reset();
          // Only a file payload contributes keys, and only files listed in the selected folder.
          // Any other payload assigns an empty list.
          std::vector<folder_browser::PathKey> keys;
          if (const auto* files = std::get_if<folder_browser::DragPayload::Files>(&state.drag.value)) {
            for (const auto& file : files->files) {
              if (folder_browser::is_listed_in_selected_folder(state, file.key)) keys.push_back(file.key);
            }
          }
          // The keys are resolved before end_internal_drag is called.
          auto references = app.resolve_sample_sources(std::move(keys));
          detail::push_drag_clears(context);
          folder_browser::end_internal_drag(state);
          app.assign_selection_to_collection(event.index, std::move(references), "drop");
        } else if constexpr (std::is_same_v<E, M::BeginRename>) {
          detail::begin_rename_action<Msg>(app, context, started);
        } else if constexpr (std::is_same_v<E, M::BeginNewFolder>) {
          detail::begin_new_folder_action<Msg>(app, context, started);
        } else if constexpr (std::is_same_v<E, M::RenameInput>) {
          // The status changes only when the outcome carries one. Only a submission emits an
          // event; plain edits stay silent.
          const folder_browser::RenameOutcome outcome = folder_browser::apply_rename_edit(state, event.event);
          if (outcome.status) app.status = *outcome.status;
          if (event.event.kind == folder_browser::RenameEditEvent::Kind::Submitted) {
            detail::emit("folder_browser.rename.submit", std::nullopt, "applied", started);
          }
        } else {
          // Hovers, leaves, collection clicks and hovers, the splitter and
          // the header: pointer handling only, no event.
          folder_browser::handle_browser_pointer_event(state, message);
        }
      },
      message.value);
}

}  // namespace ombrel::gui_app::folder_browser_rename_actions
