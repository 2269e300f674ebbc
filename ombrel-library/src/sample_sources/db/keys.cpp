#include "sample_sources/db/keys.h"

#include <vector>

#include "sample_sources/db/text.h"
#include "support/utf8_text.h"

namespace ombrel_library::sample_sources::db {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The components of a "/"-separated text, empty pieces (from repeated or
// trailing separators) dropped, as the path library does.
std::vector<std::string_view> slash_components(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The extension of a file name as the path library gives it: none for "..",
// for a name without a dot, or for a name whose only dot is its first
// character.
std::optional<std::string_view> name_extension(std::string_view name) {
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view file_name_of(std::string_view text) {
  const auto parts = slash_components(text);
  if (parts.empty()) return {};
  const std::string_view last = parts.back();
  if (last == "." || last == "..") return {};
  return last;
}

// The checks of check_relative_path; true when `path` is already in its
// rebuilt form (no "." component, no empty piece).
std::expected<bool, SourceDbError> check_relative_components(const std::filesystem::path& path) {
  const std::string& raw = path.native();
  // The first two checks look at ASCII characters only, so the raw bytes give
  // the same answer as their lossy UTF-8 text.
  if (!raw.empty() && raw[0] == '\\') return std::unexpected(SourceDbError::invalid_relative_components(path));
  if (raw.size() >= 2 && raw[1] == ':' && is_ascii_letter(raw[0])) {
    return std::unexpected(SourceDbError::invalid_relative_components(path));
  }
  // "//server/share/..." is a share path, absolute where keys may have been
  // written; a single leading "/" is a root without a drive there.
  if (raw.size() > 2 && raw[0] == '/' && raw[1] == '/' && raw[2] != '/') {
    return std::unexpected(SourceDbError::path_not_relative(path));
  }
  if (!raw.empty() && raw[0] == '/') return std::unexpected(SourceDbError::invalid_relative_components(path));

  bool any = false;
  bool normal = true;  // already in rebuilt form: no ".", no empty piece
  std::size_t start = 0;
  while (start <= raw.size()) {
    std::size_t end = raw.find('/', start);
    if (end == std::string::npos) end = raw.size();
    const std::string_view part(raw.data() + start, end - start);
    if (part.empty()) {
      if (end < raw.size() || start > 0) normal = false;
    } else if (part == ".") {
      normal = false;
    } else if (part == ".." || part.find('\\') != std::string_view::npos) {
      return std::unexpected(SourceDbError::invalid_relative_components(path));
    } else {
      any = true;
    }
    start = end + 1;
  }
  if (!any) return std::unexpected(SourceDbError::invalid_relative_components(path));
  return normal;
}

std::filesystem::path rebuilt_relative(const std::string& raw) {
  std::filesystem::path rebuilt;
  for (std::string_view part : slash_components(raw)) {
    if (part != ".") rebuilt /= std::filesystem::path(std::string(part));
  }
  return rebuilt;
}

}  // namespace

std::expected<std::filesystem::path, SourceDbError> check_relative_path(const std::filesystem::path& path) {
  auto normal = check_relative_components(path);
  if (!normal) return std::unexpected(normal.error());
  if (*normal) return path;
  return rebuilt_relative(path.native());
}

std::expected<std::filesystem::path, SourceDbError> check_relative_path(std::filesystem::path&& path) {
  auto normal = check_relative_components(path);
  if (!normal) return std::unexpected(normal.error());
  if (*normal) return std::move(path);
  return rebuilt_relative(path.native());
}

std::expected<std::string, SourceDbError> wav_path_key(const std::filesystem::path& path) {
  auto checked = check_relative_path(path);
  if (!checked) return std::unexpected(checked.error());
  // The rebuilt path holds "/" separators only and no backslash.
  return support::utf8::lossy(checked->native());
}

std::expected<std::optional<std::string>, SourceDbError> wav_key_if_wav_extension(const std::filesystem::path& path) {
  const auto ext = name_extension(file_name_of(path.native()));
  if (!ext || !support::utf8::is_valid(*ext) || ext->size() != 3) return std::optional<std::string>();
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = (*ext)[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "wav"[i]) return std::optional<std::string>();
  }
  auto key = wav_path_key(path);
  if (!key) return std::unexpected(key.error());
  return std::optional<std::string>(std::move(*key));
}

std::string stored_extension(const std::filesystem::path& path) {
  const auto ext = name_extension(file_name_of(path.native()));
  if (!ext || !support::utf8::is_valid(*ext)) return {};
  return unicode_lowercase(*ext);
}

std::string supported_extension_filter() {
  static constexpr std::string_view kSupported[] = {"wav"};
  std::string list;
  for (std::string_view ext : kSupported) {
    if (!list.empty()) list += ", ";
    list += "'";
    list += ext;
    list += "'";
  }
  return "extension IN (" + list + ")";
}

}  // namespace ombrel_library::sample_sources::db
