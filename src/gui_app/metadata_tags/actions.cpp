/*
 * Carries out tag edits on the focused sample and on the tag library, and passes read-only tag
 * queries to lists.cpp along with the app's cache, dictionary and entry state. Each sample edit
 * changes `tag_cache` in place first. It then hands a persist request to a lazily created
 * `TagWriteQueue`, whose outcomes return as `MetadataTagsPersisted` messages that reach
 * `apply_tag_persist_result`. Dictionary edits are saved through `persist_settings` instead. The
 * tag entry holds typed text, staged tags, an optional tag that awaits a category, and a
 * completion highlight anchored to the entry's normalized text.
 */
#include "gui_app/metadata_tags/actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "gui_app/folder_browser/paths.h"
#include "gui_app/folder_browser/source_management.h"
#include "gui_app/metadata_tags/handlers.h"
#include "gui_app/metadata_tags/persist.h"
#include "gui_app/metadata_tags/tag_queue.h"
#include "gui_app/metadata_tags/text.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::metadata_tags {

namespace {

using SampleSource = folder_browser::SourceLocation;

std::optional<SampleSource> locate_sample_source(const folder_browser::FolderBrowserState& browser,
                                                 std::string_view path) {
  return folder_browser::locate_source_for_path(browser, std::filesystem::path(std::string(path)));
}

// Creates the queue on first use and reuses it afterwards. Its callback captures a copy of the
// `job_messages` sender, so outcomes reach the UI as messages rather than being applied on the
// writer's side.
TagWriteQueue& tag_writer(GuiApp& app) {
  if (!app.tag_writer) {
    app.tag_writer = std::make_shared<TagWriteQueue>([sender = app.job_messages](TagPersistOutcome outcome) {
      // The receiver is gone only at exit, when nothing reads results anyway.
      (void)sender.send(GuiMessage(messages::MetadataTagsPersisted{std::move(outcome)}));
    });
  }
  return *app.tag_writer;
}

// Builds a request that carries both the sample's full path and its split into the source root and
// the path relative to that root. `add` is true for a write and false for a removal.
TagPersistRequest request_for(std::string_view path, SampleSource source, std::vector<std::string> tags, bool add) {
  return {std::filesystem::path(std::string(path)), std::move(source.root), std::move(source.relative_path),
          std::move(tags), add};
}

// The anchor and index only have meaning together, so every change to the entry text resets both
// and the highlight falls back to the first row.
void clear_completion(GuiApp& app) {
  app.tag_completion_anchor.reset();
  app.tag_completion_index = 0;
}

// Counts characters, not bytes. Each `decode_one` call is the only thing that moves `pos` forward,
// so the loop runs once per encoded character. For example, a two-byte character counts as 1.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) support::utf8::decode_one(text, pos);
  return count;
}

// The offered category whose key or label, in category form, equals the text's.
std::optional<std::string_view> exact_category(std::string_view text) {
  const auto typed = normalize_category_text(text);
  // Text that normalizes to nothing matches no category, not even one whose normalized key is also
  // empty.
  if (!typed) return std::nullopt;
  for (const auto& category : EDITABLE_TAG_CATEGORIES) {
    if (normalize_category_text(category.key) == typed || normalize_category_text(category.label) == typed) {
      return category.key;
    }
  }
  return std::nullopt;
}

// Saves the settings; false when that failed, its text then being in the
// status line, where it stays rather than a success the disk does not hold.
bool save_settings(GuiApp& app, std::string_view action) {
  app.persist_settings(action, app.now());
  return !app.last_persist_failure.has_value();
}

// The focused sample's path and source; none, with the status saying why,
// when no sample is focused or no configured source holds it.
std::optional<std::pair<std::string, SampleSource>> focused_sample_source(GuiApp& app, std::string_view unfocused) {
  if (!app.browser.focused_file) {
    app.status = std::string(unfocused);
    return std::nullopt;
  }
  auto source = locate_sample_source(app.browser, *app.browser.focused_file);
  if (!source) {
    app.status = "Selected sample is not inside a configured source";
    return std::nullopt;
  }
  return std::pair(*app.browser.focused_file, std::move(*source));
}

}  // namespace

// The span views the vector stored in the cache. Read it before any call that changes the cache.
std::span<const std::string> selected_sample_tags(const GuiApp& app) {
  if (!app.browser.focused_file) return {};
  const auto* tags = app.tag_cache.find(*app.browser.focused_file);
  return tags ? std::span<const std::string>(*tags) : std::span<const std::string>();
}

void add_tag_to_selection(GuiApp& app, std::span<const std::string> tags, UpdateContext&) {
  // Returns early with the status already set when nothing is focused or the sample lies outside
  // every source.
  auto focused = focused_sample_source(app, "Select a sample before adding tags");
  if (!focused) return;
  auto& [path, source] = *focused;
  const auto* existing = app.tag_cache.find(path);
  // Works on a copy so that `added` can list only the tags that are new. This also drops
  // duplicates inside `tags`: for `[a, a]` on a sample that has neither, only one `a` is added.
  std::vector<std::string> working = existing ? *existing : std::vector<std::string>{};
  std::vector<std::string> added;
  for (const auto& tag : tags) {
    if (std::find(working.begin(), working.end(), tag) != working.end()) continue;
    working.push_back(tag);
    added.push_back(tag);
  }
  // The cache is written even when nothing was added, so a sample without an entry gets an empty
  // one.
  app.tag_cache.insert_or_assign(path, std::move(working));
  // Only new tags are sent to the writer. A request with nothing in it would be wasted work.
  if (added.empty()) return;
  app.status = added.size() == 1 ? fmt::format("Added tag {}", added.front()) : fmt::format("Added {} tags", added.size());
  tag_writer(app).submit_persist(request_for(path, std::move(source), std::move(added), true));
}

void remove_tag_from_selection(GuiApp& app, std::string_view tag, UpdateContext&) {
  auto focused = focused_sample_source(app, "Select a sample before removing tags");
  if (!focused) return;
  auto& [path, source] = *focused;
  // `remove_tag` returns how many copies it removed. Zero means the sample never had the tag, so
  // there is no status change and no write.
  if (app.tag_cache.remove_tag(path, tag) == 0) return;
  // Clears a focus left on a tag the sample no longer has.
  if (app.focused_tag == tag) app.focused_tag.reset();
  app.status = fmt::format("Removed tag {}", tag);
  tag_writer(app).submit_persist(request_for(path, std::move(source), {std::string(tag)}, false));
}

std::string_view category_of_tag(const GuiApp& app, std::string_view tag) {
  return category_of_tag(app.tag_dictionary, tag);
}
std::string_view category_label_of_tag(const GuiApp& app, std::string_view tag) {
  return category_label_of_tag(app.tag_dictionary, tag);
}
std::vector<std::string> known_tags(const GuiApp& app) { return known_tags(app.tag_cache, app.tag_dictionary); }
std::vector<TagCategoryGroup> tag_library_groups(const GuiApp& app) {
  return tag_library_groups(app.tag_cache, app.tag_dictionary, app.collapsed_tag_categories);
}
std::vector<std::pair<std::string, std::string_view>> collect_tags_with_categories(const GuiApp& app) {
  return collect_tags_with_categories(selected_sample_tags(app), app.tag_dictionary);
}

TagEntryInput tag_entry_input(const GuiApp& app) {
  TagEntryInput input;
  input.text = app.tag_entry;
  input.awaiting_category = app.tag_awaiting_category.has_value();
  if (app.tag_completion_anchor) input.anchor = *app.tag_completion_anchor;
  input.index = app.tag_completion_index;
  return input;
}
std::vector<std::string> tag_completions(const GuiApp& app) {
  return tag_completions(app.tag_cache, app.tag_dictionary, app.tag_entry);
}
std::optional<std::string> highlighted_tag_completion(const GuiApp& app) {
  return highlighted_tag_completion(app.tag_cache, app.tag_dictionary, tag_entry_input(app));
}
bool is_tag_completion_active(const GuiApp& app) {
  return is_tag_completion_active(app.tag_cache, app.tag_dictionary, tag_entry_input(app));
}
std::vector<TagCompletionRow> tag_completion_list(const GuiApp& app) {
  return tag_completion_list(app.tag_cache, app.tag_dictionary, tag_entry_input(app));
}
std::optional<std::string> tag_completion_ghost_suffix(const GuiApp& app) {
  return tag_completion_ghost_suffix(app.tag_cache, app.tag_dictionary, tag_entry_input(app));
}

// For example, 10 characters give 48 + 70 = 118. Four characters give 76, which is raised to 92.
// Twenty characters give 188, which is capped at 180.
float tag_drag_preview_width(std::string_view tag) {
  const auto width = 48.0 + 7.0 * static_cast<double>(character_count(tag));
  return static_cast<float>(std::clamp(width, 92.0, 180.0));
}

std::size_t rebase_tag_cache_after_move(GuiApp& app, const std::filesystem::path& old_path,
                                        const std::filesystem::path& new_path) {
  return app.tag_cache.rebase_after_move(old_path, new_path);
}

void reset_tag_entry(GuiApp& app) {
  app.tag_entry.clear();
  app.staged_tags.clear();
  app.tag_awaiting_category.reset();
  clear_completion(app);
  app.focused_tag.reset();
}

// ---- handlers ----

void toggle_sample_tag(GuiApp& app, std::string tag, UpdateContext& context) {
  // The span is only read before either branch changes the cache.
  const auto tags = selected_sample_tags(app);
  if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
    remove_tag_from_selection(app, tag, context);
  } else {
    // A one-element array converts to the `span` that `add_tag_to_selection` takes.
    const std::string one[] = {std::move(tag)};
    add_tag_to_selection(app, one, context);
  }
}

void focus_sample_tag(GuiApp& app, std::string tag) {
  const auto tags = selected_sample_tags(app);
  // Focus is set only on a tag the focused sample carries. Other names leave the focus unchanged.
  if (std::find(tags.begin(), tags.end(), tag) != tags.end()) app.focused_tag = std::move(tag);
}

void remove_focused_sample_tag(GuiApp& app, UpdateContext& context) {
  if (!app.focused_tag) return;
  // Copied first, because `remove_tag_from_selection` resets `focused_tag` when it matches. A view
  // into it would then dangle.
  const std::string tag = *app.focused_tag;
  remove_tag_from_selection(app, tag, context);
}

void apply_tag_persist_result(GuiApp& app, const TagPersistOutcome& outcome) {
  // Success leaves the status alone. It already shows the optimistic "Added" or "Removed" message
  // set when the change was made.
  if (!outcome.error) return;
  const auto& error = *outcome.error;
  if (outcome.tags.size() == 1) {
    app.status = outcome.added ? fmt::format("Tag {} not saved: {}", outcome.tags.front(), error)
                               : fmt::format("Tag {} not removed: {}", outcome.tags.front(), error);
  } else {
    app.status = outcome.added ? fmt::format("{} tags not saved: {}", outcome.tags.size(), error)
                               : fmt::format("{} tags not removed: {}", outcome.tags.size(), error);
  }
}

void drag_tag(GuiApp& app, std::string tag, std::uint32_t phase, float x, float y, UpdateContext& context) {
  using T = GuiTask;
  // Tags in the Playback Type category cannot be dragged. Any drag state is cleared and the
  // preview is removed.
  if (category_of_tag(app, tag) == kPlaybackTypeKey) {
    app.dragged_tag.reset();
    app.tag_drop_category.reset();
    context.push(T::ClearDragPreview{});
    app.status = "Playback Type tags are locked";
    return;
  }
  // Phase 0 starts a drag, phase 1 continues one without any change, and every other phase ends
  // it.
  if (phase == 0) {
    app.tag_drop_category.reset();
    context.push(T::SetDragPreview{fmt::format("Move {}", tag), tag_drag_preview_width(tag), 20.0f, x, y});
    app.status = fmt::format("Moving tag {}", tag);
    app.dragged_tag = std::move(tag);
  } else if (phase != 1) {
    app.dragged_tag.reset();
    app.tag_drop_category.reset();
    context.push(T::ClearDragPreview{});
  }
}

void hover_tag_drop_category(GuiApp& app, std::string category) {
  // Outside a drag, or over the locked category, there is no drop target to highlight.
  if (!app.dragged_tag || category == kPlaybackTypeKey) {
    app.tag_drop_category.reset();
  } else {
    app.tag_drop_category = std::move(category);
  }
}

void move_tag_to_category(GuiApp& app, std::string category, UpdateContext& context) {
  if (!app.dragged_tag) return;
  // The drag ends here whatever the outcome. The state and preview are cleared before any check
  // can return.
  const std::string tag = std::move(*app.dragged_tag);
  app.dragged_tag.reset();
  app.tag_drop_category.reset();
  context.push(GuiTask::ClearDragPreview{});
  if (category == kPlaybackTypeKey) {
    app.status = "Playback Type is locked";
    return;
  }
  const auto current = category_of_tag(app, tag);
  if (current == kPlaybackTypeKey) {
    app.status = "Playback Type tags are locked";
    return;
  }
  const auto target = canonical_tag_category(category);
  // A category name that has no canonical form is ignored without a status message.
  if (!target) return;
  const auto label = *tag_category_label(*target);
  if (current == *target) {
    app.status = fmt::format("Tag {} is already in {}", tag, label);
    return;
  }
  app.tag_dictionary.set(tag, std::string(*target));
  // When saving fails, `save_settings` leaves the failure text in the status line instead of the
  // success message.
  if (save_settings(app, kDictionaryMoveAction)) app.status = fmt::format("Moved tag {} to {}", tag, label);
}

void delete_context_tag(GuiApp& app, UpdateContext&) {
  if (!app.context_menu) return;
  // The menu is consumed on every path, including the error paths below.
  const auto target = std::move(*app.context_menu);
  app.context_menu.reset();
  if (target.kind != context_menu::ContextMenuKind::Tag) {
    app.status = "Context target is not a tag";
    return;
  }
  if (!target.tag) {
    app.status = "Tag is unavailable";
    return;
  }
  const std::string& tag = *target.tag;
  if (category_of_tag(app, tag) == kPlaybackTypeKey) {
    app.status = "Playback Type tags are locked";
    return;
  }
  // The dictionary entry goes first. From then on the tag falls back to its inferred category
  // until no sample holds it.
  app.tag_dictionary.erase(tag);
  app.dragged_tag.reset();
  app.tag_drop_category.reset();
  if (app.focused_tag == tag) app.focused_tag.reset();

  std::size_t assignments = 0;
  std::vector<TagPersistRequest> requests;
  // Removes the tag from every cached sample and counts the assignments removed. Persist requests
  // are built only for samples inside a configured source.
  for (const auto& path : collect_samples_with_tag(app.tag_cache, tag)) {
    assignments += app.tag_cache.remove_tag(path, tag);
    // A sample outside every source changes in the cache only.
    if (auto source = locate_sample_source(app.browser, path)) {
      requests.push_back(request_for(path, std::move(*source), {tag}, false));
    }
  }
  if (save_settings(app, kDictionaryDeleteAction)) {
    app.status = assignments > 0 ? fmt::format("Deleted tag {} from {} assignment(s)", tag, assignments)
                                 : fmt::format("Deleted tag {}", tag);
  }
  // All removals go in one `submit_delete` batch, after the dictionary save.
  if (!requests.empty()) tag_writer(app).submit_delete(std::move(requests));
}

void submit_tag_entry(GuiApp& app, std::uint32_t event, std::string text, UpdateContext& context) {
  // Any event other than submission is an edit. It stores the text and drops the highlight,
  // because the anchor no longer matches.
  if (event != messages::kTagEntrySubmitted) {
    app.tag_entry = std::move(text);
    clear_completion(app);
    return;
  }
  if (app.tag_awaiting_category) {
    const std::string awaited = *app.tag_awaiting_category;
    std::optional<std::string_view> chosen;
    // The candidates come from the stored entry text. The highlighted one wins, and only when
    // there are no candidates is the submitted text matched exactly against a category.
    const auto candidates = category_candidates(app.tag_entry);
    if (!candidates.empty()) {
      chosen = candidates[highlighted_position(tag_entry_input(app), candidates.size())].first;
    } else {
      chosen = exact_category(text);
    }
    if (!chosen) {
      app.status = fmt::format("Choose a category for {}", awaited);
      return;
    }
    app.tag_dictionary.set(awaited, std::string(*chosen));
    app.tag_awaiting_category.reset();
    app.tag_entry.clear();
    clear_completion(app);
    // Saves the dictionary before the tag is added, so the new tag's category is recorded first.
    // The status is then set by `add_tag_to_selection`.
    app.persist_settings(kDictionaryPersistAction, app.now());
    const std::string one[] = {awaited};
    add_tag_to_selection(app, one, context);
    return;
  }

  auto pieces = split_tag_entry(text);
  // Staged tags are taken and the staging list is left empty.
  auto list = std::exchange(app.staged_tags, {});
  // With nothing staged and at most one typed piece, a highlighted completion replaces the typed
  // text. For example, "kic" with "kick" highlighted submits "kick".
  if (list.empty() && pieces.size() <= 1) {
    if (auto highlighted = highlighted_tag_completion(app)) {
      list.push_back(std::move(*highlighted));
      pieces.clear();
    }
  }
  for (auto& piece : pieces) list.push_back(std::move(piece));
  // Only a single tag that is not yet known asks for a category. It parks the tag in
  // `tag_awaiting_category` until the next submission. Several tags are added without asking.
  if (list.size() == 1) {
    const auto known = known_tags(app);
    // `known_tags` is sorted, which `binary_search` needs.
    if (!std::binary_search(known.begin(), known.end(), list.front())) {
      app.status = fmt::format("Choose a category for {}", list.front());
      app.tag_awaiting_category = std::move(list.front());
      app.tag_entry.clear();
      clear_completion(app);
      return;
    }
  }
  app.tag_entry.clear();
  clear_completion(app);
  add_tag_to_selection(app, list, context);
}

void move_tag_completion(GuiApp& app, std::int32_t step) {
  const auto normalized = normalize_tag_text(app.tag_entry);
  if (!normalized) {
    clear_completion(app);
    return;
  }
  // While a category is awaited, the highlight moves over the category candidates instead of the
  // tag completions.
  const std::size_t count =
      app.tag_awaiting_category ? category_candidates(app.tag_entry).size() : tag_completions(app).size();
  if (count == 0) {
    clear_completion(app);
    return;
  }
  const auto current = static_cast<std::int64_t>(highlighted_position(tag_entry_input(app), count));
  const auto n = static_cast<std::int64_t>(count);
  app.tag_completion_anchor = *normalized;
  // Wraps in both directions. With 3 rows, current 0 and step -1: -1 % 3 is -1, then (-1 + 3) % 3
  // = 2. The anchor ties this index to the current text.
  app.tag_completion_index = static_cast<std::uint64_t>(((current + step) % n + n) % n);
}

}  // namespace ombrel::gui_app::metadata_tags
