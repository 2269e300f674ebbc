// The fixed orders of the interface's lists, with their tie-breaks. All are
// strict weak orders meant for stable sorts; all are pure.
//
// Case-insensitive means: ASCII letters A to Z lowered, every other byte kept,
// then byte by byte as unsigned bytes, a text that starts the other first.
#pragma once

#include <compare>
#include <filesystem>
#include <span>
#include <string_view>

namespace ombrel::gui_app::folder_browser {
struct FileEntry;
struct FolderBrowserState;
}  // namespace ombrel::gui_app::folder_browser

namespace ombrel::gui_app::sort_orders {

std::strong_ordering compare_case_insensitive(std::string_view a, std::string_view b);
bool name_less_case_insensitive(std::string_view a, std::string_view b);
// By the paths' display names (`file_display_name`).
bool display_name_less_case_insensitive(const std::filesystem::path& a, const std::filesystem::path& b);
// Byte order, ascending.
bool byte_less(std::string_view a, std::string_view b);

// The one total order of folder tree lists and folder listings: display names
// case-insensitively, then the display names' bytes, then the OS names' bytes.
// Two entries compare equal only when their OS names are the same.
std::strong_ordering compare_entry_names(std::string_view display_a, std::string_view os_name_a,
                                         std::string_view display_b, std::string_view os_name_b);

// The sample list's order for a sort column key and direction; an unknown
// key (matched exactly: "Size" is unknown) sorts by name. The direction
// reverses the whole comparison, tie-breaks included.
std::weak_ordering compare_file_rows(std::string_view sort_key, const folder_browser::FileEntry& a,
                                     const folder_browser::FileEntry& b);
// The same with the browser's key and direction: less, equivalent or greater.
std::weak_ordering compare_sample_rows(const folder_browser::FolderBrowserState& state,
                                       const folder_browser::FileEntry& a, const folder_browser::FileEntry& b);
bool file_row_less(std::string_view sort_key, bool descending, const folder_browser::FileEntry& a,
                   const folder_browser::FileEntry& b);
bool file_row_less(const folder_browser::FolderBrowserState& state, const folder_browser::FileEntry& a,
                   const folder_browser::FileEntry& b);
// Sorts rows stably in that order. The key is looked at once, not per
// comparison.
void sort_file_rows_by(std::span<const folder_browser::FileEntry*> rows, std::string_view sort_key, bool descending);

// Extracted ranges by their start under the IEEE total order.
bool range_start_less(double a, double b);

}  // namespace ombrel::gui_app::sort_orders
