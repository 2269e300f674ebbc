// File paths as the desktop's file URIs: the URI lists that drags and the
// clipboard carry, and the checked decoding of the lists other programs send.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::gui_runtime::native_plume::generic_runtime::file_uris {

// The `file://` URI of an absolute path, its bytes percent-encoded as GLib
// encodes them; an error text for a path GLib refuses (a relative one).
std::expected<std::string, std::string> path_to_file_uri(const std::filesystem::path& path);

// `text/uri-list`: each path's URI followed by CRLF.
std::expected<std::string, std::string> encode_uri_list(std::span<const std::filesystem::path> paths);

// `x-special/gnome-copied-files`: "copy", then a newline and each URI,
// joined by newlines.
std::expected<std::string, std::string> encode_gnome_copied_files(std::span<const std::filesystem::path> paths);

// The paths' texts joined by newlines, invalid UTF-8 replaced: what a plain
// text paste of a file list gives.
std::string plain_path_list(std::span<const std::filesystem::path> paths);

// The local path a dropped URI names: only `file:` URIs whose host is empty
// or "localhost", percent-decoded to bytes, absolute. Anything else (another
// host, another scheme, a relative or malformed URI, an escaped NUL or slash)
// is none.
std::optional<std::filesystem::path> decode_file_uri(std::string_view uri);

// The accepted paths of a `text/uri-list`, in order; comment lines, empty
// lines and refused URIs are skipped.
std::vector<std::filesystem::path> decode_uri_list(std::string_view list);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::file_uris
