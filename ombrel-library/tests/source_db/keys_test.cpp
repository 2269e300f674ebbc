/*
 * Checks the pure helpers that turn source-relative paths into row keys, pick the stored extension
 * of a name, normalize tag labels and render `SourceDbError` values as user text. Each test runs a
 * table of inputs through one helper and compares the value or the error kind, and where a call
 * fails it also checks the text that `source_db_error_display` gives for it.
 */
#include <gtest/gtest.h>

#include "sample_sources/db/errors.h"
#include "sample_sources/db/keys.h"
#include "sample_sources/db/tags.h"

namespace {

using namespace ombrel_library::sample_sources::db;

// One input path for `wav_path_key`; an empty `key` means the call must fail with `error`, which
// defaults to InvalidRelativeComponents so that only the one case that needs PathNotRelative has
// to name it.
struct KeyCase {
  const char* path;
  std::optional<const char*> key;  // none: refused
  SourceDbErrorKind error = SourceDbErrorKind::InvalidRelativeComponents;
};

TEST(RowKeys, RelativePathsAndTheirKeys) {
  // Accepted paths lose "." components and repeated slashes but keep their letter case; refused
  // ones include parent references, drive prefixes, a leading slash, the empty path and a bare
  // ".".
  const KeyCase cases[] = {
      {"kick.wav", "kick.wav"},
      {"drums/./kick.wav", "drums/kick.wav"},
      {"./a/./b.wav", "a/b.wav"},
      {"a//b.wav", "a/b.wav"},
      {"Drums/Kick.WAV", "Drums/Kick.WAV"},
      {"..\\kick.wav", std::nullopt},
      {"\\kick.wav", std::nullopt},
      {"C:kick.wav", std::nullopt},
      {"c:/x.wav", std::nullopt},
      {"/kick.wav", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"../x.wav", std::nullopt},
      {"a/../x.wav", std::nullopt},
      {"//server/share/kick.wav", std::nullopt, SourceDbErrorKind::PathNotRelative},
      // A backslash is part of a file name here; taken as a separator it would
      // give this file the key of folder drums' kick.wav.
      {"drums\\kick.wav", std::nullopt},
      {"Drums\\Kick.WAV", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto key = wav_path_key(c.path);
    if (c.key) {
      ASSERT_TRUE(key) << source_db_error_display(key.error());
      EXPECT_EQ(*key, *c.key);
    } else {
      // The streamed message is evaluated only when the assertion fails, that is when `key` does
      // hold a value, so `*key` then shows the key that should not have been produced.
      ASSERT_FALSE(key) << *key;
      EXPECT_EQ(key.error().kind, c.error);
      // The error carries the path exactly as passed in, not a normalized form.
      EXPECT_EQ(key.error().path, std::filesystem::path(c.path));
    }
  }
  // The display text is the kind's fixed message followed by the offending path as given.
  EXPECT_EQ(source_db_error_display(wav_path_key("../x.wav").error()),
            "Path contains invalid relative components: ../x.wav");
  EXPECT_EQ(source_db_error_display(wav_path_key("//server/share/kick.wav").error()),
            "Path must be relative to the source root: //server/share/kick.wav");
  // Invalid UTF-8 in a file name becomes U+FFFD in the key.
  EXPECT_EQ(*wav_path_key("a/\xFFx.wav"), "a/\xEF\xBF\xBDx.wav");
}

TEST(RowKeys, WavKeysAndStoredExtensions) {
  // The result is an expected that holds an optional key, hence the double dereference; "Kick.WAV"
  // passing shows that the extension match ignores case while the key keeps the original spelling.
  EXPECT_EQ(**wav_key_if_wav_extension("Kick.WAV"), "Kick.WAV");
  EXPECT_EQ(**wav_key_if_wav_extension("a/./b.wav"), "a/b.wav");
  // A name without a real ".wav" extension is not an error: the call succeeds and holds an empty
  // optional, and this also holds for a bare ".wav" name and for "wav" with no dot.
  for (const char* none : {"kick.wave", "kick.mp3", "wav", ".wav", "kick"}) {
    SCOPED_TRACE(none);
    auto key = wav_key_if_wav_extension(none);
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, std::nullopt);
  }
  // Path validation runs before the extension test, so a bad path is reported as an error instead
  // of an empty optional.
  EXPECT_EQ(wav_key_if_wav_extension("../x.wav").error().kind, SourceDbErrorKind::InvalidRelativeComponents);

  // Only the part after the last dot of the file name counts, lowered; dots in folder names are
  // ignored, and a name with no dot or only a leading dot gives "".
  const std::pair<const char*, const char*> extensions[] = {
      {"kick.wav", "wav"},   {"Drums/Snare.WAV", "wav"}, {"Loops.Old/kick.wav", "wav"}, {"kick.01.wav", "wav"},
      {"README", ""},        {".hidden", ""},            {"a.tar.gz", "gz"},            {"x.\xC3\x84IFF", "\xC3\xA4iff"},
      {"x.\xFFwav", ""},
  };
  for (const auto& [path, ext] : extensions) EXPECT_EQ(stored_extension(path), ext) << path;
  EXPECT_EQ(supported_extension_filter(), "extension IN ('wav')");
}

TEST(TagLabels, DisplayLabelAndNormalizedText) {
  struct Case {
    const char* label;
    const char* display;
    const char* normalized;
  };
  // Runs of whitespace are collapsed to one space and trimmed at both ends for the display label,
  // and the normalized text is that label with ASCII letters lowered.
  const Case cases[] = {
      {"  Kick   Drum ", "Kick Drum", "kick drum"},
      {"KICK DRUM", "KICK DRUM", "kick drum"},
      {"\xC3\x84rger", "\xC3\x84rger", "\xC3\x84rger"},  // only ASCII letters are lowered
      {"\xC3\xA4rger", "\xC3\xA4rger", "\xC3\xA4rger"},
      {"Big\t\n Room", "Big Room", "big room"},
      {"\xE3\x80\x80wide\xC2\xA0space\xE2\x80\xA8", "wide space", "wide space"},  // U+3000, U+00A0, U+2028
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto label = normalize_tag_label(c.label);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->display_label, c.display);
    EXPECT_EQ(label->normalized_text, c.normalized);
  }
  // Labels that are empty once whitespace is trimmed are refused, all with the same fixed message.
  for (const char* empty : {"", "   ", "\t", "\xE2\x80\x83"}) {
    auto label = normalize_tag_label(empty);
    ASSERT_FALSE(label) << empty;
    EXPECT_EQ(source_db_error_display(label.error()), "Tag label cannot be empty");
  }
}

TEST(SourceDbErrors, MessageTexts) {
  const std::error_code io = std::make_error_code(std::errc::permission_denied);
  // The I/O variants append the error code's own message, so their expected text is built from
  // `io.message()` instead of a literal that could differ between platforms.
  const std::pair<SourceDbError, std::string> cases[] = {
      {SourceDbError::source_not_directory("/s"), "Source folder is not a directory: /s"},
      {SourceDbError::write_failed("/s", io), "Could not write to /s: " + io.message()},
      {SourceDbError::unexpected_result(), "SQLite returned an unexpected result"},
      {SourceDbError::read_only_missing_file("/s/.ombrel.db"),
       "Read-only source DB mode requires an existing database file: /s/.ombrel.db"},
      {SourceDbError::migration_failed("/a", "/b", io),
       "Could not migrate source database from /a to /b: " + io.message()},
      {SourceDbError::user_library_refused("/home/u/Music"),
       "Refusing to write `.ombrel.db` in user-library-like path: /home/u/Music; set "
       "OMBREL_ALLOW_USER_LIBRARY_DB_WRITE=1 to allow this"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(source_db_error_display(error), text);
}

}  // namespace
