// Path keys and the path texts of the folder browser.
//
// Every path the browser state holds is a path key: the path as UTF-8 text,
// each ill-formed sequence replaced by U+FFFD, compared byte for byte. Where
// paths are compared as paths (equal to, or lying below, another) they are
// compared component by component: repeated separators and "." components do
// not count, letter case does. Only "/" separates components here; a
// backslash is an ordinary file-name character on this platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::gui_app::folder_browser {

using PathKey = std::string;

// The path key of a path.
std::string path_to_lossy_string(const std::filesystem::path& path);

// The last component as lossy text; the whole path in display form when the
// path has no last component ("/", "..") or that text is empty.
std::string file_display_name(const std::filesystem::path& path);

// The stem as lossy text when it is not empty, else the display name.
std::string file_stem_display_name(const std::filesystem::path& path);

// The text after the last "." of the file name, "" when there is none (a
// name whose only dot leads it, "..", and a name ending in "." give "").
std::string file_extension_string(const std::filesystem::path& path);

// The components of a path text that count when paths are compared.
std::vector<std::string_view> path_components(std::string_view text);

// Component-wise comparisons of path texts (keys or lossy paths).
bool same_path(std::string_view a, std::string_view b);
// True when `prefix` is `path` itself or a leading run of its whole components.
bool path_starts_with(std::string_view path, std::string_view prefix);

// `key` rebased from `old_path` to `new_path`: the new path's key when the key
// is the old path, the new path joined with the rest when the old path is a
// leading part of it, otherwise the key unchanged.
PathKey rebase_path(std::string_view key, const std::filesystem::path& old_path,
                    const std::filesystem::path& new_path);

}  // namespace ombrel::gui_app::folder_browser
