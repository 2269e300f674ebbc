// Row keys: a path inside a source folder as stored in the `path` columns.
//
// Keys are relative paths made of plain components joined by "/". Only "/"
// separates components: on this platform a backslash is an ordinary file-name
// character, so a component holding one is refused rather than split (taken
// as a separator, "a\b.wav" would share the key of folder a's "b.wav").
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sample_sources/db/errors.h"

namespace ombrel_library::sample_sources::db {

// The path rebuilt from its plain components ("." dropped), or
// PathNotRelative / InvalidRelativeComponents.
std::expected<std::filesystem::path, SourceDbError> check_relative_path(const std::filesystem::path& path);
// The same, reusing `path` when it is already in rebuilt form.
std::expected<std::filesystem::path, SourceDbError> check_relative_path(std::filesystem::path&& path);

// The row key of a relative path.
std::expected<std::string, SourceDbError> wav_path_key(const std::filesystem::path& path);

// The row key when the path's extension is "wav" in any ASCII case, else none.
std::expected<std::optional<std::string>, SourceDbError> wav_key_if_wav_extension(const std::filesystem::path& path);

// The extension of the path's file name as stored in `wav_files.extension`:
// the text after the last dot, lowered by the Unicode rules; "" when the name
// has no dot, only a leading one, or an extension that is not valid UTF-8.
std::string stored_extension(const std::filesystem::path& path);

// The SQL condition over `extension` for the supported audio extensions:
// "extension IN ('wav')".
std::string supported_extension_filter();

}  // namespace ombrel_library::sample_sources::db
