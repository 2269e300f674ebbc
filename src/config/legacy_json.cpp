/*
 * Reads the legacy config.json into an AppConfig. parse_legacy_config walks the top-level object
 * with a json::Reader and hands the `sources` member to read_source_entries. It keeps every other
 * member as a parsed JSON value in file order. Only after the closing brace and the rest of the
 * text have been checked are those members converted by to_document and passed to
 * read_settings_entries, the reader that config.toml also uses. Settings errors come back as plain
 * text and are given the position of the end of the object.
 */
#include "config/legacy_json.h"

#include <array>

#include "config/document.h"
#include "config/settings_read.h"

namespace ombrel::config {

namespace json = support::json;
using ombrel_library::sample_sources::SampleSource;

namespace {

// Converts recursively and keeps object members in file order, with a repeated key kept as a
// separate entry. Unsigned and signed JSON integers both become DocInteger, so 2^64 - 1 and -2^63
// each fit.
DocValue to_document(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null: return DocNull{};
    case json::Value::Kind::Bool: return *value.as_bool();
    case json::Value::Kind::Unsigned: return DocInteger::of_unsigned(*value.as_u64());
    case json::Value::Kind::Signed: return DocInteger::of(*value.as_i64());
    case json::Value::Kind::Float: return *value.as_f64();
    case json::Value::Kind::String: return *value.as_string();
    case json::Value::Kind::Array: {
      DocArray out;
      out.reserve(value.as_array()->size());
      for (const json::Value& element : *value.as_array()) out.push_back(to_document(element));
      return out;
    }
    case json::Value::Kind::Object: {
      DocTable out;
      out.reserve(value.as_object()->size());
      for (const json::Member& m : *value.as_object()) {
        out.push_back(DocEntry{m.key, to_document(m.value)});
      }
      return out;
    }
  }
  // Reached only if kind() returns a value outside the enumeration; it then gives null.
  return DocNull{};
}

// The field order fixes the layout of each record that is read: fields[0] is `id` and fields[1] is
// `root`, as the loop in read_source_entries uses them. The descriptions appear in error messages.
constexpr std::array<json::TextField, 2> kSourceFields{{{"id", "a string"}, {"root", "path string"}}};
constexpr json::TextRecord kSourceRecord{"SampleSource", kSourceFields};

}  // namespace

std::expected<AppSettings, std::string> read_legacy_settings(const json::Object& members) {
  DocTable entries;
  entries.reserve(members.size());
  for (const json::Member& m : members) entries.push_back(DocEntry{m.key, to_document(m.value)});
  return read_settings_entries(entries);
}

std::expected<std::vector<SampleSource>, json::Error> read_source_entries(json::Reader& reader) {
  auto records = json::read_text_record_list(reader, kSourceRecord);
  if (!records) return std::unexpected(std::move(records.error()));
  std::vector<SampleSource> sources;
  sources.reserve(records->size());
  for (auto& fields : *records) {
    sources.push_back(SampleSource{std::move(fields[0]), std::filesystem::path(std::move(fields[1]))});
  }
  return sources;
}

std::expected<AppConfig, json::Error> parse_legacy_config(std::string_view text) {
  json::Reader reader(text);
  // "struct AppConfig" is the expected-type text that goes into the error when the document is not
  // an object.
  if (auto r = reader.begin_object("struct AppConfig"); !r) return std::unexpected(r.error());
  std::optional<std::vector<SampleSource>> sources;
  json::Object members;
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    // An empty optional means the object has ended.
    if (!*key) break;
    if (**key == "sources") {
      // A second `sources` fails at once, at its own place in the file, before its value is read.
      if (sources) {
        return std::unexpected(reader.abandon(json::Error::custom(json::duplicate_field("sources"))));
      }
      auto list = read_source_entries(reader);
      if (!list) return std::unexpected(std::move(list.error()));
      sources = std::move(*list);
      continue;
    }
    // Every other member must be valid JSON; the settings reader skips the
    // ones that name no setting.
    auto value = reader.read_value();
    if (!value) return std::unexpected(std::move(value.error()));
    members.push_back(json::Member{std::move(**key), std::move(*value)});
  }
  // The position is taken after the closing brace but before finish() checks the trailing text. A
  // missing `sources` or a bad setting therefore points at the end of the object, and only after
  // the whole text is known to be valid.
  if (auto r = reader.end(); !r) return std::unexpected(r.error());
  const json::Position end_of_object = reader.position();
  if (auto r = reader.finish(); !r) return std::unexpected(r.error());
  if (!sources) return std::unexpected(json::Error{json::missing_field("sources"), end_of_object});
  auto settings = read_legacy_settings(members);
  if (!settings) return std::unexpected(json::Error{std::move(settings.error()), end_of_object});
  return AppConfig{std::move(*sources), std::move(*settings)};
}

}  // namespace ombrel::config
