// config.toml: the record's defaults as written text, the reader's messages,
// the two-shaped values and the writer's value forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "config/settings.h"
#include "config/settings_read.h"
#include "config/toml_read.h"
#include "config/toml_write.h"

namespace ombrel::config {
namespace {

constexpr std::string_view kDefaultDocument = R"(job_message_queue_capacity = 256
drop_targets = []
volume = 1.0
default_identifier = "tessil"

[feature_flags]
autoplay_selection = true

[analysis]
max_analysis_duration_seconds = 300.0
limit_similarity_prep_duration = true
long_sample_threshold_seconds = 30.0
analysis_worker_count = 0
fast_similarity_prep = false
fast_similarity_prep_sample_rate = 8000

[updates]
channel = "stable"
check_on_startup = true

[audio_output]

[audio_input]
channels = []

[audio_write_format]
sample_rate = "source"
sample_format = "float32"
channel_behavior = "preserve-mono-stereo"
dither = "none"

[controls]
invert_waveform_scroll = true
waveform_scroll_speed = 1.2000000476837158
wheel_zoom_factor = 0.9599999785423279
keyboard_zoom_factor = 0.8999999761581421
anti_clip_fade_enabled = true
anti_clip_fade_ms = 2.0
auto_edge_fades_on_selection_exports = true
destructive_yolo_mode = true
waveform_channel_view = "Mono"
bpm_snap_enabled = false
relative_bpm_grid_enabled = false
bpm_lock_enabled = false
bpm_stretch_enabled = false
bpm_value = 142.0
transient_snap_enabled = false
transient_markers_enabled = true
input_monitoring_enabled = true
normalized_audition_enabled = false
advance_after_rating = true
tooltip_mode = "Regular"
loop_lock_enabled = false

[tag_dictionary]
)";

// Runs the two stages in order, TOML syntax and then the settings mapping. Either stage's error
// comes back as a plain string, so tests compare whole messages.
std::expected<AppSettings, std::string> read_toml(std::string_view text) {
  auto document = parse_toml_document(text);
  if (!document) return std::unexpected(document.error());
  return parse_settings_toml(*document);
}

// A failed read adds a nonfatal failure showing the document and its error, then returns default
// settings so later checks still run.
AppSettings read_ok(std::string_view text) {
  auto settings = read_toml(text);
  EXPECT_TRUE(settings.has_value()) << text << "\n-> " << settings.error();
  return settings.value_or(AppSettings{});
}

// Returns an empty string when writing fails, after recording the failure with its error.
std::string write_ok(const AppSettings& settings) {
  auto text = serialize_settings_toml(settings);
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("");
}

// A full round trip: defaults write as the golden text, that text reads back as the defaults, and
// writing them again gives the same text.
TEST(SettingsToml, DefaultDocumentIsTheGoldenTextAndReadsBackToTheDefaults) {
  const AppSettings defaults = default_app_settings();
  EXPECT_EQ(defaults.default_identifier, "tessil");
  EXPECT_TRUE(defaults.audio_input.channels.empty());
  EXPECT_TRUE(defaults.drop_targets.empty());

  const std::string text = write_ok(defaults);
  // Compared as whole text, so any change in key order, blank lines or float form shows up here.
  EXPECT_EQ(text, kDefaultDocument);
  const AppSettings back = read_ok(text);
  EXPECT_EQ(back, defaults);
  EXPECT_EQ(write_ok(back), kDefaultDocument);
}

// Unrecognised keys are skipped rather than failing, so each of these documents reads as the
// defaults and writes as the golden text.
TEST(SettingsToml, DocumentsWithoutKnownKeysGiveTheDefaults) {
  const char* documents[] = {
      "",
      "# nothing but a comment\n",
      // `sources` belongs to the library database; keys differing in case or
      // unknown inside a record are skipped as well.
      "Volume = 0.5\nloop_lock = true\n"
      "[[sources]]\nid = \"a\"\nroot = \"/samples\"\n"
      "[controls]\nloop_lock = true\n[analysis]\nmax_analysis_duration = 1.0\n"
      "[unknown.nested]\nx = [1, \"two\", {three = 3}]\n",
  };
  for (const char* document : documents) {
    const AppSettings settings = read_ok(document);
    EXPECT_EQ(settings, default_app_settings()) << document;
    EXPECT_EQ(write_ok(settings), kDefaultDocument) << document;
  }
}

// Each document passes TOML syntax and fails in the settings mapping with the exact message given.
TEST(SettingsToml, ReaderFailuresGiveTheirExactMessages) {
  struct Case {
    const char* document;
    const char* message;
  };
  // Integers outside u32 fail by value, and floats fail by type even when whole, as 2.0 does.
  // Quoted text in a message is re-escaped, so the literal string say "hi"\now shows with its
  // quotes and backslash escaped. A record given as an array fails when longer than its field
  // count, which the messages give as 1, 6 and 21. Enumeration names match only in exact case and
  // spelling, and a leading blank counts.
  const Case cases[] = {
      // integers
      {"job_message_queue_capacity = -1", "invalid value: integer `-1`, expected u32"},
      {"job_message_queue_capacity = 4294967296",
       "invalid value: integer `4294967296`, expected u32"},
      {"job_message_queue_capacity = 1.5", "invalid type: floating point `1.5`, expected u32"},
      {"[analysis]\nanalysis_worker_count = 2.0",
       "invalid type: floating point `2.0`, expected u32"},
      {"[analysis]\nanalysis_worker_count = -1", "invalid value: integer `-1`, expected u32"},
      // values of the wrong kind
      {"[feature_flags]\nautoplay_selection = 1", "invalid type: integer `1`, expected a boolean"},
      {"[analysis]\nfast_similarity_prep = \"true\"",
       "invalid type: string \"true\", expected a boolean"},
      {"[controls]\nbpm_value = 'say \"hi\"\\now'",
       "invalid type: string \"say \\\"hi\\\"\\\\now\", expected f32"},
      {"volume = true", "invalid type: boolean `true`, expected f32"},
      {"default_identifier = 5", "invalid type: integer `5`, expected a string"},
      {"trash_folder = [\"/t\"]", "invalid type: sequence, expected path string"},
      {"feature_flags = \"on\"", "invalid type: string \"on\", expected struct FeatureFlags"},
      {"analysis = 5", "invalid type: integer `5`, expected struct AnalysisSettings"},
      {"controls = 1.5", "invalid type: floating point `1.5`, expected struct InteractionOptions"},
      {"audio_output = false", "invalid type: boolean `false`, expected struct AudioOutputConfig"},
      {"tag_dictionary = []", "invalid type: sequence, expected a map"},
      {"[tag_dictionary]\nkick = 1", "invalid type: integer `1`, expected a string"},
      {"drop_targets = \"/x\"", "invalid type: string \"/x\", expected a sequence"},
      // records given as arrays of the wrong length
      {"feature_flags = [false, true]", "invalid length 2, expected 1 element in sequence"},
      {"analysis = [1, true, 2, 3, false, 4, 5]",
       "invalid length 7, expected 6 elements in sequence"},
      {"controls = [true, 1, 1, 1, true, 1, true, true, 'Mono', false, false, false, false, 1,"
       " false, true, true, false, true, 'Regular', false, true]",
       "invalid length 22, expected 21 elements in sequence"},
      // enumerations: exact, case-sensitive forms
      {"[updates]\nchannel = \"Stable\"", "unknown variant `Stable`, expected `stable` or `nightly`"},
      {"[audio_write_format]\nsample_format = \"PCM16\"",
       "unknown variant `PCM16`, expected one of `pcm16`, `pcm24`, `float32`"},
      {"[audio_write_format]\nsample_format = \" pcm16\"",
       "unknown variant ` pcm16`, expected one of `pcm16`, `pcm24`, `float32`"},
      {"[audio_write_format]\ndither = \"dither\"", "unknown variant `dither`, expected `none`"},
      {"[audio_write_format]\nchannel_behavior = \"mono\"",
       "unknown variant `mono`, expected `preserve-mono-stereo`"},
      {"[controls]\nwaveform_channel_view = \"mono\"",
       "unknown variant `mono`, expected `Mono` or `SplitStereo`"},
      {"[controls]\ntooltip_mode = \"regular\"",
       "unknown variant `regular`, expected one of `Off`, `Regular`, `Extended`"},
      {"[audio_write_format]\nsample_format = 16",
       "invalid type: integer `16`, expected string or map"},
      {"[audio_write_format]\nsample_format = {pcm16 = {}, pcm24 = {}}",
       "invalid value: map, expected map with a single key"},
      {"[audio_write_format]\nsample_format = {}",
       "invalid value: map, expected map with a single key"},
      {"[audio_write_format]\nsample_format = {pcm16 = 1}",
       "invalid type: integer `1`, expected unit"},
      {"[controls]\ntooltip_mode = {Extended = 1}", "invalid type: integer `1`, expected unit"},
      {"[controls]\ntooltip_mode = 2", "invalid type: integer `2`, expected string or map"},
      // the write sample rate
      {"[audio_write_format]\nsample_rate = \"hz\"",
       "invalid type: unit variant, expected newtype variant"},
      {"[audio_write_format]\nsample_rate = 44100",
       "invalid type: integer `44100`, expected string or map"},
      {"[audio_write_format]\nsample_rate = {hz = -1}", "invalid value: integer `-1`, expected u32"},
      {"[audio_write_format]\nsample_rate = {hz = 44100.5}",
       "invalid type: floating point `44100.5`, expected u32"},
      {"[audio_write_format]\nsample_rate = {khz = 44}",
       "unknown variant `khz`, expected `source` or `hz`"},
      // input channels
      {"[audio_input]\nchannels = 70000",
       "data did not match any variant of untagged enum InputChannels"},
      {"[audio_input]\nchannels = [1, 70000]",
       "data did not match any variant of untagged enum InputChannels"},
      {"[audio_input]\nchannels = \"1\"",
       "data did not match any variant of untagged enum InputChannels"},
      {"[audio_input]\nchannels = -1",
       "data did not match any variant of untagged enum InputChannels"},
      // drop targets: the inner reason is not reported
      {"[[drop_targets]]\ncolor = \"rose\"",
       "data did not match any variant of untagged enum DropTargetEntry"},
      {"[[drop_targets]]\npath = \"/a\"\ncolor = \"teal\"",
       "data did not match any variant of untagged enum DropTargetEntry"},
      {"drop_targets = [{path = \"/a\", color = {mint = {}}}]",
       "data did not match any variant of untagged enum DropTargetEntry"},
      {"drop_targets = [[\"/a\", \"mint\", \"x\"]]",
       "data did not match any variant of untagged enum DropTargetEntry"},
      {"drop_targets = [[\"/a\"]]",
       "data did not match any variant of untagged enum DropTargetEntry"},
      {"drop_targets = [5]", "data did not match any variant of untagged enum DropTargetEntry"},
      // of several bad values, the key that sorts first is reported
      {"volume = \"loud\"\n[analysis]\nfast_similarity_prep = 1",
       "invalid type: integer `1`, expected a boolean"},
      {"volume = \"loud\"\njob_message_queue_capacity = -5",
       "invalid value: integer `-5`, expected u32"},
  };
  // A variant's map form needs exactly one key whose value is an empty table, so {}, two keys or
  // {pcm16 = 1} fail. Channels hold 16-bit values, so 70000 fails, as do a negative number and a
  // string. When several values are bad, the key that sorts first wins: analysis before volume,
  // job_message_queue_capacity before volume.
  for (const Case& c : cases) {
    const auto settings = read_toml(c.document);
    ASSERT_FALSE(settings.has_value()) << c.document;
    EXPECT_EQ(settings.error(), c.message) << c.document;
  }
}

// Forms the reader accepts beyond the canonical ones, and what each reads as.
TEST(SettingsToml, AcceptedFormsReadAsTheRecordSays) {
  // An integer where a float is expected converts, and 100000 is kept as given.
  AppSettings s = read_ok("volume = 1\njob_message_queue_capacity = 100000");
  EXPECT_EQ(s.volume, 1.0f);
  EXPECT_EQ(s.job_message_queue_capacity, 100000u);  // the loader clamps, not the reader

  // A whole bpm_value reads as a float and is written back as 120.0. {Extended = {}} is the map
  // form of a variant with no data.
  s = read_ok("[controls]\nbpm_value = 120\ntooltip_mode = {Extended = {}}");
  InteractionOptions controls;
  controls.bpm_value = 120.0f;
  controls.tooltip_mode = TooltipMode::Extended;
  EXPECT_EQ(s.controls, controls);
  EXPECT_NE(write_ok(s).find("\nbpm_value = 120.0\n"), std::string::npos);

  // A short array fills the record's leading fields in order and leaves the rest at their
  // defaults. [false, 1.5] sets only invert_waveform_scroll and waveform_scroll_speed, and [10.0,
  // false] only the first two analysis fields.
  s = read_ok("controls = [false, 1.5]\nanalysis = [10.0, false]\nfeature_flags = [false]");
  controls = InteractionOptions{};
  controls.invert_waveform_scroll = false;
  controls.waveform_scroll_speed = 1.5f;
  EXPECT_EQ(s.controls, controls);
  AnalysisSettings analysis;
  analysis.max_analysis_duration_seconds = 10.0f;
  analysis.limit_similarity_prep_duration = false;
  EXPECT_EQ(s.analysis, analysis);
  EXPECT_FALSE(s.feature_flags.autoplay_selection);

  // Setting one field of a record keeps its other fields at their defaults, and the misspelled
  // hots is skipped.
  s = read_ok("[updates]\nchannel = \"nightly\"\n[audio_output]\nhost = \"alsa\"\nhots = 1\n");
  EXPECT_EQ(s.updates.channel, UpdateChannel::nightly);
  EXPECT_TRUE(s.updates.check_on_startup);
  EXPECT_FALSE(s.updates.last_seen_nightly_published_at.has_value());
  EXPECT_EQ(s.audio_output, (AudioOutputConfig{"alsa", std::nullopt, std::nullopt, std::nullopt}));

  // Floats are narrowed without a range check; integers become floats.
  s = read_ok("volume = -1\n[analysis]\nlong_sample_threshold_seconds = -5.0\n"
              "max_analysis_duration_seconds = 1e300\nanalysis_worker_count = 200");
  // 1e300 is past the float range, so it narrows to infinity, while -1, -5.0 and 200 pass
  // unchanged.
  EXPECT_EQ(s.volume, -1.0f);
  EXPECT_EQ(s.analysis.long_sample_threshold_seconds, -5.0f);
  EXPECT_EQ(s.analysis.max_analysis_duration_seconds, std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.analysis.analysis_worker_count, 200u);
  // Just above the largest float rounds down to it; from halfway to 2^128 on,
  // to the infinity.
  EXPECT_EQ(read_ok("volume = 3.4028235e38").volume, std::numeric_limits<float>::max());
  // Negative values round the same way, towards negative infinity.
  EXPECT_EQ(read_ok("volume = -3.4028236e38").volume, -std::numeric_limits<float>::infinity());

  // The bare string and the single-key map with an empty table both give the source rate.
  for (const char* rate : {"\"source\"", "{source = {}}"}) {
    s = read_ok(std::string("[audio_write_format]\nsample_rate = ") + rate);
    EXPECT_EQ(s.audio_write_format.sample_rate, AudioWriteSampleRate::source()) << rate;
  }
}

// Each pair gives the same values in the other accepted shape; both read to
// one record, which is written in the one canonical shape.
TEST(SettingsToml, TwoShapedValuesReadToTheSameRecordAndWriteCanonically) {
  // Accepted shapes that are not canonical: a bare path, a [path, colour] array, an object with an
  // extra note key, a single channel number and an inline hz map.
  constexpr std::string_view kLoose = R"(drop_targets = ["/samples/kicks", ["/samples/snares", "mint"], {path = "/samples/fx", color = "rose", note = "x"}]
[audio_input]
channels = 2
[audio_write_format]
sample_rate = {hz = 48000}
)";
  // What the writer makes of the same values, found as one block of the output. Each drop target
  // is its own [[drop_targets]] table, with color only when set. Channels are always an array, and
  // the hz rate is a subtable after the record's plain keys.
  constexpr std::string_view kCanonical = R"(
[[drop_targets]]
path = "/samples/kicks"

[[drop_targets]]
path = "/samples/snares"
color = "mint"

[[drop_targets]]
path = "/samples/fx"
color = "rose"

[audio_output]

[audio_input]
channels = [2]

[audio_write_format]
sample_format = "float32"
channel_behavior = "preserve-mono-stereo"
dither = "none"

[audio_write_format.sample_rate]
hz = 48000

[controls]
)";
  const AppSettings loose = read_ok(kLoose);
  // The loose shapes give the same records the canonical shapes would.
  ASSERT_EQ(loose.drop_targets.size(), 3u);
  EXPECT_EQ(loose.drop_targets[0], (DropTargetConfig{"/samples/kicks", std::nullopt}));
  EXPECT_EQ(loose.drop_targets[1], (DropTargetConfig{"/samples/snares", DropTargetColor::mint}));
  EXPECT_EQ(loose.drop_targets[2], (DropTargetConfig{"/samples/fx", DropTargetColor::rose}));
  // A single channel number reads as a one-element list.
  EXPECT_EQ(loose.audio_input.channels, std::vector<std::uint16_t>{2});
  EXPECT_EQ(loose.audio_write_format.sample_rate, AudioWriteSampleRate::rate(48000));

  const std::string written = write_ok(loose);
  EXPECT_NE(written.find(kCanonical), std::string::npos) << written;
  // Non-empty drop targets are never written as an inline array.
  EXPECT_EQ(written.find("drop_targets = "), std::string::npos);
  // The canonical text reads back to the very record the loose text gave.
  EXPECT_EQ(read_ok(written), loose);

  // Two channels switch the writer to a multi-line array, one value per line indented four spaces
  // with a trailing comma, while the single channel above stays [2].
  AppSettings two_channels = loose;
  two_channels.audio_input.channels = {1, 2};
  const std::string multi = write_ok(two_channels);
  EXPECT_NE(multi.find("\n[audio_input]\nchannels = [\n    1,\n    2,\n]\n"), std::string::npos)
      << multi;
  EXPECT_EQ(read_ok(multi), two_channels);
}

// Each kind of TOML date-time is kept as its exact text, fraction and offset included: with
// offset, local date-time, local date and local time.
TEST(SettingsToml, DateTimesReadAsTheirTextAndAreWrittenQuoted) {
  const struct {
    const char* literal;
    const char* text;
  } cases[] = {
      {"1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z"},
      {"1979-05-27T00:32:00.999999-07:00", "1979-05-27T00:32:00.999999-07:00"},
      {"1979-05-27T07:32:00", "1979-05-27T07:32:00"},
      {"1979-05-27", "1979-05-27"},
      {"07:32:00", "07:32:00"},
  };
  for (const auto& c : cases) {
    const AppSettings bare =
        read_ok(std::string("[updates]\nlast_seen_nightly_published_at = ") + c.literal);
    ASSERT_EQ(bare.updates.last_seen_nightly_published_at, std::optional<std::string>(c.text));
    // A quoted string with the same text gives the same record, so the two forms cannot be told
    // apart after reading.
    const AppSettings quoted = read_ok(std::string("[updates]\nlast_seen_nightly_published_at = \"") +
                                       c.text + "\"");
    EXPECT_EQ(quoted, bare);
    // The writer always quotes the text, and reading it back gives the same record.
    const std::string written = write_ok(bare);
    EXPECT_NE(written.find(std::string("last_seen_nightly_published_at = \"") + c.text + "\"\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(read_ok(written), bare);
  }
}

// Keys and texts holding blanks, quotes, backslashes, newlines, tabs, non-ASCII letters or nothing
// at all survive writing and reading.
TEST(SettingsToml, TextsAndKeysSurviveWhateverCharactersTheyHold) {
  AppSettings s;
  s.tag_dictionary = {{"with blank", "character"},      {"a \"quote\"", "prefix"},
                      {"back\\slash", "tuning"},        {"new\nline", "sound"},
                      {"it's", "it's \"both\" \\ here"}, {"", "empty"},
                      {"tab\there", "ünïcode"}};
  s.trash_folder = std::filesystem::path("C:\\Samples\\Kicks");
  s.last_selected_source = "quote's";
  const std::string text = write_ok(s);
  // A key with a blank must be quoted.
  EXPECT_NE(text.find("\n\"with blank\" = \"character\"\n"), std::string::npos) << text;
  // A path with backslashes and no single quote is written as a literal string, so its backslashes
  // stay as they are.
  EXPECT_NE(text.find("\ntrash_folder = 'C:\\Samples\\Kicks'\n"), std::string::npos) << text;
  // A text holding a single quote cannot be a literal string, so it is written as a basic string.
  EXPECT_NE(text.find("\nlast_selected_source = \"quote's\"\n"), std::string::npos) << text;
  EXPECT_EQ(read_ok(text), s);
}

// Each float is widened to double and printed in plain decimal without an exponent, always with a
// fraction part. So 1e20f becomes 100000002004087734272.0 and 1e-7f a long decimal. Infinities
// print as inf and -inf, and NaN prints as nan whatever its sign.
TEST(SettingsToml, FloatsAreWrittenWidenedInPlainDecimalForm) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.2f, "1.2000000476837158"},
      {0.96f, "0.9599999785423279"},
      {142.0f, "142.0"},
      {0.1f, "0.10000000149011612"},
      {-5.0f, "-5.0"},
      {-0.0f, "-0.0"},
      {1e20f, "100000002004087734272.0"},
      {1e-7f, "0.00000010000000116860974"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) {
    AppSettings s;
    s.volume = c.value;
    const std::string text = write_ok(s);
    EXPECT_NE(text.find(std::string("\nvolume = ") + c.text + "\n"), std::string::npos)
        << c.text << "\n" << text;
    // Reading back must give the very same float.
    const float back = read_ok(text).volume;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      // Bits are compared so -0.0 must come back negative, which == alone would not catch. NaN is
      // only checked as NaN, since its sign is not written.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value))
          << c.text;
    }
  }
}

// A path with no UTF-8 form makes the whole writing fail with one message wherever it sits:
// app_data_dir, trash_folder or the second of two drop targets.
TEST(SettingsToml, APathWithoutUtf8FormFailsTheWriting) {
  const std::filesystem::path bad("/samples/\xff\xfe-kicks");
  AppSettings app_data;
  app_data.app_data_dir = bad;
  AppSettings trash;
  trash.trash_folder = bad;
  AppSettings drop;
  drop.drop_targets = {{"/fine", std::nullopt}, {bad, DropTargetColor::ice}};
  for (const AppSettings& s : {app_data, trash, drop}) {
    const auto text = serialize_settings_toml(s);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
  }
  AppSettings fine;
  // Non-ASCII bytes that do form UTF-8 write without error.
  fine.trash_folder = std::filesystem::path("/samples/\xc3\xa9t\xc3\xa9");
  EXPECT_TRUE(serialize_settings_toml(fine).has_value());
}

// A syntax error carries a header with line and column, the offending line with its number, and a
// caret under the column.
TEST(SettingsToml, SyntaxErrorsNameLineColumnAndTheOffendingLine) {
  const auto result = read_toml("volume = 1.0\ndefault_identifier = \n");
  ASSERT_FALSE(result.has_value());
  const std::string& message = result.error();
  // The second line, default_identifier = , is 21 characters long, so column 22 is just past its
  // end, where a value was expected.
  EXPECT_EQ(message.rfind("TOML parse error at line 2, column 22\n", 0), 0u) << message;
  EXPECT_NE(message.find("\n2 | default_identifier = \n"), std::string::npos) << message;
  EXPECT_NE(message.find("\n  |                      ^\n"), std::string::npos) << message;

  // A key given twice is refused by the parser itself.
  const auto twice = read_toml("volume = 1.0\nvolume = 0.5\n");
  ASSERT_FALSE(twice.has_value());
  // Only the start of the message is compared, and the column is left open.
  EXPECT_EQ(twice.error().rfind("TOML parse error at line 2, column", 0), 0u) << twice.error();
}

}  // namespace
}  // namespace ombrel::config
