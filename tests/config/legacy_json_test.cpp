// The legacy config.json: its settings through the shared settings reader
// (file order, null, repeated keys, JSON numbers) and its source entries.
#include <gtest/gtest.h>

#include <string>

#include "config/legacy_json.h"
#include "config/settings.h"

namespace ombrel::config {
namespace {

using ombrel_library::sample_sources::SampleSource;

// Parses text that is expected to be valid. On failure it adds a nonfatal failure showing the
// input and the error's display text, then returns a default AppConfig so the caller's comparisons
// still run. The streamed message is built only when the check fails, so error() is never reached
// on success.
AppConfig parse_ok(std::string_view text) {
  auto config = parse_legacy_config(text);
  EXPECT_TRUE(config.has_value()) << text << "\n-> " << config.error().display();
  return config.value_or(AppConfig{});
}

// Sources and settings come out of one object independently: the entries fill sources, and every
// other key goes through the shared settings reader.
TEST(LegacyJson, SourcesAndSettingsAreReadBesideEachOther) {
  // Keys are case-sensitive, so "Volume" is skipped and volume stays 1, the default, which leaves
  // the expected record below untouched. The unknown key is skipped whatever it nests. The source
  // list may mix the object shape, whose extra label is ignored, with a two-element array in id,
  // root order.
  const AppConfig config = parse_ok(R"({
    "volume": 1, "Volume": 0.25,
    "sources": [{"id": "a", "root": "/samples/a", "label": "x"}, ["b", "C:\\Samples\\B"]],
    "unknown": {"deep": [1, {"x": null}]},
    "job_message_queue_capacity": 512,
    "tag_dictionary": {"kick": "sound", "snare": "sound", "kick": "prefix"}
  })");
  // Both entry shapes give the same kind of SampleSource, kept in file order, and the escaped
  // backslashes of the JSON text arrive as single backslashes.
  EXPECT_EQ(config.sources, (std::vector<SampleSource>{{"a", "/samples/a"},
                                                       {"b", "C:\\Samples\\B"}}));
  AppSettings expected;
  expected.job_message_queue_capacity = 512;
  // Inside the tag map the second "kick" replaces the first, so kick ends as "prefix". A repeated
  // field of a record fails instead, as the failure cases below show.
  expected.tag_dictionary = {{"kick", "prefix"}, {"snare", "sound"}};
  EXPECT_EQ(config.settings, expected);

  // An object with only an empty source list reads as exactly the default AppConfig.
  EXPECT_EQ(parse_ok(R"({"sources": []})"), AppConfig{});
}

// Each optional setting given as null reads as absent. Null as the value of a single-key map such
// as {"source": null} stands for a variant that carries no data, so the whole document equals the
// defaults.
TEST(LegacyJson, NullMeansAbsentWhereAValueIsOptional) {
  const AppConfig config = parse_ok(R"({"sources": [],
    "app_data_dir": null, "trash_folder": null, "last_selected_source": null,
    "upper_folder_pane_source": null, "lower_folder_pane_source": null,
    "active_folder_pane": null,
    "updates": {"last_seen_nightly_published_at": null},
    "audio_output": {"host": null, "device": null, "sample_rate": null, "buffer_size": null},
    "audio_input": {"host": null, "device": null, "sample_rate": null, "buffer_size": null},
    "audio_write_format": {"sample_rate": {"source": null}, "dither": {"none": null}},
    "controls": {"tooltip_mode": {"Regular": null}},
    "drop_targets": null})");
  EXPECT_EQ(config.settings, default_app_settings());

  // A colour may be null in both drop-target shapes, and the map form {"clay": null} selects that
  // colour.
  const AppConfig colours = parse_ok(R"({"sources": [], "drop_targets": [
    {"path": "/a", "color": null}, ["/b", null], {"path": "/c", "color": {"clay": null}}]})");
  EXPECT_EQ(colours.settings.drop_targets,
            (std::vector<DropTargetConfig>{{"/a", std::nullopt}, {"/b", std::nullopt},
                                           {"/c", DropTargetColor::clay}}));
}

// Each member is added to an otherwise valid document, so both the message and its position come
// from the settings reader.
TEST(LegacyJson, FailuresGiveTheirExactMessages) {
  struct Case {
    const char* members;  // placed after "sources": [] in one object
    const char* message;
  };
  // Null is reported as a unit value. A fraction or exponent makes a float even when it is whole,
  // so 5e2 fails as 500.0. The largest 64-bit unsigned integer still reads as an integer and fails
  // the u32 range, while one more no longer fits and becomes a float.
  const Case cases[] = {
      // null where the value is not optional
      {R"("volume": null)", "invalid type: unit value, expected f32"},
      {R"("job_message_queue_capacity": null)", "invalid type: unit value, expected u32"},
      {R"("feature_flags": {"autoplay_selection": null})",
       "invalid type: unit value, expected a boolean"},
      {R"("controls": null)", "invalid type: unit value, expected struct InteractionOptions"},
      {R"("analysis": {"max_analysis_duration_seconds": null})",
       "invalid type: unit value, expected f32"},
      {R"("updates": {"channel": null})", "invalid type: unit value, expected string or map"},
      {R"("audio_input": {"channels": null})",
       "data did not match any variant of untagged enum InputChannels"},
      {R"("default_identifier": null)", "invalid type: unit value, expected a string"},
      {R"("tag_dictionary": null)", "invalid type: unit value, expected a map"},
      {R"("tag_dictionary": {"kick": null})", "invalid type: unit value, expected a string"},
      {R"("audio_write_format": {"sample_rate": {"hz": null}})",
       "invalid type: unit value, expected u32"},
      {R"("controls": {"tooltip_mode": {"Off": 0}})", "invalid type: integer `0`, expected unit"},
      // JSON numbers: a fraction or exponent makes a float, whatever its value
      {R"("job_message_queue_capacity": 512.0)",
       "invalid type: floating point `512.0`, expected u32"},
      {R"("job_message_queue_capacity": 5e2)",
       "invalid type: floating point `500.0`, expected u32"},
      {R"("job_message_queue_capacity": 18446744073709551615)",
       "invalid value: integer `18446744073709551615`, expected u32"},
      {R"("job_message_queue_capacity": -9223372036854775808)",
       "invalid value: integer `-9223372036854775808`, expected u32"},
      {R"("job_message_queue_capacity": 18446744073709551616)",
       "invalid type: floating point `18446744073709552000.0`, expected u32"},
      // keys given twice, at the top and inside nested records
      {R"("volume": 1, "volume": 1)", "duplicate field `volume`"},
      {R"("updates": {"channel": "stable", "channel": "stable"})", "duplicate field `channel`"},
      {R"("controls": {"bpm_value": 120, "bpm_value": 121})", "duplicate field `bpm_value`"},
      {R"("analysis": {"analysis_worker_count": 1, "analysis_worker_count": 2})",
       "duplicate field `analysis_worker_count`"},
      {R"("drop_targets": [{"path": "/a", "path": "/b"}])",
       "data did not match any variant of untagged enum DropTargetEntry"},
      // the first failure in file order wins (in config.toml `analysis` sorts first)
      {R"("volume": "loud", "analysis": 5)", "invalid type: string \"loud\", expected f32"},
      {R"("volume": 1, "analysis": 5, "volume": 2)",
       "invalid type: integer `5`, expected struct AnalysisSettings"},
      {R"("updates": {"channel": "Nightly"})",
       "unknown variant `Nightly`, expected `stable` or `nightly`"},
      {R"("audio_input": {"channels": [1, "2"]})",
       "data did not match any variant of untagged enum InputChannels"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"sources": [], )") + c.members + "}";
    const auto config = parse_legacy_config(text);
    // ASSERT stops at the first case that parses, because the lines after it read error().
    ASSERT_FALSE(config.has_value()) << text;
    EXPECT_EQ(config.error().message, c.message) << text;
    // Settings are read once the object is taken in: the failure stands at
    // its closing brace.
    EXPECT_EQ(config.error().position, (support::json::Position{1, text.size()})) << text;
  }
}

// Failures of the file's own shape and of its source entries, reported before or instead of any
// settings failure.
TEST(LegacyJson, DocumentAndSourceEntryFailures) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A source entry must be an object or a two-element array. A bare string, a one-element array or
  // a non-string id fails, and a document that is not an object fails as a whole.
  const Case cases[] = {
      {R"({"volume": 0.5})", "missing field `sources`"},
      // a whole-file failure comes before any settings failure
      {R"({"volume": null})", "missing field `sources`"},
      {R"({"volume": null, "sources": [], "sources": []})", "duplicate field `sources`"},
      {R"({"sources": {}})", "invalid type: map, expected a sequence"},
      {R"({"sources": [{"id": "a"}]})", "missing field `root`"},
      {R"({"sources": [{"root": "/a"}]})", "missing field `id`"},
      {R"({"sources": [{"id": "a", "root": "/a", "id": "b"}]})", "duplicate field `id`"},
      {R"({"sources": [{"id": 5, "root": "/a"}]})", "invalid type: integer `5`, expected a string"},
      {R"({"sources": [{"id": "a", "root": null}]})",
       "invalid type: unit value, expected path string"},
      {R"({"sources": [["a"]]})", "invalid length 1, expected struct SampleSource with 2 elements"},
      {R"({"sources": ["a"]})", "invalid type: string \"a\", expected struct SampleSource"},
      {R"([])", "invalid type: sequence, expected struct AppConfig"},
  };
  for (const Case& c : cases) {
    const auto config = parse_legacy_config(c.text);
    ASSERT_FALSE(config.has_value()) << c.text;
    EXPECT_EQ(config.error().message, c.message) << c.text;
    // Only that a position exists is checked here, since these failures arise at different points
    // of the text.
    EXPECT_TRUE(config.error().position.has_value()) << c.text;
  }

  // Text after the object and broken syntax fail in the reader itself.
  for (const char* text : {R"({"sources": []} {})", R"({"sources": [], "volume": })",
                           R"({"sources": [], "x": [1,]})"}) {
    // These fail in the syntax reader before any field is read, so the display text carries the
    // line and column found there.
    const auto config = parse_legacy_config(text);
    ASSERT_FALSE(config.has_value()) << text;
    EXPECT_NE(config.error().display().find(" at line 1 column "), std::string::npos)
        << config.error().display();
  }
}

}  // namespace
}  // namespace ombrel::config
