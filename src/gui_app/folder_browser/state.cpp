/*
 * Builds the folder browser's state from its sources, answers the view's queries about it and
 * applies tree edits to it. Each source keeps its own tree once read; `state.tree` holds a handle
 * to the selected source's root, and every edit changes the source's tree first and then calls
 * `refresh_displayed_tree` to copy that handle across. The sample list's sorted rows are built
 * once into a shared `FileRowList::Data` with a position index and per-collection counts, then
 * reused through `sorted_files_cache` until the folder node, sort key or direction changes. The
 * drag and edit helpers reset transient interaction state, and `show_source_tree` uses them before
 * it switches sources.
 */
#include "gui_app/folder_browser/state.h"

#include <unordered_map>

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "gui_app/folder_scan_actions/walk.h"
#include "gui_app/sort_orders.h"
#include "logging/panic.h"

namespace ombrel::gui_app::folder_browser {

namespace {

// One colour per collection slot 0..5, indexed by slot in `build_default_collections`.
constexpr std::array<std::uint32_t, 6> kCollectionColours = {0xF06256FF, 0xF03EA6FF, 0xF052DCF9,
                                                             0xF061E276, 0xF0FFC53A, 0xF0FF70AE};

// Searches only the displayed tree, not every source's tree, so a key from a source that is not
// selected gives false.
bool tree_has_folder(const FolderBrowserState& state, std::string_view key) {
  return std::ranges::any_of(state.tree, [&](const FolderNode& top) { return find_folder_entry(*top, key) != nullptr; });
}

}  // namespace

BrowserSource new_source_entry(std::string id, std::string label, std::filesystem::path root) {
  BrowserSource source;
  source.id = std::move(id);
  source.label = std::move(label);
  source.root = std::move(root);
  return source;
}

// Gives an empty list when `first >= end`; for example, first 0 and end 6 give six collections
// keyed '1' to '6'.
std::vector<Collection> build_default_collections(std::uint8_t first, std::uint8_t end) {
  std::vector<Collection> out;
  for (unsigned i = first; i < end; ++i) {
    // Slots above 5 are skipped so that `kCollectionColours[i]` and the one-digit key stay in
    // range.
    if (i > 5) continue;
    // Slot 0 gets key '1' and the name "Collection 1"; slot 5 gets key '6'.
    const char key = static_cast<char>('1' + i);
    out.push_back({fmt::format("Collection {}", key), kCollectionColours[i], key, static_cast<std::uint8_t>(i)});
  }
  return out;
}

corvane::application::details_list::DetailsListModel build_default_sample_columns() {
  return {{{"name", "Name", 240.0f},
           {"rating", "Rating", 68.0f},
           {"collection", "Col", 58.0f},
           {"extension", "Ext", 54.0f},
           {"size", "Size", 78.0f},
           {"modified", "Modified", 112.0f}}};
}

// Without configured sources the built-in source is the only entry and is selected. Otherwise each
// source is labelled by `file_display_name` of its root, and the first source is selected.
FolderBrowserState build_folder_browser_from_sources(std::span<const ombrel_library::sample_sources::SampleSource> sources,
                                                     const std::filesystem::path& asset_root) {
  std::vector<BrowserSource> list;
  if (sources.empty()) {
    list.push_back(new_source_entry(std::string(kAssetsSourceId), std::string(kAssetsSourceLabel), asset_root));
    return build_folder_browser(std::move(list), kAssetsSourceId);
  }
  list.reserve(sources.size());
  for (const auto& source : sources) list.push_back(new_source_entry(source.id, file_display_name(source.root), source.root));
  const std::string wanted = sources.front().id;
  return build_folder_browser(std::move(list), wanted);
}

FolderBrowserState build_folder_browser(std::vector<BrowserSource> sources, std::string_view wanted_id) {
  // An empty source list is fatal, because the displayed tree always needs one source's root.
  if (sources.empty()) logging::panic(std::string(kNoSourceFatalMessage));
  auto chosen = std::ranges::find_if(sources, [&](const BrowserSource& s) { return s.id == wanted_id; });
  // An unknown `wanted_id` falls back to the first source rather than failing.
  if (chosen == sources.end()) chosen = sources.begin();
  // Only the chosen source's tree is read here; the other sources keep no tree until one of them
  // is selected and scanned.
  FolderNode root = folder_scan_actions::load_source_folder_tree(chosen->root);
  chosen->tree = root;

  FolderBrowserState state;
  state.selected_source_id = chosen->id;
  state.sources = std::move(sources);
  state.selected_folder = root->path;
  state.tree = {root};
  state.collections = build_default_collections(0, 6);
  state.columns = build_default_sample_columns();
  state.expanded = {root->path};
  return state;
}

// A linear search by id, giving null when `selected_source_id` names no listed source.
BrowserSource* selected_source(FolderBrowserState& state) {
  auto it = std::ranges::find_if(state.sources, [&](const BrowserSource& s) { return s.id == state.selected_source_id; });
  return it == state.sources.end() ? nullptr : &*it;
}

const BrowserSource* selected_source(const FolderBrowserState& state) {
  // Reuses the mutable overload; the state is not changed through the pointer it returns.
  return selected_source(const_cast<FolderBrowserState&>(state));
}

const FolderNode* selected_folder_node(const FolderBrowserState& state) {
  if (state.tree.empty()) return nullptr;
  for (const auto& top : state.tree) {
    if (const FolderNode* found = find_folder_node(top, state.selected_folder)) return found;
  }
  // A selected folder that is in no displayed tree falls back to the root, so a non-empty tree
  // always gives a node.
  return &state.tree.front();
}

const FolderEntry* selected_folder_entry(const FolderBrowserState& state) {
  const FolderNode* node = selected_folder_node(state);
  return node ? &node->get() : nullptr;
}

std::vector<const FileEntry*> collect_audio_file_rows(const FolderEntry& folder) {
  std::vector<const FileEntry*> rows;
  for (const auto& file : folder.files) {
    if (file->kind_label == "Audio") rows.push_back(&*file);
  }
  return rows;
}

std::optional<std::size_t> FileRowList::position_of(std::string_view key) const {
  // The index is used only when it has one entry per row. `emplace` keeps the first of two rows
  // with the same path, so duplicate paths make the index smaller than the rows, and the linear
  // scan below is used instead; both give the first matching row. A default list has no data and
  // gives none.
  if (data_ && data_->positions.size() == data_->rows.size()) {
    const auto found = data_->positions.find(key);
    if (found == data_->positions.end()) return std::nullopt;
    return found->second;
  }
  const auto list = rows();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i]->path == key) return i;
  }
  return std::nullopt;
}

FileRowList sorted_folder_files(const FolderBrowserState& state) {
  const FolderNode* node = selected_folder_node(state);
  if (!node) return {};
  // Cache hit: the same folder node, sort key and direction return the held list, which is a
  // shared-pointer copy and not a re-sort.
  if (const auto& cached = state.sorted_files_cache.data()) {
    if (cached->folder.same_node(*node) && cached->sort_key == state.sort_key &&
        cached->descending == state.sort_descending) {
      return state.sorted_files_cache;
    }
  }
  auto data = std::make_shared<FileRowList::Data>();
  data->folder = *node;
  data->sort_key = state.sort_key;
  data->descending = state.sort_descending;
  // The rows point into `data->folder`, the node this list holds, so they stay valid while the
  // list lives.
  data->rows = collect_audio_file_rows(*data->folder);
  sort_orders::sort_file_rows_by(data->rows, data->sort_key, data->descending);
  data->positions.reserve(data->rows.size());
  for (std::size_t i = 0; i < data->rows.size(); ++i) {
    const FileEntry& row = *data->rows[i];
    data->positions.emplace(row.path, i);
    // Collection indexes of 6 or more are left uncounted rather than written past the array.
    if (row.collection && *row.collection < data->collection_counts.size()) ++data->collection_counts[*row.collection];
  }
  state.sorted_files_cache = FileRowList(std::move(data));
  return state.sorted_files_cache;
}

// Appends the entry and then, only when it is expanded, its children at depth + 1. A collapsed
// folder therefore hides its whole subtree, whatever is expanded below it.
void flatten_folder_tree(const FolderBrowserState& state, const FolderEntry& entry, std::uint32_t depth,
                         std::vector<FolderRow>& rows) {
  FolderRow row;
  row.path = entry.path;
  row.name = entry.name;
  row.depth = depth;
  row.has_children = !entry.children.empty();
  row.expanded = state.expanded.contains(entry.path);
  row.selected = entry.path == state.selected_folder;
  row.drag_active = !state.drag.is_none();
  const auto* folder_drag = std::get_if<DragPayload::Folder>(&state.drag.value);
  row.being_dragged = folder_drag && folder_drag->folder.key == entry.path;
  // The drop-target check runs only while a drag is active; otherwise every row is false.
  row.drop_target = row.drag_active && is_valid_drop_target(state, entry.path);
  row.drop_hovered = row.drop_target && state.drop_hover == entry.path;
  row.any_drop_hover = state.drop_hover.has_value();
  if (state.folder_edit && state.folder_edit->path == entry.path) {
    row.edit_text = state.folder_edit->text;
    row.edit_focus_id = state.folder_edit->focus_id;
  }
  rows.push_back(std::move(row));
  if (!rows.back().expanded) return;
  for (const auto& child : entry.children) flatten_folder_tree(state, *child, depth + 1, rows);
}

// This may rebuild the sorted-files cache through `sorted_folder_files`, so calling it after the
// list is drawn in the same frame costs no extra sort.
std::vector<CollectionRow> collection_rows(const FolderBrowserState& state) {
  // The sample list's rows, counted once when they were sorted.
  std::array<std::uint64_t, 6> counts{};
  if (const FileRowList list = sorted_folder_files(state); list.data()) counts = list.data()->collection_counts;
  std::vector<CollectionRow> rows;
  rows.reserve(state.collections.size());
  for (const auto& c : state.collections) {
    CollectionRow row;
    row.name = c.name;
    // A zero count stays none; for example, a collection with no rows in this folder shows no
    // number rather than 0.
    if (c.index < counts.size() && counts[c.index] > 0) row.file_count = counts[c.index];
    row.colour = c.colour;
    row.key = c.key;
    row.focused = state.focused_collection == c.index;
    row.drop_hovered = state.collection_drop_hover == c.index;
    row.file_drag = std::holds_alternative<DragPayload::Files>(state.drag.value);
    row.index = c.index;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Matches only the selected source's root, compared as its lossy string. The root of a source that
// is not selected gives false.
bool is_source_root(const FolderBrowserState& state, std::string_view key) {
  return std::ranges::any_of(state.sources, [&](const BrowserSource& s) {
    return s.id == state.selected_source_id && path_to_lossy_string(s.root) == key;
  });
}

bool is_listed_in_selected_folder(const FolderBrowserState& state, std::string_view key) {
  const FolderEntry* folder = selected_folder_entry(state);
  return folder && std::ranges::any_of(folder->files, [&](const FileNode& f) { return f->path == key; });
}

void refresh_displayed_tree(FolderBrowserState& state) {
  const BrowserSource* source = selected_source(state);
  // When the selected source has no tree yet, the displayed tree is left unchanged.
  if (source && source->tree) state.tree = {*source->tree};
}

bool insert_folder_entry_under(FolderBrowserState& state, std::string_view parent_key, FolderNode entry) {
  BrowserSource* source = selected_source(state);
  if (!source || !source->tree) return false;
  // The parent is checked with the read-only lookup first, so a missing parent returns false
  // before the tree is copied or searched for mutation.
  if (!find_folder_entry(**source->tree, parent_key)) return false;
  FolderNode root = *source->tree;
  FolderEntry* parent = find_folder_entry_mut(root, parent_key);
  // A refused insert returns false and leaves the source's tree unchanged.
  if (!insert_child_sorted(parent->children, std::move(entry))) return false;
  source->tree = std::move(root);
  refresh_displayed_tree(state);
  return true;
}

// The fallback is checked against the displayed tree after the refresh. If it is gone, the
// selection moves to the root, or to an empty key when there is no tree. Only the exact key is
// removed from `expanded`; keys of its descendants stay.
void remove_folder_from_selected_tree(FolderBrowserState& state, std::string_view key, std::string_view fallback_key) {
  BrowserSource* source = selected_source(state);
  if (source && source->tree && remove_folder_entry(*source->tree, key)) refresh_displayed_tree(state);
  if (state.selected_folder == key) {
    if (tree_has_folder(state, fallback_key)) {
      state.selected_folder = PathKey(fallback_key);
    } else {
      state.selected_folder = state.tree.empty() ? PathKey() : state.tree.front()->path;
    }
  }
  state.expanded.erase(PathKey(key));
}

void apply_file_rename_to_tree(FolderBrowserState& state, const std::filesystem::path& old_path,
                               const std::filesystem::path& new_path, const WallClock& clock) {
  // The rename is applied only to the selected source's tree. Focus and selection still move to
  // the new key when that source has no tree yet.
  BrowserSource* source = selected_source(state);
  if (!source) return;
  if (source->tree) {
    rename_file_entry(*source->tree, old_path, new_path, clock);
    refresh_displayed_tree(state);
  }
  const PathKey key = path_to_lossy_string(new_path);
  state.focused_file = key;
  state.selected_files = {key};
}

bool upsert_file_entry(FolderBrowserState& state, const std::filesystem::path& file_path, const WallClock& clock) {
  // A bare file name has no parent folder and is refused.
  const std::filesystem::path parent = file_path.parent_path();
  if (parent.empty()) return false;
  BrowserSource* source = selected_source(state);
  if (!source || !source->tree) return false;
  const PathKey parent_key = path_to_lossy_string(parent);
  // The file's folder must already be in the tree; no folder is created for it.
  if (!find_folder_entry(**source->tree, parent_key)) return false;
  FileNode row = build_file_entry(file_path, 0, false, std::nullopt, clock);
  upsert_file_row_sorted(find_folder_entry_mut(*source->tree, parent_key)->files, std::move(row));
  refresh_displayed_tree(state);
  return true;
}

bool update_file_entry_metadata(FolderBrowserState& state, const std::filesystem::path& file_path, std::int8_t rating,
                                bool locked) {
  const bool held = edit_file_entry_rows(state, path_to_lossy_string(file_path), [&](FileEntry& row) {
    row.rating = rating;
    row.locked = locked;
  });
  // The refresh runs whether or not some tree held the row.
  refresh_displayed_tree(state);
  return held;
}

bool edit_file_entry_rows(FolderBrowserState& state, std::string_view key,
                          const std::function<void(FileEntry&)>& edit) {
  const PathKey keys[] = {PathKey(key)};
  // A one-key batch; its single result is that key's answer.
  return edit_file_entry_rows(state, keys, [&](std::size_t, FileEntry& row) { edit(row); }).front();
}

// Each source's tree is searched in turn, so a key held in two sources is edited in both. Keys
// with no parent are skipped.
std::vector<bool> edit_file_entry_rows(FolderBrowserState& state, std::span<const PathKey> keys,
                                       const std::function<void(std::size_t, FileEntry&)>& edit) {
  std::vector<bool> held(keys.size(), false);
  for (auto& source : state.sources) {
    if (!source.tree) continue;
    std::optional<std::string_view> folder_key;
    FolderEntry* folder = nullptr;
    // The folder's files by key, made when a second key of the run arrives.
    std::unordered_map<std::string_view, std::size_t> rows;
    bool run_continues = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string_view parent = parent_key_of(keys[i]);
      if (parent.empty()) continue;
      // A run is consecutive keys with the same parent. For keys a/x, a/y and b/z, a/x is found by
      // a linear search; a/y builds an index of folder a's files and looks up in it; b/z starts a
      // new run and searches linearly again.
      run_continues = folder_key && *folder_key == parent;
      if (!run_continues) {
        folder_key = parent;
        // The index belongs to the previous folder and must be emptied before the new folder's
        // rows are looked up.
        rows.clear();
        folder = descend_to_folder(*source.tree, parent);
      }
      // A folder not found in this tree makes every following key of the same run skip too,
      // because the run continues with a null folder.
      if (!folder) continue;
      std::optional<std::size_t> at;
      if (run_continues) {
        // The index is built only once a second key of the run needs it, so a run of one file
        // never pays for it.
        if (rows.empty()) {
          rows.reserve(folder->files.size());
          for (std::size_t f = 0; f < folder->files.size(); ++f) rows.emplace(folder->files[f]->path, f);
        }
        if (const auto found = rows.find(keys[i]); found != rows.end()) at = found->second;
      } else {
        const auto found = std::ranges::find_if(folder->files, [&](const FileNode& f) { return f->path == keys[i]; });
        if (found != folder->files.end()) at = static_cast<std::size_t>(found - folder->files.begin());
      }
      if (!at) continue;
      // A shared row is copied; the map's keys stay in the shared original,
      // which its other holders keep alive, and name the same text.
      edit(i, folder->files[*at].make_mut());
      held[i] = true;
    }
  }
  return held;
}

void show_source_tree(FolderBrowserState& state, std::string_view source_id, FolderNode root) {
  // Ending the drag and dropping edits must come before the id changes. Discarding a new folder's
  // placeholder removes it from the selected source's tree, and after the switch that would be the
  // wrong source.
  end_internal_drag(state);
  drop_pending_edits(state);
  state.selected_source_id = std::string(source_id);
  state.selected_folder = root->path;
  state.focused_file.reset();
  state.selected_files.clear();
  state.file_list_offset = 0;
  state.expanded = {root->path};
  state.tree = {std::move(root)};
}

void end_internal_drag(FolderBrowserState& state) {
  // The generation changes only when some drag state was set, so ending no drag leaves it as it
  // was.
  if (!state.drag.is_none() || state.drag_pointer || state.drop_hover || state.collection_drop_hover) {
    ++state.interaction_generation;  // unsigned: wraps
  }
  state.drag = DragPayload{};
  state.drag_pointer.reset();
  state.drop_hover.reset();
  state.collection_drop_hover.reset();
}

bool is_valid_drop_target(const FolderBrowserState& state, std::string_view target_key) {
  // The target must be a folder in the displayed tree, whatever the payload.
  if (!tree_has_folder(state, target_key)) return false;
  return std::visit(
      [&](const auto& payload) -> bool {
        using P = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<P, DragPayload::None>) {
          return false;
        } else if constexpr (std::is_same_v<P, DragPayload::Folder>) {
          const std::string_view dragged = payload.folder.key;
          // A dragged folder must still be in the tree and must not be the selected source's root.
          // The target must be neither the folder itself nor below it; for example, dropping a
          // onto a/b is refused.
          if (!tree_has_folder(state, dragged) || is_source_root(state, dragged)) return false;
          if (target_key == dragged) return false;
          return !path_starts_with(target_key, dragged);
        } else if constexpr (std::is_same_v<P, DragPayload::Files>) {
          // Valid when at least one dragged file is listed in the selected folder and lives
          // outside the target. Files already in the target, or no longer listed, make no move, so
          // if every file is like that the result is false.
          for (const DragKey& file : payload.files) {
            if (!is_listed_in_selected_folder(state, file.key)) continue;
            const std::filesystem::path parent = std::filesystem::path(file.key).parent_path();
            if (parent.empty() || !same_path(parent.native(), target_key)) return true;
          }
          return false;
        } else {
          std::error_code error;
          // The extracted path must be a regular file right now; a filesystem error counts as not
          // a file.
          if (!std::filesystem::is_regular_file(payload.path, error)) return false;
          const std::filesystem::path parent = payload.path.parent_path();
          return parent.empty() || !same_path(path_to_lossy_string(parent), target_key);
        }
      },
      state.drag.value);
}

void discard_folder_edit(FolderBrowserState& state) {
  if (!state.folder_edit) return;
  FolderEdit edit = std::move(*state.folder_edit);
  state.folder_edit.reset();
  // Only a new folder's placeholder, which is the only edit with a parent, is removed from the
  // tree, and selection falls back to that parent. A rename edit simply ends.
  if (edit.parent) remove_folder_from_selected_tree(state, edit.path, *edit.parent);
}

void drop_pending_edits(FolderBrowserState& state) {
  discard_folder_edit(state);
  state.file_edit.reset();
}

bool edit_pending(const FolderBrowserState& state) {
  return state.folder_edit || state.file_edit || state.collection_edit;
}

}  // namespace ombrel::gui_app::folder_browser
