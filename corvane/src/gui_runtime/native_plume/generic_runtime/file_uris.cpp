/*
 * Converts between local paths and file URIs. Encoding goes through GLib's g_filename_to_uri and
 * joins the URIs into text/uri-list, GNOME copied-files or plain-text form; the first path GLib
 * refuses fails the whole result. Decoding splits a URI list by hand and accepts only absolute
 * local file URIs, percent-decoded to raw bytes.
 */
#include "gui_runtime/native_plume/generic_runtime/file_uris.h"

#include <glib.h>

#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::file_uris {

namespace {

// Returns -1 for any character that is not a hex digit, which callers treat as a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is folded to lower case, so the prefix must already be written in lower case.
    if (g_ascii_tolower(text[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::expected<std::string, std::string> path_to_file_uri(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    // The message is copied into a string before the GError is freed.
    std::string text = error != nullptr ? error->message : "the path has no file URI";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(text));
  }
  std::string out(uri);
  g_free(uri);
  return out;
}

std::expected<std::string, std::string> encode_uri_list(std::span<const std::filesystem::path> paths) {
  std::string out;
  // The reserve is only a size estimate of 96 bytes per URI and does not change the result.
  out.reserve(paths.size() * 96);
  for (const auto& p : paths) {
    auto uri = path_to_file_uri(p);
    // One refused path fails the whole list; no partial list is returned.
    if (!uri) return std::unexpected(uri.error());
    out += *uri;
    out += "\r\n";
  }
  return out;
}

std::expected<std::string, std::string> encode_gnome_copied_files(std::span<const std::filesystem::path> paths) {
  // With no paths the result is just "copy".
  std::string out = "copy";
  for (const auto& p : paths) {
    auto uri = path_to_file_uri(p);
    if (!uri) return std::unexpected(uri.error());
    out += '\n';
    out += *uri;
  }
  return out;
}

std::string plain_path_list(std::span<const std::filesystem::path> paths) {
  std::string out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += '\n';
    out += support::utf8::lossy(paths[i].native());
  }
  return out;
}

std::optional<std::filesystem::path> decode_file_uri(std::string_view uri) {
  if (!starts_with_ci(uri, "file://")) return std::nullopt;
  std::string_view rest = uri.substr(7);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  // The size check makes the comparison an exact, case-insensitive match, so a host such as
  // "localhostx" is refused.
  if (!host.empty() && !(host.size() == 9 && starts_with_ci(host, "localhost"))) return std::nullopt;
  rest = rest.substr(slash);
  // A fragment or query is not part of a local file's name.
  if (rest.find_first_of("#?") != std::string_view::npos) return std::nullopt;
  std::string bytes;
  bytes.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c != '%') {
      bytes += c;
      continue;
    }
    // A '%' needs two characters after it. For "/a%4" (size 4) at i = 2, i + 2 is 4, so the result
    // is none.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = hex_value(rest[i + 1]);
    const int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char decoded = static_cast<char>(hi * 16 + lo);
    // An escaped NUL would cut the name; an escaped slash would add a
    // component the sender did not write.
    if (decoded == '\0' || decoded == '/') return std::nullopt;
    bytes += decoded;
    // Skips the two hex digits just consumed.
    i += 2;
  }
  if (bytes.empty() || bytes.front() != '/') return std::nullopt;
  return std::filesystem::path(std::move(bytes));
}

std::vector<std::filesystem::path> decode_uri_list(std::string_view list) {
  std::vector<std::filesystem::path> out;
  std::size_t start = 0;
  // The loop uses <= together with the break below, so a last line without a newline is still
  // read. An empty list gives a single empty line, which is skipped.
  while (start <= list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    // Lines may end in CRLF or a bare LF; the trailing CR is stripped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') {
      if (auto path = decode_file_uri(line)) out.push_back(std::move(*path));
    }
    if (end == list.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::file_uris
