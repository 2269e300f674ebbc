/*
 * Turns filesystem paths into the browser's lossy UTF-8 path keys and display texts, and compares
 * path texts component by component. `path_components` is the basis for every comparison. It
 * splits on "/", keeps a leading "/" as a component of its own, and drops empty and "." parts, so
 * `same_path`, `path_starts_with` and `rebase_path` ignore repeated separators but still tell
 * roots and letter case apart. `rebase_path` matches the old path as a leading run of the key's
 * components and joins the components left over onto the new path.
 */
#include "gui_app/folder_browser/paths.h"

#include "support/utf8_text.h"

namespace ombrel::gui_app::folder_browser {

std::string path_to_lossy_string(const std::filesystem::path& path) { return support::utf8::lossy(path.native()); }

std::string file_display_name(const std::filesystem::path& path) {
  // A path ending in a separator, such as "a/b/", has an empty filename(), so the name is taken
  // from the parent path "a/b", giving "b".
  const std::filesystem::path name = path.has_filename() ? path.filename() : path.parent_path().filename();
  // "/" has neither a filename nor a relative path, and ".." names no folder, so both fall back to
  // the whole path's text.
  if (name.empty() || name == ".." || (!path.has_filename() && !path.has_relative_path())) {
    return path_to_lossy_string(path);
  }
  std::string text = path_to_lossy_string(name);
  return text.empty() ? path_to_lossy_string(path) : text;
}

std::string file_stem_display_name(const std::filesystem::path& path) {
  std::string stem = path_to_lossy_string(path.stem());
  return stem.empty() ? file_display_name(path) : stem;
}

std::string file_extension_string(const std::filesystem::path& path) {
  const std::filesystem::path ext_path = path.extension();
  const std::string& ext = ext_path.native();
  // native() keeps the dot, as in ".wav". A size of 1 means the extension is only a trailing ".",
  // which gives ""; otherwise substr(1) drops the dot, giving "wav".
  return ext.size() <= 1 ? std::string() : support::utf8::lossy(std::string_view(ext).substr(1));
}

std::vector<std::string_view> path_components(std::string_view text) {
  std::vector<std::string_view> parts;
  // The root is kept as a component so that "/a" and "a" compare unequal.
  if (text.starts_with('/')) parts.emplace_back("/");
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('/', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(pos, end - pos);
    // "/a//./b/" gives "/", "a", "b": empty parts from doubled or trailing separators are skipped,
    // and so are "." parts.
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = end + 1;
  }
  return parts;
}

bool same_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

bool path_starts_with(std::string_view path, std::string_view prefix) {
  const auto whole = path_components(path);
  const auto lead = path_components(prefix);
  // Because components are compared whole, the prefix "/a/b" does not lead "/a/bc": "b" and "bc"
  // differ.
  if (lead.size() > whole.size()) return false;
  for (std::size_t i = 0; i < lead.size(); ++i) {
    if (whole[i] != lead[i]) return false;
  }
  return true;
}

PathKey rebase_path(std::string_view key, const std::filesystem::path& old_path,
                    const std::filesystem::path& new_path) {
  const std::string old_text = path_to_lossy_string(old_path);
  const auto whole = path_components(key);
  const auto lead = path_components(old_text);
  if (lead.size() > whole.size()) return PathKey(key);
  for (std::size_t i = 0; i < lead.size(); ++i) {
    if (whole[i] != lead[i]) return PathKey(key);
  }
  std::filesystem::path rebased = new_path;
  // With key "/s/old/x/a.wav", old "/s/old" and new "/s/new", the components "x" and "a.wav" are
  // appended, giving "/s/new/x/a.wav". When the key is the old path itself, nothing is appended
  // and the new path's key is returned.
  for (std::size_t i = lead.size(); i < whole.size(); ++i) rebased /= std::filesystem::path(std::string(whole[i]));
  return path_to_lossy_string(rebased);
}

}  // namespace ombrel::gui_app::folder_browser
