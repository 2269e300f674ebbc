/*
 * Carries out drops of the internal drag on a folder row, with the disk and tree work behind them.
 * `drop_on_folder` dispatches on the payload kind to the folder, files or extraction branch. Each
 * branch runs its checks, renames through `FileOps` with `rename_no_replace`, then rewrites the
 * selected source's tree. When the tree update fails, the renames are undone and
 * `undo_failure_suffix` is appended to the error. The tree helpers work on a copy of the root
 * handle and store it back only after their checks pass, then refresh the displayed tree and carry
 * the view state (focus, selection, expanded folders) along to the new paths.
 */
#include "gui_app/folder_browser/moves.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ombrel::gui_app::folder_browser {

namespace {

namespace fs = std::filesystem;

// Only a taken destination gets the "already exists" message; any other error is reported with the
// system's own text.
bool is_taken(const std::error_code& error) { return error == std::errc::file_exists; }

// The text reads in the undo direction: the move's destination is what failed to go back to its
// source.
std::string undo_failure(const FileMove& move, const std::error_code& error) {
  return fmt::format("{} to {}: {}", path_to_lossy_string(move.destination), path_to_lossy_string(move.source),
                     system_error_text(error));
}

// Moves the dragged folder under the target, keeping its name. The source is the displayed entry's
// OS path while the tree still holds the key, else the OS path the payload carried. `target_key`
// must name a folder of the displayed tree, because its entry is used directly.
FolderDropResult drop_folder(FolderBrowserState& state, const DragPayload::Folder& payload, std::string_view target_key,
                             FileOps& ops) {
  if (edit_pending(state)) return std::unexpected(std::string("Finish rename before moving a folder"));
  const FolderEntry* dragged = displayed_folder(state, payload.folder.key);
  const FolderEntry* target_entry = displayed_folder(state, target_key);
  const fs::path source = dragged ? dragged->os_path : payload.folder.os_path;
  const fs::path target = target_entry->os_path;
  if (!source.has_filename()) return std::unexpected(std::string("Folder move failed: source folder has no name"));
  const fs::path destination = target / source.filename();
  // Dropping a folder on its own parent makes the destination the source itself (source /a/b,
  // target /a gives /a/b). Nothing is renamed, and the drag ends with an unchanged status.
  if (same_path(destination.native(), source.native())) {
    end_internal_drag(state);
    return FolderDrop{{}, "Folder move unchanged"};
  }
  const std::string taken = fmt::format("Folder move failed: {} already exists", file_display_name(destination));
  // The existence check gives the plain message early; the rename still refuses a name taken
  // between the check and the rename.
  if (ops.entry_exists(destination)) return std::unexpected(taken);
  if (const std::error_code error = rename_no_replace(ops, source, destination)) {
    if (is_taken(error)) return std::unexpected(taken);
    return std::unexpected(fmt::format("Folder move failed: {}", system_error_text(error)));
  }
  // The disk has already changed at this point, so a tree failure moves the folder back, and the
  // error carries any failure of that undo.
  if (auto applied = apply_folder_move_to_tree(state, source, destination, target); !applied) {
    const FileMove move{source, destination};
    return std::unexpected(applied.error() + undo_failure_suffix(rollback_file_moves({&move, 1}, ops)));
  }
  end_internal_drag(state);
  return FolderDrop{{FileMove{source, destination}}, fmt::format("Moved folder {}", file_display_name(destination))};
}

// Plans, renames, then updates the tree. Metadata read while planning is handed on, so the moved
// rows need no second disk read.
FolderDropResult drop_files(FolderBrowserState& state, const DragPayload::Files& payload, std::string_view target_key,
                            FileOps& ops) {
  if (edit_pending(state)) return std::unexpected(std::string("Finish rename before moving files"));
  const fs::path target = displayed_folder(state, target_key)->os_path;
  if (!ops.is_directory(target)) return std::unexpected(std::string("File move failed: target folder is missing"));
  std::vector<FileMetadata> metadata;
  auto plan = plan_file_moves(payload.files, target, ops, &metadata);
  if (!plan) return std::unexpected(plan.error());
  // An empty plan means every distinct dragged file already lies in the target folder.
  if (plan->empty()) {
    end_internal_drag(state);
    return FolderDrop{{}, "File move unchanged"};
  }
  auto completed = perform_file_moves(*plan, ops);
  // `perform_file_moves` has already undone its own completed renames, so its error is passed on
  // as it is.
  if (!completed) return std::unexpected(completed.error());
  if (auto applied = apply_file_moves_to_tree(state, *completed, target, system_wall_clock(), metadata); !applied) {
    return std::unexpected(applied.error() + undo_failure_suffix(rollback_file_moves(*completed, ops)));
  }
  end_internal_drag(state);
  const std::size_t count = completed->size();
  std::string status = fmt::format("Moved {} file{}", count, count == 1 ? "" : "s");
  return FolderDrop{std::move(*completed), std::move(status)};
}

// Moves the extraction file into the target under a free name rather than refusing a taken one:
// kick.wav becomes kick_copy001.wav when kick.wav exists.
FolderDropResult drop_extraction(FolderBrowserState& state, const DragPayload::Extraction& payload,
                                 std::string_view target_key, FileOps& ops) {
  if (edit_pending(state)) return std::unexpected(std::string("Finish rename before moving files"));
  const fs::path target = displayed_folder(state, target_key)->os_path;
  if (!ops.is_directory(target)) {
    return std::unexpected(std::string("Extraction move failed: target folder is missing"));
  }
  const fs::path& source = payload.path;
  if (!source.has_filename()) return std::unexpected(std::string("Extraction move failed: file has no name"));
  const fs::path wanted = target / source.filename();
  fs::path destination = unique_copy_path(wanted, ops);
  // A name taken between the check and the rename: the next free candidate.
  // Bounded, so a file system that answers EEXIST to everything ends.
  for (int attempt = 0;; ++attempt) {
    const std::error_code error = rename_no_replace(ops, source, destination);
    if (!error) break;
    if (!is_taken(error) || attempt >= 1000) {
      return std::unexpected(fmt::format("Extraction move failed: {}", system_error_text(error)));
    }
    // The search starts again from the wanted name, so it gives the lowest copy number still free,
    // skipping the name that just appeared.
    destination = unique_copy_path(wanted, ops);
  }
  const FileMove move{source, destination};
  // Applying the move selects the target folder and the moved file. An extraction should keep the
  // view where it was, so the selection, focus and scroll offset are saved here and put back
  // afterwards.
  const PathKey selected_folder = state.selected_folder;
  const std::optional<PathKey> focused = state.focused_file;
  const std::set<PathKey> selection = state.selected_files;
  const std::uint64_t offset = state.file_list_offset;
  // No metadata is passed here, so the extracted file's row is built from a fresh read of the
  // disk.
  if (auto applied = apply_file_moves_to_tree(state, {&move, 1}, target); !applied) {
    return std::unexpected(applied.error() + undo_failure_suffix(rollback_file_moves({&move, 1}, ops)));
  }
  state.selected_folder = selected_folder;
  state.focused_file = focused;
  state.selected_files = selection;
  state.file_list_offset = offset;
  end_internal_drag(state);
  return FolderDrop{{move}, fmt::format("Extracted {}", file_display_name(destination))};
}

}  // namespace

// With no drag, the answer is an empty drop (no moves, no status). An invalid target ends the drag
// without touching the disk. The hover highlight is cleared before any branch runs, so it is gone
// even when a branch fails and leaves ending the drag to the caller.
FolderDropResult drop_on_folder(FolderBrowserState& state, std::string_view target_key, FileOps& ops) {
  if (state.drag.is_none()) return FolderDrop{};
  if (!is_valid_drop_target(state, target_key)) {
    end_internal_drag(state);
    return FolderDrop{{}, "Drop target unchanged"};
  }
  state.drop_hover.reset();
  // The payload is copied: the branches end the drag, which clears it.
  const DragPayload payload = state.drag;
  return std::visit(
      [&](const auto& kind) -> FolderDropResult {
        using P = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<P, DragPayload::Folder>) {
          return drop_folder(state, kind, target_key, ops);
        } else if constexpr (std::is_same_v<P, DragPayload::Files>) {
          return drop_files(state, kind, target_key, ops);
        } else if constexpr (std::is_same_v<P, DragPayload::Extraction>) {
          return drop_extraction(state, kind, target_key, ops);
        } else {
          // Any other alternative gives an empty drop and leaves the drag set.
          return FolderDrop{};
        }
      },
      payload.value);
}

// Checks the dragged files in order and stops at the first refusal, so the answer is either a
// whole plan or an error. A key seen before is skipped. The metadata read also serves as the check
// that the file exists. Metadata is pushed only beside a planned move, so its indexes match the
// plan's.
std::expected<std::vector<FileMove>, std::string> plan_file_moves(std::span<const DragKey> files, const fs::path& target,
                                                                  FileOps& ops, std::vector<FileMetadata>* metadata) {
  if (metadata) metadata->clear();
  std::unordered_set<std::string_view> seen;
  std::unordered_set<std::string> destinations;
  std::vector<FileMove> plan;
  for (const DragKey& file : files) {
    if (!seen.insert(file.key).second) continue;
    const fs::path& path = file.os_path;
    const std::optional<FileMetadata> info = ops.regular_file_metadata(path);
    if (!info) {
      return std::unexpected(fmt::format("File move failed: {} is missing", file_display_name(path)));
    }
    const fs::path parent = path.parent_path();
    // A file dropped on the folder that already holds it is left out of the plan, so it never
    // conflicts with its own name.
    if (same_path(parent.native(), target.native())) continue;
    if (!path.has_filename()) return std::unexpected(std::string("File move failed: source file has no name"));
    fs::path destination = target / path.filename();
    // Two dragged files of one name from different folders would meet in the
    // target: the second is refused here rather than at its rename.
    if (ops.entry_exists(destination) || !destinations.insert(destination.native()).second) {
      return std::unexpected(fmt::format("File move failed: {} already exists", file_display_name(path)));
    }
    plan.push_back(FileMove{path, std::move(destination)});
    if (metadata) metadata->push_back(*info);
  }
  return plan;
}

std::expected<std::vector<FileMove>, std::string> perform_file_moves(std::span<const FileMove> plan, FileOps& ops) {
  std::vector<FileMove> completed;
  completed.reserve(plan.size());
  for (const FileMove& move : plan) {
    if (const std::error_code error = rename_no_replace(ops, move.source, move.destination)) {
      // `completed` holds only the renames that succeeded, so the rollback moves back nothing that
      // was not moved.
      const std::string suffix = undo_failure_suffix(rollback_file_moves(completed, ops));
      if (is_taken(error)) {
        return std::unexpected(
            fmt::format("File move failed: {} already exists{}", file_display_name(move.source), suffix));
      }
      return std::unexpected(fmt::format("File move failed: {}{}", system_error_text(error), suffix));
    }
    completed.push_back(move);
  }
  return completed;
}

std::vector<std::string> rollback_file_moves(std::span<const FileMove> completed, FileOps& ops) {
  std::vector<std::string> failures;
  // The moves are undone in reverse order. A failed undo is recorded and the loop goes on, so each
  // remaining move still gets its attempt.
  for (auto it = completed.rbegin(); it != completed.rend(); ++it) {
    if (const std::error_code error = rename_no_replace(ops, it->destination, it->source)) {
      failures.push_back(undo_failure(*it, error));
    }
  }
  return failures;
}

std::string undo_failure_suffix(const std::vector<std::string>& failures) {
  if (failures.empty()) return {};
  return fmt::format(" (could not move back: {})", fmt::join(failures, "; "));
}

std::expected<void, std::string> apply_file_moves_to_tree(FolderBrowserState& state, std::span<const FileMove> moves,
                                                          const fs::path& target, const WallClock& clock,
                                                          std::span<const FileMetadata> metadata) {
  BrowserSource* source = selected_source(state);
  if (!source) return std::unexpected(std::string("File move failed: selected source is unavailable"));
  if (!source->tree) return std::unexpected(std::string("File move failed: source tree is unavailable"));

  // The moved keys, their destinations and their distinct parent folders are gathered once, so the
  // removal below visits only those folders.
  std::unordered_map<PathKey, PathKey> destination_of;  // source key to destination key
  std::unordered_set<PathKey> moved;
  std::unordered_set<std::string> moved_names;  // a cheap first probe: names are short, keys long
  std::vector<PathKey> parents;                 // the folders the moved rows lie in, each once
  for (const FileMove& move : moves) {
    PathKey key = path_to_lossy_string(move.source);
    destination_of.emplace(key, path_to_lossy_string(move.destination));
    moved_names.insert(file_display_name(move.source));
    PathKey parent = path_to_lossy_string(move.source.parent_path());
    if (std::ranges::find(parents, parent) == parents.end()) parents.push_back(std::move(parent));
    moved.insert(std::move(key));
  }
  const PathKey target_key = path_to_lossy_string(target);

  // Worked on a copy of the root handle: a failure leaves the state as it was.
  FolderNode root = *source->tree;
  // A row lies in the folder of its parent's key, so only those folders are
  // looked at; should one be missing, the whole tree is searched.
  bool searched_all = false;
  const auto in_moved = [&](const FileEntry& row) { return moved_names.contains(row.name) && moved.contains(row.path); };
  for (const PathKey& parent_key : parents) {
    // If a parent folder is missing, one removal over the whole tree covers every parent at once,
    // so it runs at most once.
    if (find_folder_entry(*root, parent_key) == nullptr) {
      if (!searched_all) remove_file_rows_where(root, in_moved);
      searched_all = true;
      continue;
    }
    // Making the folder writable copies only the nodes from the root down to it; the rest of the
    // shared tree is left as it is.
    auto& files = find_folder_entry_mut(root, parent_key)->files;
    std::erase_if(files, [&](const FileNode& row) { return in_moved(*row); });
  }
  // The target is checked after the removals, but that work was done on the local root, so this
  // return leaves `source->tree` as it was.
  if (find_folder_entry(*root, target_key) == nullptr) {
    return std::unexpected(std::string("File move failed: target folder is unavailable"));
  }
  std::vector<FileNode> rows;
  rows.reserve(moves.size());
  // Metadata is used only when it gives one record per move; otherwise every destination is read
  // from disk. A single clock reading serves the whole batch, so all rows measure their age from
  // the same instant.
  if (metadata.size() == moves.size()) {
    const auto now = clock();
    for (std::size_t i = 0; i < moves.size(); ++i) {
      rows.emplace_back(build_file_entry_from_metadata(moves[i].destination, metadata[i], 0, false, std::nullopt, now));
    }
  } else {
    for (const FileMove& move : moves) rows.emplace_back(build_file_entry(move.destination, 0, false, std::nullopt, clock));
  }
  // The new rows enter the target with one sort and merge; rating, lock and collection start
  // empty.
  merge_file_rows_sorted(find_folder_entry_mut(root, target_key)->files, std::move(rows));
  source->tree = std::move(root);
  refresh_displayed_tree(state);

  // Focus follows the focused file when it moved; otherwise it goes to the first moved file, or is
  // cleared when nothing moved.
  if (state.focused_file && moved.contains(*state.focused_file)) {
    state.focused_file = destination_of.at(*state.focused_file);
  } else if (moves.empty()) {
    state.focused_file.reset();
  } else {
    state.focused_file = path_to_lossy_string(moves.front().destination);
  }
  // When any selected key moved, the selection is kept and its moved keys are renamed; otherwise
  // the selection becomes the moved files. Example: selection {a/x, a/y} with only a/x moved to b
  // gives {a/y, b/x}.
  const bool selection_moved =
      std::ranges::any_of(state.selected_files, [&](const PathKey& key) { return moved.contains(key); });
  std::set<PathKey> selection;
  if (selection_moved) {
    for (const PathKey& key : state.selected_files) {
      auto it = destination_of.find(key);
      selection.insert(it == destination_of.end() ? key : it->second);
    }
  } else {
    for (const auto& [from, to] : destination_of) selection.insert(to);
  }
  state.selected_files = std::move(selection);
  // The target becomes the selected and expanded folder, with its list scrolled to the top, so the
  // moved rows are in view.
  state.selected_folder = target_key;
  state.file_list_offset = 0;
  state.expanded.insert(target_key);
  return {};
}

// Takes the folder out of the local root, rebases every path below it, and inserts it among the
// target's children in the total order. The folder is taken out before the target is looked up, so
// a target inside the moved folder is not found and gives an error.
std::expected<void, std::string> apply_folder_move_to_tree(FolderBrowserState& state, const fs::path& old_path,
                                                           const fs::path& new_path, const fs::path& target) {
  BrowserSource* source = selected_source(state);
  if (!source) return std::unexpected(std::string("Folder move failed: selected source is unavailable"));
  if (!source->tree) return std::unexpected(std::string("Folder move failed: source tree is unavailable"));
  FolderNode root = *source->tree;
  std::optional<FolderNode> entry = take_folder_entry(root, path_to_lossy_string(old_path));
  if (!entry) return std::unexpected(std::string("Folder move failed: source folder is unavailable"));
  rebase_entry_paths(*entry, old_path, new_path);
  const PathKey target_key = path_to_lossy_string(target);
  FolderEntry* target_entry = find_folder_entry_mut(root, target_key);
  if (!target_entry) return std::unexpected(std::string("Folder move failed: target folder is unavailable"));
  insert_child_sorted(target_entry->children, std::move(*entry));
  source->tree = std::move(root);
  refresh_displayed_tree(state);

  // The view keys are rebased after the tree is stored, so the selection and the expanded folders
  // keep pointing at the same folders under their new paths.
  rebase_view_paths(state, old_path, new_path);
  state.expanded.insert(target_key);
  return {};
}

// Each key goes through `rebase_path`, and the sets are rebuilt from scratch because new keys can
// sort in a different order.
void rebase_view_paths(FolderBrowserState& state, const fs::path& old_path, const fs::path& new_path) {
  state.selected_folder = rebase_path(state.selected_folder, old_path, new_path);
  if (state.focused_file) state.focused_file = rebase_path(*state.focused_file, old_path, new_path);
  std::set<PathKey> selection;
  for (const PathKey& key : state.selected_files) selection.insert(rebase_path(key, old_path, new_path));
  state.selected_files = std::move(selection);
  std::set<PathKey> expanded;
  for (const PathKey& key : state.expanded) expanded.insert(rebase_path(key, old_path, new_path));
  state.expanded = std::move(expanded);
}

// Top-level roots are searched in order; the first match wins.
const FolderEntry* displayed_folder(const FolderBrowserState& state, std::string_view key) {
  for (const FolderNode& top : state.tree) {
    if (const FolderEntry* entry = find_folder_entry(*top, key)) return entry;
  }
  return nullptr;
}

// Counts up from 1, with the number padded to three digits, and stops at the first name nothing
// uses: with kick.wav and kick_copy001.wav present, the answer is kick_copy002.wav. An empty stem
// becomes "sample". Past 999 the number simply grows wider.
fs::path unique_copy_path(const fs::path& wanted, FileOps& ops) {
  if (!ops.entry_exists(wanted)) return wanted;
  std::string stem = path_to_lossy_string(wanted.stem());
  if (stem.empty()) stem = "sample";
  const std::string extension = file_extension_string(wanted);
  const fs::path parent = wanted.parent_path();
  for (std::uint64_t n = 1;; ++n) {
    const std::string name = extension.empty() ? fmt::format("{}_copy{:03}", stem, n)
                                               : fmt::format("{}_copy{:03}.{}", stem, n, extension);
    fs::path candidate = parent.empty() ? fs::path(name) : parent / name;
    if (!ops.entry_exists(candidate)) return candidate;
  }
}

// Compares whole components, so /a/bc does not count as lying under /a/b. Example: loaded
// /a/b/c.wav, source /a/b and destination /x/b give /x/b/c.wav. An empty source gives none.
std::optional<fs::path> rebase_loaded_path_after_move(const fs::path& loaded, const fs::path& source,
                                                      const fs::path& destination) {
  if (loaded.empty()) return std::nullopt;
  const auto whole = path_components(loaded.native());
  const auto lead = path_components(source.native());
  if (lead.empty() || lead.size() > whole.size()) return std::nullopt;
  for (std::size_t i = 0; i < lead.size(); ++i) {
    if (whole[i] != lead[i]) return std::nullopt;
  }
  fs::path rebased = destination;
  for (std::size_t i = lead.size(); i < whole.size(); ++i) rebased /= fs::path(std::string(whole[i]));
  return rebased;
}

}  // namespace ombrel::gui_app::folder_browser
