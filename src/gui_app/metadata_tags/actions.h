// The tag actions on the application state: adding and removing tags of the
// focused sample, the tag library's drag, drop and delete, and the tag entry
// with its completions and category choice. The handlers `update` calls are
// declared in handlers.h; here are the operations they share and the
// queries the views and the shortcut resolver ask.
//
// Every change shows in the cache at once; its write goes to the serial tag
// writer (`GuiApp::tag_writer`), whose results come back as
// `MetadataTagsPersisted` in the order the changes were made.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/metadata_tags/lists.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::metadata_tags {

inline constexpr std::string_view kDictionaryPersistAction = "metadata.tags.dictionary.persist";
inline constexpr std::string_view kDictionaryMoveAction = "metadata.tags.dictionary.move";
inline constexpr std::string_view kDictionaryDeleteAction = "metadata.tags.dictionary.delete";

// Adds the tags (each once, skipping those the sample has) to the focused sample.
void add_tag_to_selection(GuiApp& app, std::span<const std::string> tags, UpdateContext& context);
// Removes every occurrence of the tag from the focused sample.
void remove_tag_from_selection(GuiApp& app, std::string_view tag, UpdateContext& context);

// The focused sample's tags in stored order; empty when none.
std::span<const std::string> selected_sample_tags(const GuiApp& app);

std::string_view category_of_tag(const GuiApp& app, std::string_view tag);
std::string_view category_label_of_tag(const GuiApp& app, std::string_view tag);
std::vector<std::string> known_tags(const GuiApp& app);
std::vector<TagCategoryGroup> tag_library_groups(const GuiApp& app);
// The focused sample's tags paired with their categories.
std::vector<std::pair<std::string, std::string_view>> collect_tags_with_categories(const GuiApp& app);

TagEntryInput tag_entry_input(const GuiApp& app);
std::vector<std::string> tag_completions(const GuiApp& app);
std::optional<std::string> highlighted_tag_completion(const GuiApp& app);
bool is_tag_completion_active(const GuiApp& app);
std::vector<TagCompletionRow> tag_completion_list(const GuiApp& app);
std::optional<std::string> tag_completion_ghost_suffix(const GuiApp& app);

// The drag preview's width for a tag: 48 + 7 per character, 92 to 180.
float tag_drag_preview_width(std::string_view tag);

// Moves the tags of a moved or renamed file or folder (every key equal to
// `old_path` or below it) to the new place; the number of samples moved.
std::size_t rebase_tag_cache_after_move(GuiApp& app, const std::filesystem::path& old_path,
                                        const std::filesystem::path& new_path);

// Empties the entry, its staged tags, the category choice and the
// completion highlight, and clears the focused tag: the focused sample changed.
void reset_tag_entry(GuiApp& app);

}  // namespace ombrel::gui_app::metadata_tags
