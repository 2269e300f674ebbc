/*
 * Runs the browser's inline edits: renaming a file, folder or collection, and naming a new folder.
 * `begin_rename` or `begin_new_folder` opens one edit in the state, with a focus id hashed from
 * the edited key. `apply_rename_edit` stores each changed text and, on submit, dispatches to the
 * collection, file or folder path in that order of precedence. Each submit first takes its edit
 * out of the state. It then checks the name, checks through `FileOps` that the target is free, and
 * renames or creates without replacing. Only after that does it patch the selected source's tree
 * and view paths. Submits return a status text and, for a rename done on disk, the old and new
 * paths.
 */
#include "gui_app/folder_browser/rename.h"

#include <fmt/format.h>

#include "gui_app/folder_browser/file_selection.h"
#include "support/text.h"

namespace ombrel::gui_app::folder_browser {

namespace {

namespace fs = std::filesystem;

std::uint64_t scalar_count(std::string_view text) {
  std::uint64_t count = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "añ" (3 bytes) counts
  // 2.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string trimmed(std::string_view text) { return std::string(support::trim_unicode_whitespace(text)); }

// The OS path of the file row with the key: looked for in the folder of its
// parent's key, else the key itself as a path.
fs::path file_os_path(const FolderBrowserState& state, std::string_view key) {
  const fs::path as_path{std::string(key)};
  // The row is looked up in its parent's displayed folder so that disk work uses the row's own OS
  // path, which can differ from its lossy key.
  if (const FolderEntry* folder = displayed_folder(state, path_to_lossy_string(as_path.parent_path()))) {
    for (const FileNode& row : folder->files) {
      if (row->path == key) return row->os_path;
    }
  }
  // When the folder is not displayed or no row has the key, the key text itself is used as the
  // path.
  return as_path;
}

fs::path folder_os_path(const FolderBrowserState& state, std::string_view key) {
  const FolderEntry* entry = displayed_folder(state, key);
  return entry ? entry->os_path : fs::path(std::string(key));
}

RenameOutcome status(std::string text) { return RenameOutcome{std::move(text), std::nullopt}; }

RenameOutcome submit_file_edit(FolderBrowserState& state, const std::string& text, FileOps& ops,
                               const WallClock& clock) {
  // The edit is moved out and cleared first, so every return below, failures included, ends the
  // edit.
  const FileEdit edit = std::move(*state.file_edit);
  state.file_edit.reset();
  const fs::path old_path = file_os_path(state, edit.path);
  const fs::path parent = old_path.parent_path();
  if (parent.empty()) return status("File rename failed: selected file has no parent");
  // The user edits only the stem and the old extension is re-added: "kick" on "snare.wav" gives
  // "kick.wav".
  const std::optional<std::string> name = compose_renamed_file_name(old_path, trimmed(text));
  if (!name || !is_plain_name(*name)) return status("File rename failed: use a plain file name");
  const fs::path new_path = parent / *name;
  // A name equal to the old one by components stops here, before any disk call.
  if (same_path(new_path.native(), old_path.native())) return status("File rename unchanged");
  const std::string taken = fmt::format("File rename failed: {} already exists", *name);
  // This early check gives a clear message; `rename_no_replace` reporting file_exists covers a
  // name taken after the check.
  if (ops.entry_exists(new_path)) return status(taken);
  if (const std::error_code error = rename_no_replace(ops, old_path, new_path)) {
    if (error == std::errc::file_exists) return status(taken);
    return status(fmt::format("File rename failed: {}", system_error_text(error)));
  }
  // The disk rename has already happened; the tree is patched only when a source is selected.
  if (selected_source(state)) apply_file_rename_to_tree(state, old_path, new_path, clock);
  return RenameOutcome{fmt::format("Renamed file to {}", *name), FileMove{old_path, new_path}};
}

RenameOutcome submit_folder_rename(FolderBrowserState& state, const FolderEdit& edit, const std::string& name,
                                   FileOps& ops) {
  const fs::path old_path = folder_os_path(state, edit.path);
  const fs::path parent = old_path.parent_path();
  if (parent.empty() || !old_path.has_filename()) return status("Folder rename failed: selected folder has no parent");
  const fs::path new_path = parent / name;
  if (same_path(new_path.native(), old_path.native())) return status("Folder rename unchanged");
  const std::string taken = fmt::format("Folder rename failed: {} already exists", name);
  if (ops.entry_exists(new_path)) return status(taken);
  if (const std::error_code error = rename_no_replace(ops, old_path, new_path)) {
    if (error == std::errc::file_exists) return status(taken);
    return status(fmt::format("Folder rename failed: {}", system_error_text(error)));
  }
  // The folder's subtree is rebased in place and the displayed tree refreshed only when the source
  // has a loaded tree; view paths are rebased either way.
  if (BrowserSource* source = selected_source(state)) {
    if (source->tree) {
      rebase_folder_in_place(*source->tree, path_to_lossy_string(old_path), old_path, new_path);
      refresh_displayed_tree(state);
    }
    rebase_view_paths(state, old_path, new_path);
  }
  return RenameOutcome{fmt::format("Renamed folder to {}", name), FileMove{old_path, new_path}};
}

RenameOutcome submit_new_folder(FolderBrowserState& state, const FolderEdit& edit, const std::string& name,
                                FileOps& ops) {
  const PathKey parent_key = *edit.parent;
  const fs::path parent = folder_os_path(state, parent_key);
  // The placeholder goes on every outcome, before the real entry comes.
  remove_folder_from_selected_tree(state, edit.path, parent_key);
  // The placeholder was already removed above, so a rejected name leaves no placeholder row
  // behind.
  if (!is_plain_name(name)) return status("New folder failed: use a plain folder name");
  const fs::path new_path = parent / name;
  const std::string taken = fmt::format("New folder failed: {} already exists", name);
  if (ops.entry_exists(new_path)) return status(taken);
  if (const std::error_code error = make_directory(ops, new_path)) {
    if (error == std::errc::file_exists) return status(taken);
    return status(fmt::format("New folder failed: {}", system_error_text(error)));
  }
  // The created folder is inserted without a rescan and becomes the selection; file focus,
  // selection and list offset are reset because it starts empty.
  FolderEntry entry = empty_folder_tree_node(new_path);
  insert_folder_entry_under(state, parent_key, std::move(entry));
  state.expanded.insert(parent_key);
  state.selected_folder = path_to_lossy_string(new_path);
  state.focused_file.reset();
  state.selected_files.clear();
  state.file_list_offset = 0;
  return status(fmt::format("Created folder {}", name));
}

RenameOutcome submit_folder_edit(FolderBrowserState& state, const std::string& text, FileOps& ops) {
  const FolderEdit edit = std::move(*state.folder_edit);
  state.folder_edit.reset();
  const std::string name = trimmed(text);
  // Only `begin_new_folder` sets `parent`, so a rename edit never takes this branch.
  if (edit.parent) return submit_new_folder(state, edit, name, ops);
  // Renames check the name here, while new folders check it inside `submit_new_folder`, after the
  // placeholder is removed.
  if (!is_plain_name(name)) return status("Folder rename failed: use a plain folder name");
  return submit_folder_rename(state, edit, name, ops);
}

}  // namespace

// Each byte multiplies, then XORs, with 64-bit wraparound; file and folder edits start from
// different bases.
std::uint64_t edit_focus_id(std::uint64_t basis, std::string_view key) {
  std::uint64_t id = basis;
  for (unsigned char byte : key) {
    id *= 16777619u;
    id ^= byte;
  }
  return id;
}

std::expected<std::optional<std::uint64_t>, std::string> begin_rename(FolderBrowserState& state) {
  discard_folder_edit(state);
  if (state.focused_file) {
    const FileRowList rows = sorted_folder_files(state);
    // The rename applies only when the focused file is listed in the sorted rows of the shown
    // folder; otherwise the collection and then the folder are tried.
    if (auto position = rows.position_of(*state.focused_file)) {
      FileEdit edit;
      edit.path = *state.focused_file;
      // The edit text starts as the stem, so the extension is not part of the edit;
      // `selection_end` covers the whole text in code points.
      edit.text = file_stem_or_name(rows[*position]->name);
      edit.focus_id = file_edit_focus_id(edit.path);
      edit.selection_end = scalar_count(edit.text);
      const std::uint64_t id = edit.focus_id;
      state.file_edit = std::move(edit);
      return id;
    }
  }
  if (state.focused_collection) {
    for (const Collection& collection : state.collections) {
      if (collection.index != *state.focused_collection) continue;
      state.collection_edit =
          CollectionEdit{collection.name, collection_edit_focus_id(collection.index), collection.index};
      return state.collection_edit->focus_id;
    }
  }
  const FolderEntry* folder = displayed_folder(state, state.selected_folder);
  // With no displayed selected folder there is nothing to rename, which is reported as no edit
  // rather than as an error.
  if (!folder) return std::nullopt;
  if (is_source_root(state, folder->path)) return std::unexpected(std::string("Select a subfolder to rename"));
  state.file_edit.reset();
  // A `nullopt` parent marks this as a rename of an existing folder.
  state.folder_edit = FolderEdit{folder->path, folder->name, std::nullopt, folder_edit_focus_id(folder->path)};
  return state.folder_edit->focus_id;
}

std::expected<std::optional<std::uint64_t>, std::string> begin_new_folder(FolderBrowserState& state, FileOps& ops) {
  if (state.focused_file) return std::unexpected(std::string("Select a folder to add a subfolder"));
  if (state.tree.empty()) return std::nullopt;
  const FolderEntry* parent = selected_folder_entry(state);
  // The selected folder must still be a directory on disk before a placeholder is shown under it.
  if (!parent || !ops.is_directory(parent->os_path)) {
    return std::unexpected(std::string("New folder failed: selected folder is missing"));
  }
  const PathKey parent_key = parent->path;
  const fs::path parent_path = parent->os_path;
  // If "New folder" is taken the name becomes "New folder 2", then "New folder 3", and so on.
  const std::string name = unique_new_folder_name(parent_path, ops);
  const fs::path placeholder_path = parent_path / name;
  const PathKey placeholder_key = path_to_lossy_string(placeholder_path);
  const std::uint64_t id = folder_edit_focus_id(placeholder_key);
  state.file_edit.reset();
  discard_folder_edit(state);
  // When the parent is not in the tree, the edits cleared above stay cleared and no edit opens.
  if (!insert_folder_entry_under(state, parent_key, empty_folder_tree_node(placeholder_path))) {
    return std::unexpected(std::string("New folder failed: selected folder is unavailable"));
  }
  state.expanded.insert(parent_key);
  state.selected_folder = placeholder_key;
  state.focused_file.reset();
  state.selected_files.clear();
  // Setting `parent_key` marks the edit as a new folder for `submit_folder_edit`.
  state.folder_edit = FolderEdit{placeholder_key, name, parent_key, id};
  return id;
}

RenameOutcome apply_rename_edit(FolderBrowserState& state, const RenameEditEvent& event, FileOps& ops,
                                const WallClock& clock) {
  switch (event.kind) {
    case RenameEditEvent::Kind::Changed:
      // A change goes to any collection edit and to the file edit, or, when there is no file edit,
      // to the folder edit.
      if (state.collection_edit) state.collection_edit->text = event.text;
      if (state.file_edit) {
        state.file_edit->text = event.text;
      } else if (state.folder_edit) {
        state.folder_edit->text = event.text;
      }
      return {};
    case RenameEditEvent::Kind::Submitted:
      if (state.collection_edit) return RenameOutcome{rename_collection_edit(state, event), std::nullopt};
      if (state.file_edit) return submit_file_edit(state, event.text, ops, clock);
      if (state.folder_edit) return submit_folder_edit(state, event.text, ops);
      // A submit with no open edit still returns a status.
      return status("No folder rename in progress");
    case RenameEditEvent::Kind::Other:
      break;
  }
  return {};
}

std::optional<std::string> rename_collection_edit(FolderBrowserState& state, const RenameEditEvent& event) {
  if (!state.collection_edit || event.kind != RenameEditEvent::Kind::Submitted) return std::nullopt;
  const CollectionEdit edit = std::move(*state.collection_edit);
  state.collection_edit.reset();
  const std::string name = trimmed(event.text);
  // An empty trimmed name keeps the old collection name; the edit is already closed.
  if (name.empty()) return std::string("Collection rename cancelled");
  for (Collection& collection : state.collections) {
    // Every collection with the edited index takes the new name.
    if (collection.index == edit.collection) collection.name = name;
  }
  return std::string("Collection renamed");
}

bool is_plain_name(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text) {
    // Bytes from 0x80 up pass, so non-ASCII UTF-8 names are allowed.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

std::optional<std::string> compose_renamed_file_name(const fs::path& old_path, std::string_view stem) {
  if (stem.empty()) return std::nullopt;
  // The stem must be exactly one component and contain no "/": ".", "a/b" and "a/" are all
  // refused.
  if (path_components(stem).size() != 1 || stem.find('/') != std::string_view::npos) return std::nullopt;
  const std::string extension = file_extension_string(old_path);
  // Files without an extension cannot be renamed this way.
  if (extension.empty()) return std::nullopt;
  return fmt::format("{}.{}", stem, extension);
}

std::string file_stem_or_name(std::string_view name) {
  std::string stem = path_to_lossy_string(fs::path(std::string(name)).stem());
  // An empty stem falls back to the whole name.
  return stem.empty() ? std::string(name) : stem;
}

std::string unique_new_folder_name(const fs::path& parent, FileOps& ops) {
  const std::string base = "New folder";
  if (!ops.entry_exists(parent / base)) return base;
  // Tries numbers from 2 upward and returns the first name not found by `entry_exists`.
  for (std::uint64_t n = 2;; ++n) {
    std::string name = fmt::format("{} {}", base, n);
    if (!ops.entry_exists(parent / name)) return name;
  }
}

}  // namespace ombrel::gui_app::folder_browser
