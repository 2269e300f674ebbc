/*
 * Changes and reads the folder browser's selection state: the selected folder, the focused file,
 * the set of selected files, the expanded folders, drags and the sample list's scroll offset. Most
 * mutators first end any internal drag and drop pending edits. Many refuse to act while an edit is
 * pending, so a rename is not left on a row that changed. Pointer messages go through one visitor
 * to the folder, drag, collection, sort and column handlers. The queries at the end resolve the
 * selection against the sorted rows of the shown folder, where a focus with an empty set counts as
 * a one-file selection.
 */
#include "gui_app/folder_browser/file_selection.h"

#include <algorithm>
#include <cstdlib>

#include "gui_app/browser_queries.h"
#include "gui_app/folder_browser/source_management.h"
#include "gui_app/folder_scan_actions/walk.h"

namespace ombrel::gui_app::folder_browser {

namespace {

using browser_queries::EffectiveSelection;

// The entry with the key among the top-level entries and their descendants,
// without the root fallback of `selected_folder_entry`.
const FolderEntry* find_in_tree(const FolderBrowserState& state, std::string_view key) {
  for (const auto& top : state.tree) {
    if (const FolderEntry* found = find_folder_entry(*top, key)) return found;
  }
  return nullptr;
}

// The new position after a move of `delta` from `from` in `count` rows; the
// move stops at either end.
std::size_t moved_position(std::size_t from, std::int32_t delta, std::size_t count) {
  // Widening to 64 bits before abs keeps INT32_MIN from overflowing.
  const auto size = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(delta)));
  // Example: from 2 with delta -5 gives 2 - min(2, 5) = 0; with count 10, delta +20 gives min(9,
  // 22) = 9. count must be at least 1, which callers ensure by finding from among the rows first.
  if (delta < 0) return from - static_cast<std::size_t>(std::min<std::uint64_t>(from, size));
  return static_cast<std::size_t>(std::min<std::uint64_t>(count - 1, from + size));
}

// Subtraction floored at zero, so the window arithmetic below never wraps around.
std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The collections splitter: dragging up makes the collections pane taller.
void resize_collections(FolderBrowserState& state, DragPhase phase, float y) {
  if (phase == DragPhase::Started) {
    // The start records the pointer's y and the height at that moment; later phases measure from
    // these, not from the previous move.
    state.collections_resize = CollectionsResize{y, state.collections_height};
    return;
  }
  if (!state.collections_resize) return;
  const CollectionsResize& resize = *state.collections_resize;
  // Example: started at y 300 with height 120, a pointer at y 260 gives 120 + 300 - 260 = 160
  // before the clamp. A phase with no recorded start was already ignored above.
  state.collections_height =
      std::clamp(resize.start_height + resize.start_y - y, kMinCollectionsHeight, kMaxCollectionsHeight);
  if (phase == DragPhase::Ended) state.collections_resize.reset();
}

constexpr float kMinColumnWidth = 48.0f;
constexpr float kMaxColumnWidth = 420.0f;
constexpr float kColumnGap = 10.0f;

void resize_column(FolderBrowserState& state, DragPhase phase, float x, std::string_view key) {
  auto& columns = state.columns.columns;
  if (phase == DragPhase::Started) {
    auto it = std::ranges::find_if(columns, [&](const SampleColumn& c) { return c.key == key; });
    // An unknown key records nothing, so the later phases do nothing.
    if (it != columns.end()) state.column_resize = ColumnResize{it->key, x, it->width};
    return;
  }
  if (!state.column_resize) return;
  const ColumnResize& resize = *state.column_resize;
  auto it = std::ranges::find_if(columns, [&](const SampleColumn& c) { return c.key == resize.key; });
  if (it != columns.end()) {
    // Example: a start width of 100 at x 50 and a pointer at x 80 give 130; every result is held
    // between 48 and 420.
    it->width = std::clamp(resize.start_width + x - resize.start_x, kMinColumnWidth, kMaxColumnWidth);
  }
  if (phase == DragPhase::Ended) state.column_resize.reset();
}

// Columns sit side by side from x = 0 with a gap after each.
void move_column(FolderBrowserState& state, DragPhase phase, float x, std::string_view key) {
  const auto& columns = state.columns.columns;
  if (phase == DragPhase::Started) {
    float left = 0.0f;
    for (const SampleColumn& column : columns) {
      if (column.key == key) {
        // grab_offset is the pointer's distance from the column's centre. Example: widths 100, 60
        // and 80 put the columns at 0, 110 and 180; grabbing the second at x 150 stores 150 - 110
        // - 30 = 10.
        state.column_drag = ColumnDrag{column.key, x - left - column.width / 2.0f};
        return;
      }
      left += column.width + kColumnGap;
    }
    return;
  }
  if (!state.column_drag) return;
  const std::string dragged = state.column_drag->key;
  const float centre = x - state.column_drag->grab_offset;
  std::uint64_t index = 0;
  float left = 0.0f;
  for (const SampleColumn& column : columns) {
    // index counts the other columns whose centres lie left of the dragged centre, with their
    // lefts taken from the current order. Continuing the example, a pointer at x 260 gives a
    // centre of 250; the centres 50 and 220 both count, so the column moves to index 2.
    if (column.key != dragged && left + column.width / 2.0f < centre) ++index;
    left += column.width + kColumnGap;
  }
  // When the dragged key is no longer in the list, the count can reach the size; the min keeps it
  // a valid index.
  if (!columns.empty()) index = std::min<std::uint64_t>(index, columns.size() - 1);
  corvane::application::details_list::move_list_item_to_index(state.columns, dragged, index);
  // Each phase reorders at once; Ended also clears the record.
  if (phase == DragPhase::Ended) state.column_drag.reset();
}

}  // namespace

// A new folder forgets the file focus, the selection and the scroll offset, since they belong to
// the previous folder's rows.
void select_folder(FolderBrowserState& state, std::string_view key) {
  end_internal_drag(state);
  drop_pending_edits(state);
  state.selected_folder = PathKey(key);
  state.focused_file.reset();
  state.selected_files.clear();
  state.file_list_offset = 0;
}

// Does not check that the key is listed; the callers below check first.
void select_file(FolderBrowserState& state, std::string_view key) {
  state.focused_file = PathKey(key);
  state.selected_files = {PathKey(key)};
}

void select_single_file(FolderBrowserState& state, std::string_view key) {
  if (state.tree.empty() || !is_listed_in_selected_folder(state, key)) return;
  end_internal_drag(state);
  drop_pending_edits(state);
  select_file(state, key);
}

void select_file_with_modifiers(FolderBrowserState& state, std::string_view key, SelectionModifiers modifiers) {
  // Unlike select_single_file, a pending edit blocks the click entirely.
  if (edit_pending(state) || state.tree.empty() || !is_listed_in_selected_folder(state, key)) return;
  end_internal_drag(state);
  drop_pending_edits(state);
  if (modifiers.shift) {
    const FileRowList rows = sorted_folder_files(state);
    const auto clicked = rows.position_of(key);
    if (!clicked) return;
    std::size_t anchor = *clicked;
    // The anchor is the focused row. When the focus is not a row of this folder, the clicked row
    // is its own anchor, so only that row is added.
    if (state.focused_file) anchor = rows.position_of(*state.focused_file).value_or(*clicked);
    // Shift with Ctrl adds the range to the selection; Shift alone replaces the selection.
    // Example: with the anchor at row 5, a click on row 2 selects rows 2 to 5, which is four rows.
    if (!modifiers.ctrl) state.selected_files.clear();
    const std::size_t low = std::min(anchor, *clicked);
    const std::size_t high = std::max(anchor, *clicked);
    for (PathKey& k : browser_queries::collect_row_path_keys(rows.rows().subspan(low, high - low + 1))) {
      state.selected_files.insert(std::move(k));
    }
    // The focus, and with it the next Shift-click's anchor, moves to the clicked row.
    state.focused_file = PathKey(key);
    return;
  }
  if (!modifiers.ctrl) {
    select_file(state, key);
    return;
  }
  // Ctrl alone toggles the key and focuses it, even when the key stays selected.
  const PathKey k(key);
  if (state.selected_files.contains(k)) {
    // The last selected file stays selected.
    if (state.selected_files.size() >= 2) state.selected_files.erase(k);
  } else {
    state.selected_files.insert(k);
  }
  state.focused_file = k;
}

void focus_file_keep_selection(FolderBrowserState& state, std::string_view key) {
  // A click on a selected, listed row only moves the focus, so a multi-row selection survives;
  // anything else becomes a single selection.
  if (state.selected_files.contains(PathKey(key)) && is_listed_in_selected_folder(state, key)) {
    state.focused_file = PathKey(key);
    return;
  }
  select_single_file(state, key);
}

std::optional<PathKey> navigate_selection(FolderBrowserState& state, std::int32_t delta, bool extend) {
  // Returns the new focused file only for a file move; folder moves and refusals return nothing.
  if (delta == 0 || edit_pending(state)) return std::nullopt;
  if (!state.focused_file) {
    // With no file focused, the keys move the folder selection through the flattened tree rows
    // instead.
    std::vector<FolderRow> rows;
    for (const auto& top : state.tree) flatten_folder_tree(state, *top, 0, rows);
    auto at = std::ranges::find_if(rows, [&](const FolderRow& r) { return r.path == state.selected_folder; });
    if (at == rows.end()) return std::nullopt;
    const auto from = static_cast<std::size_t>(at - rows.begin());
    const std::size_t to = moved_position(from, delta, rows.size());
    // A move stopped at either end leaves the selection, the drag and the edits untouched.
    if (to != from) select_folder(state, rows[to].path);
    return std::nullopt;
  }
  const FileRowList rows = sorted_folder_files(state);
  const auto from = rows.position_of(*state.focused_file);
  if (!from) return std::nullopt;
  const std::size_t to = moved_position(*from, delta, rows.size());
  if (to == *from) return std::nullopt;
  PathKey next = rows[to]->path;
  // Extend keeps the set and adds the old focus, so a focus-only state grows into two rows;
  // otherwise the set becomes the new row alone.
  if (extend) {
    state.selected_files.insert(*state.focused_file);
  } else {
    state.selected_files.clear();
  }
  state.selected_files.insert(next);
  state.focused_file = next;
  return next;
}

std::size_t select_all_files(FolderBrowserState& state) {
  if (edit_pending(state)) return state.selected_files.size();
  const FileRowList rows = sorted_folder_files(state);
  const auto keys = browser_queries::collect_row_path_keys(rows.rows());
  state.selected_files = std::set<PathKey>(keys.begin(), keys.end());
  // An existing focus is kept even when it is not one of the rows; otherwise the first row takes
  // the focus.
  if (!state.focused_file && !rows.empty()) state.focused_file = rows[0]->path;
  return state.selected_files.size();
}

bool expand_selected_folder(FolderBrowserState& state) {
  if (edit_pending(state) || state.tree.empty()) return false;
  const FolderEntry* entry = find_in_tree(state, state.selected_folder);
  // Leaves have nothing to expand, and a selected key outside the tree gives false.
  if (!entry || entry->children.empty()) return false;
  // True only when the set changed, so expanding a folder that is already expanded reports false.
  return state.expanded.insert(state.selected_folder).second;
}

bool collapse_selected_folder(FolderBrowserState& state) {
  if (edit_pending(state) || state.tree.empty()) return false;
  const FolderEntry* entry = find_in_tree(state, state.selected_folder);
  if (!entry || entry->children.empty()) return false;
  return state.expanded.erase(state.selected_folder) > 0;
}

bool focus_loaded_file(FolderBrowserState& state, const std::filesystem::path& file, const WallClock& clock) {
  // The innermost source holds the file's database row: it is the one read
  // and shown, so that what is set while browsing goes where a rescan reads.
  if (const BrowserSource* inner = find_innermost_source_for_path(state, file); inner && !inner->tree) {
    // The index is recovered from the pointer because the found source is const.
    auto& source = state.sources[static_cast<std::size_t>(inner - state.sources.data())];
    source.tree = folder_scan_actions::load_source_folder_tree(source.root, clock);
    source.scan_active = false;  // a scan still running for it is ignored when it reports
  }
  const std::filesystem::path parent = file.parent_path();
  if (parent.empty()) return false;
  const PathKey key = path_to_lossy_string(file);
  const PathKey parent_key = path_to_lossy_string(parent);

  // Candidates from the innermost root outwards; of equal roots the later.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < state.sources.size(); ++i) {
    if (state.sources[i].tree && source_root_contains(state.sources[i].root, file)) order.push_back(i);
  }
  const auto depth = [&](std::size_t i) { return path_components(state.sources[i].root.native()).size(); };
  // Deeper roots sort first by component count, and on equal depth the higher index goes first.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    return depth(a) != depth(b) ? depth(a) > depth(b) : a > b;
  });
  const BrowserSource* chosen = nullptr;
  for (std::size_t i : order) {
    const FolderEntry* folder = find_folder_entry(**state.sources[i].tree, parent_key);
    if (!folder) continue;
    // Only an Audio row in the parent folder counts; a source that lists the folder without the
    // file as audio is skipped.
    const bool listed = std::ranges::any_of(
        folder->files, [&](const FileNode& f) { return f->path == key && f->kind_label == "Audio"; });
    if (listed) {
      chosen = &state.sources[i];
      break;
    }
  }
  if (!chosen) return false;

  const bool was_selected = chosen->id == state.selected_source_id;
  end_internal_drag(state);
  drop_pending_edits(state);
  state.selected_source_id = chosen->id;
  state.selected_folder = parent_key;
  state.focused_file = key;
  state.selected_files = {key};
  state.file_list_offset = 0;
  state.tree = {*chosen->tree};
  // Switching sources drops the old expansion; staying with the same source keeps it and adds to
  // it.
  if (!was_selected) state.expanded.clear();
  const auto parts = path_components(parent.native());
  std::filesystem::path way = chosen->root;
  state.expanded.insert(path_to_lossy_string(way));
  // Expands the root and each folder from it down to the file's parent, one component at a time,
  // so the row is visible. Example: root /m and file /m/a/b/s.wav expand /m, /m/a and /m/a/b.
  for (std::size_t i = path_components(chosen->root.native()).size(); i < parts.size(); ++i) {
    way /= std::filesystem::path(std::string(parts[i]));
    state.expanded.insert(path_to_lossy_string(way));
  }
  return true;
}

void handle_browser_pointer_event(FolderBrowserState& state, const FolderBrowserMessage& message) {
  using M = FolderBrowserMessage;
  std::visit(
      [&](const auto& event) {
        using E = std::decay_t<decltype(event)>;
        if constexpr (std::is_same_v<E, M::ActivateFolder>) {
          end_internal_drag(state);
          drop_pending_edits(state);
          const FolderEntry* entry = find_in_tree(state, event.path);
          // For a folder with children, the first click expands and selects it. A click on an
          // expanded folder that is already selected collapses it, and a click on an expanded,
          // unselected folder only selects it.
          if (entry && !entry->children.empty()) {
            if (!state.expanded.contains(event.path)) {
              state.expanded.insert(event.path);
            } else if (event.path == state.selected_folder) {
              state.expanded.erase(event.path);  // collapses; the selection stays
              return;
            }
          }
          select_folder(state, event.path);
        } else if constexpr (std::is_same_v<E, M::FolderRowDrag>) {
          // A pending edit ignores every drag phase, so no payload is recorded during a rename.
          if (edit_pending(state)) return;
          switch (event.phase) {
            case DragPhase::Started: {
              if (is_source_root(state, event.path)) return;
              const FolderEntry* entry = find_in_tree(state, event.path);
              if (!entry) return;
              // The payload carries both the key and the on-disk path; the old drop hover is
              // cleared so the new drag starts with no target.
              state.drag = DragPayload{DragPayload::Folder{DragKey{entry->path, entry->os_path}}};
              state.drag_pointer = event.position;
              state.drop_hover.reset();
              return;
            }
            case DragPhase::Moved:
              if (!state.drag.is_none()) state.drag_pointer = event.position;
              return;
            case DragPhase::Ended:
              end_internal_drag(state);
              return;
          }
        } else if constexpr (std::is_same_v<E, M::FolderRowHover>) {
          if (!state.drag.is_none()) state.drag_pointer = event.position;
          // The hover is set only where is_valid_drop_target accepts the row, so an invalid row
          // shows no target.
          if (is_valid_drop_target(state, event.path)) {
            state.drop_hover = event.path;
          } else {
            state.drop_hover.reset();
          }
        } else if constexpr (std::is_same_v<E, M::FolderRowLeave>) {
          if (!state.drag.is_none()) state.drag_pointer = event.position;
          state.drop_hover.reset();
        } else if constexpr (std::is_same_v<E, M::CollectionClick>) {
          // A second click on the focused collection, with no rename running, starts renaming it
          // with its current name; a click on any other collection only focuses it.
          if (state.focused_collection == event.index && !state.collection_edit) {
            auto it = std::ranges::find_if(state.collections, [&](const Collection& c) { return c.index == event.index; });
            if (it == state.collections.end()) return;
            state.collection_edit = CollectionEdit{it->name, collection_edit_focus_id(event.index), event.index};
            return;
          }
          state.focused_collection = event.index;
        } else if constexpr (std::is_same_v<E, M::CollectionHover>) {
          if (!state.drag.is_none()) state.drag_pointer = event.position;
          // Only a file drag can drop onto a collection; any other drag, or none, clears the
          // hover.
          if (std::holds_alternative<DragPayload::Files>(state.drag.value)) {
            state.collection_drop_hover = event.index;
          } else {
            state.collection_drop_hover.reset();
          }
        } else if constexpr (std::is_same_v<E, M::ResizeCollections>) {
          resize_collections(state, event.phase, event.position.second);
        } else if constexpr (std::is_same_v<E, M::SortBy>) {
          // A new key sorts ascending; the same key again flips the direction.
          if (event.key != state.sort_key) {
            state.sort_key = event.key;
            state.sort_descending = false;
          } else {
            state.sort_descending = !state.sort_descending;
          }
        } else if constexpr (std::is_same_v<E, M::ResizeColumn>) {
          resize_column(state, event.phase, event.x, event.key);
        } else if constexpr (std::is_same_v<E, M::MoveColumn>) {
          move_column(state, event.phase, event.x, event.key);
        }
      },
      message.value);
}

std::set<PathKey> effective_selection(const FolderBrowserState& state) {
  // A focus with an empty set counts as a one-file selection, matching is_file_selected below.
  if (!state.selected_files.empty()) return state.selected_files;
  if (state.focused_file) return {*state.focused_file};
  return {};
}

bool is_file_selected(const FolderBrowserState& state, std::string_view key) {
  if (state.selected_files.empty()) return state.focused_file && *state.focused_file == key;
  return state.selected_files.contains(PathKey(key));
}

std::vector<std::filesystem::path> selected_file_paths(const FolderBrowserState& state) {
  return browser_queries::collect_selected_file_paths(sorted_folder_files(state).rows(),
                                                      EffectiveSelection::of(state));
}

std::vector<const FileEntry*> selected_file_entries(const FolderBrowserState& state) {
  const EffectiveSelection selection = EffectiveSelection::of(state);
  std::vector<const FileEntry*> out;
  if (selection.empty()) return out;
  for (const FileEntry* row : sorted_folder_files(state)) {
    if (selection.contains(row->path)) out.push_back(row);
  }
  return out;
}

std::size_t count_selected_files(const FolderBrowserState& state) {
  // Each selected key looked up among the rows, not each row in the set:
  // the selection is usually far smaller than the folder.
  const FileRowList rows = sorted_folder_files(state);
  // Only keys that are rows of the shown folder count, so a selection left over from elsewhere
  // gives 0.
  if (state.selected_files.empty()) return state.focused_file && rows.position_of(*state.focused_file) ? 1 : 0;
  return static_cast<std::size_t>(
      std::ranges::count_if(state.selected_files, [&](const PathKey& key) { return rows.position_of(key).has_value(); }));
}

std::optional<std::filesystem::path> context_target_file(const FolderBrowserState& state, std::string_view key) {
  const FileRowList rows = sorted_folder_files(state);
  const auto os_path_of = [&](std::string_view k) -> std::optional<std::filesystem::path> {
    if (const auto at = rows.position_of(k)) return rows[*at]->os_path;
    return std::nullopt;
  };
  // A right-click inside a selection that also holds the focus targets the focused file. A click
  // outside it targets the clicked row, or nothing when that key is not a row.
  if (state.selected_files.contains(PathKey(key)) && state.focused_file &&
      state.selected_files.contains(*state.focused_file)) {
    // The focused file is a row whenever the selection is the shown folder's;
    // when it is not, its key is the only path there is.
    return os_path_of(*state.focused_file).value_or(std::filesystem::path(*state.focused_file));
  }
  return os_path_of(key);
}

FocusedItemLabel focused_item_label(const FolderBrowserState& state) {
  // The label falls back in order: the focused file's row, the focused collection, the selected
  // folder, then none.
  if (state.focused_file) {
    const FileRowList rows = sorted_folder_files(state);
    if (const auto at = rows.position_of(*state.focused_file)) return {rows[*at]->name, "file", false};
  }
  if (state.focused_collection) {
    auto it = std::ranges::find_if(state.collections,
                                   [&](const Collection& c) { return c.index == *state.focused_collection; });
    if (it != state.collections.end()) return {it->name, "collection", false};
  }
  if (const FolderEntry* folder = selected_folder_entry(state)) {
    return {folder->name, "folder", is_source_root(state, state.selected_folder)};
  }
  return {"", "none", false};
}

FileListWindow visible_file_window(FolderBrowserState& state, std::uint64_t capacity, std::uint64_t overscan,
                                   std::uint64_t margin) {
  const FileRowList rows = sorted_folder_files(state);
  const std::uint64_t total = rows.size();
  // An empty list or a capacity of zero resets the offset and returns an empty window.
  if (total == 0 || capacity == 0) {
    state.file_list_offset = 0;
    return {total, 0, 0, 0, 0};
  }
  const std::uint64_t shown = std::min(total, capacity);
  // keep is at most half of the shown rows less one, so both margins fit; the overscan is limited
  // to the rows outside the window.
  const std::uint64_t keep = std::min(margin, (shown - 1) / 2);
  const std::uint64_t over = std::min(overscan, total - shown);
  // The stored offset is clamped first, so the window never runs past the last row.
  std::uint64_t first = std::min(state.file_list_offset, total - shown);
  if (state.focused_file) {
    if (const auto at = rows.position_of(*state.focused_file)) {
      const std::uint64_t i = *at;
      // At least `keep` rows above the focus and `keep + 1` below it.
      if (i <= first + keep) {
        first = minus(i, keep);
      } else if (i >= minus(first + shown - 1, keep + 1)) {
        first = minus(i, minus(shown - 1, keep + 1));
      }
    }
  }
  first = std::min(first, total - shown);
  // The adjusted offset is stored, so scrolling follows the focus across calls.
  state.file_list_offset = first;
  const std::uint64_t end = first + shown;
  // Returns the total, the shown range [first, end) and that range widened by the overscan on both
  // sides and clamped to the rows; the example gives 100, 29, 39, 26, 42.
  return {total, first, end, minus(first, over), std::min(total, end + over)};
}

}  // namespace ombrel::gui_app::folder_browser
