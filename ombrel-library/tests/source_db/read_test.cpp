/*
 * Checks how the UI-read listing turns stored wav_files rows into WavRow values: which keys it
 * skips with a warning, which rows it leaves out silently, how it clamps ratings and parses sound
 * types and tag labels, and when one bad column fails the whole listing. The fixture creates the
 * database once through a write-role open. Each write() and reader() call then opens its own
 * connection, so SQL run by write() is visible to any reader opened after it. The file also pins
 * the collection-slot lookup and the pure value parsers. It compares list_wav_rows against a
 * single-statement reference listing over many tag layouts.
 */
#include <gtest/gtest.h>

#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"
#include "source_db/test_support.h"
#include "support/slog.h"

namespace {

using namespace ombrel_library;
using namespace ombrel_library::sample_sources::db;
using test_support::exec;
using test_support::TempDir;

struct ReadFixture : ::testing::Test {
  TempDir root;

  // Opening with the write role is what creates the schema, so later reader() calls find the
  // tables; on failure the error's display text goes into the assertion message.
  void SetUp() override {
    auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db) << source_db_error_display(db.error());
  }
  // Each call opens and drops its own write connection, so its statements have run before any
  // reader() opened afterwards queries the file.
  void write(const std::string& sql) {
    auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db);
    exec(db->connection, sql);
  }
  // Opens a separate connection with the UiRead role and moves the SourceDb out, so each test
  // reads through the role the UI uses.
  SourceDb reader() {
    auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UiRead);
    EXPECT_TRUE(db);
    return std::move(*db);
  }
};

TEST_F(ReadFixture, ListsWavRowsInKeyOrderWithTheirFields) {
  auto empty = reader();
  // An empty table lists as an empty vector, not as an error.
  EXPECT_TRUE(list_wav_rows(empty)->empty());

  // Ten rows: five valid wav keys, two rows whose extension column is not 'wav', and three keys
  // that are not valid relative paths. 'x.WAV' is listed because its extension column holds 'wav',
  // while 'loop.flac' and 'noext' are left out without any warning.
  write(R"sql(
    INSERT INTO wav_files (path, file_size, modified_ns, tag, looped, locked, missing, sound_type, user_tag,
                           tag_named, extension, last_played_at, content_hash) VALUES
      ('b.wav', 1, 2, 7, 1, 0, 0, ' kick ', NULL, 0, 'wav', NULL, NULL),
      ('a/c.wav', 3, 4, -10, 0, 1, 1, 'Kick', 'mine', 1, 'wav', 99, 'h1'),
      ('A.wav', 5, 6, 2, 0, 0, 0, 'SEQ', NULL, 0, 'wav', NULL, NULL),
      ('x.WAV', 7, 8, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('loop.flac', 9, 9, 0, 0, 0, 0, NULL, NULL, 0, 'flac', NULL, NULL),
      ('noext', 9, 9, 0, 0, 0, 0, NULL, NULL, 0, '', NULL, NULL),
      ('../x.wav', 9, 9, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('C:/x.wav', 9, 9, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('\x.wav', 9, 9, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('./d/./e.wav', 10, 11, 0, 0, 0, 0, 'snare', NULL, 0, 'wav', NULL, NULL);
    INSERT INTO source_tags (normalized_text, display_label) VALUES ('beta', 'beta'), ('alpha', 'Alpha'),
                                                                    ('alpha2', 'alpha2');
    INSERT INTO wav_file_tags VALUES ('b.wav', 1), ('b.wav', 2), ('b.wav', 3), ('A.wav', 1);
  )sql");

  auto db = reader();
  // Collects the log events emitted by the listing below, so the skip warnings can be checked.
  slog::CaptureGuard capture;
  auto rows = list_wav_rows(db);
  ASSERT_TRUE(rows) << source_db_error_display(rows.error());

  std::vector<std::string> paths;
  for (const auto& r : *rows) paths.push_back(r.path.string());
  // Byte-wise order of the stored keys: "./d/./e.wav" comes first.
  EXPECT_EQ(paths, (std::vector<std::string>{"d/e.wav", "A.wav", "a/c.wav", "b.wav", "x.WAV"}));

  // Index 3 is 'b.wav': tag 7 clamps to rating 3, looped 1 becomes true, ' kick ' trims to Kick,
  // and its three links come back as display labels sorted, not in link order.
  const WavRow& b = (*rows)[3];
  EXPECT_EQ(b.rating, 3);
  EXPECT_TRUE(b.looped);
  EXPECT_EQ(b.sound_type, SoundType::Kick);  // trimmed
  EXPECT_EQ(b.normal_tags, (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
  // For 'a/c.wav' each column maps through. Tag -10 clamps to -3, 'Kick' matches no sound type
  // (see the parser cases below), locked and missing 1 become true, 99 and 'mine' carry over, and
  // having no links gives empty tags.
  const WavRow& c = (*rows)[2];
  const WavRow expected_c{"a/c.wav", 3, 4, "h1", -3, false, SoundType::None, true, true, 99, "mine", true, {}};
  EXPECT_EQ(c, expected_c);
  // 'A.wav': 'SEQ' maps to Seq, and its single link to id 1 gives the label 'beta'.
  EXPECT_EQ((*rows)[1].sound_type, SoundType::Seq);
  EXPECT_EQ((*rows)[1].normal_tags, std::vector<std::string>{"beta"});
  // The stored key './d/./e.wav' comes back normalized as 'd/e.wav', which has two path
  // components.
  EXPECT_EQ(std::distance((*rows)[0].path.begin(), (*rows)[0].path.end()), 2);

  // There are three warnings, one each for '../x.wav', 'C:/x.wav' and '\x.wav'. Only the first
  // message is pinned, and it embeds the path error text after the key.
  const auto warnings = capture.events(kDecodeTarget);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].level, slog::Level::Warn);
  EXPECT_EQ(warnings[0].message,
            "Skipping wav row with invalid relative path: ../x.wav (Path contains invalid relative components: "
            "../x.wav)");
}

// Unlike an invalid key, which is skipped with a warning, a value with the wrong storage class or
// with text that is not valid UTF-8 aborts the listing with QueryFailed, even though the valid
// '0.wav' row is present too.
TEST_F(ReadFixture, AWronglyTypedColumnFailsTheWholeListing) {
  // The bad rows are, in order: a text value in the integer tag column, a blob key, a blob sound
  // type, and a key whose text bytes are not valid UTF-8.
  const char* cases[] = {
      "INSERT INTO wav_files (path, file_size, modified_ns, tag, extension) VALUES ('a.wav', 1, 1, 'x', 'wav')",
      "INSERT INTO wav_files (path, file_size, modified_ns, extension) VALUES (X'612E776176', 1, 1, 'wav')",
      "INSERT INTO wav_files (path, file_size, modified_ns, sound_type, extension) VALUES ('a.wav', 1, 1, X'6B69636B', 'wav')",
      "INSERT INTO wav_files (path, file_size, modified_ns, extension) VALUES (CAST(X'FF' AS TEXT), 1, 1, 'wav')",
  };
  for (const char* insert : cases) {
    SCOPED_TRACE(insert);
    // Each case first empties the table and adds the valid '0.wav' row, so the bad row is never
    // the only one.
    write(std::string("DELETE FROM wav_files; INSERT INTO wav_files (path, file_size, modified_ns, extension) "
                      "VALUES ('0.wav', 1, 1, 'wav');") + insert);
    auto db = reader();
    auto rows = list_wav_rows(db);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind, SourceDbErrorKind::QueryFailed);
  }
}

// Slots stored as 0 and 5 come back. Stored 6, -1 and NULL read as no slot rather than an error,
// and so does a key with no row.
TEST_F(ReadFixture, CollectionSlots) {
  write("INSERT INTO wav_files (path, file_size, modified_ns, extension, collection) VALUES "
        "('zero.wav', 1, 1, 'wav', 0), ('five.wav', 1, 1, 'wav', 5), ('six.wav', 1, 1, 'wav', 6), "
        "('neg.wav', 1, 1, 'wav', -1), ('none.wav', 1, 1, 'wav', NULL), ('d/Up.WAV', 1, 1, 'wav', 3)");
  auto db = reader();
  // 'd/./Up.WAV' is normalized before the lookup and finds the stored 'd/Up.WAV', with its case
  // kept; 'five.wave' is a different key and matches nothing.
  const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
      {"zero.wav", 0}, {"five.wav", 5}, {"six.wav", std::nullopt}, {"neg.wav", std::nullopt},
      {"none.wav", std::nullopt}, {"absent.wav", std::nullopt}, {"d/./Up.WAV", 3}, {"five.wave", std::nullopt},
  };
  for (const auto& [path, slot] : cases) {
    auto got = read_wav_collection(db, path);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(*got, slot) << path;
  }
  // Keys that fail path validation return an error instead of an empty slot: a parent component
  // gives InvalidRelativeComponents, and a leading double slash gives PathNotRelative.
  EXPECT_EQ(read_wav_collection(db, "../x.wav").error().kind, SourceDbErrorKind::InvalidRelativeComponents);
  EXPECT_EQ(read_wav_collection(db, "//s/h/x.wav").error().kind, SourceDbErrorKind::PathNotRelative);
}

TEST(SampleRowValues, NormalTagsSoundTypesAndRatings) {
  // parse_normal_tags accepts only a JSON array whose elements are all strings, and trailing
  // whitespace is allowed. Any other element type, truncated input, trailing text, an object, or
  // nesting 129 levels deep yields an empty list, never an error.
  const std::pair<std::string, std::vector<std::string>> tags[] = {
      {"[]", {}},
      {"[\"a\",\"B c\"]", {"a", "B c"}},
      {"[\"a\"] \t\r\n", {"a"}},
      {"[1,2]", {}},
      {"[\"a\",1]", {}},
      {"[", {}},
      {"[\"a\"] x", {}},
      {"{\"a\":1}", {}},
      {std::string(129, '[') + std::string(129, ']'), {}},
  };
  for (const auto& [text, labels] : tags) EXPECT_EQ(parse_normal_tags(text), labels) << text;

  // Surrounding whitespace is trimmed before matching. 'Kick' and 'kicks' match nothing, both
  // 'SEQ' and 'seq' give Seq, and an empty string gives None.
  const std::pair<const char*, SoundType> sounds[] = {
      {"kick", SoundType::Kick}, {" kick\t", SoundType::Kick}, {"\xE3\x80\x80pad", SoundType::Pad},
      {"Kick", SoundType::None}, {"SEQ", SoundType::Seq},      {"seq", SoundType::Seq},
      {"texture", SoundType::Texture}, {"", SoundType::None},  {"kicks", SoundType::None},
  };
  for (const auto& [text, type] : sounds) EXPECT_EQ(parse_sound_type(text), type) << text;

  // Ratings are kept inside -3 to 3: -128 becomes -3, 127 and 4 become 3, and values already in
  // range pass through.
  const std::pair<int, int> ratings[] = {{-128, -3}, {127, 3}, {2, 2}, {-3, -3}, {4, 3}, {0, 0}};
  for (const auto& [in, out] : ratings) EXPECT_EQ(clamp_rating(static_cast<std::int8_t>(in)), out) << in;
}

}  // namespace

namespace {

// The listing as the single statement with its per-row tag subquery gives it,
// the reference the merged tag pass must reproduce exactly.
std::expected<std::vector<WavRow>, SourceDbError> one_statement_listing(SourceDb& db) {
  return query_wav_rows(db, wav_rows_statement(), kSkipInvalidRowMessage);
}

// Keeps only the message texts, so two event lists compare by what was logged and in what order.
std::vector<std::string> messages(const std::vector<slog::Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.message);
  return out;
}

}  // namespace

// For each case, list_wav_rows must give the same rows or the same error text as the reference
// listing, and the same decode warnings in the same order. The cases cover absent tags, links to
// absent keys or tags, odd label bytes, and type errors falling on listed, skipped or unlisted
// rows.
TEST_F(ReadFixture, TheListingGivesWhatTheOneStatementListingGives) {
  // Tag links are written with foreign keys off so that links to keys
  // without a row, and labels of any storage class, can be stored.
  constexpr std::string_view kRows = R"sql(
    INSERT INTO wav_files (path, file_size, modified_ns, tag, looped, locked, missing, sound_type, user_tag,
                           tag_named, extension, last_played_at, content_hash) VALUES
      ('a.wav', 1, 2, 1, 1, 0, 0, 'kick', 'u1', 1, 'wav', 5, 'h'),
      ('a.wav/b.wav', 3, 4, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('A.wav', 5, 6, -2, 0, 1, 0, 'hat', NULL, 0, 'wav', NULL, NULL),
      ('Z.wav', 7, 8, 0, 0, 0, 1, NULL, NULL, 0, 'wav', NULL, NULL),
      ('é/x y.wav', 9, 10, 3, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('./d/./e.wav', 11, 12, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('../x.wav', 13, 14, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('loop.flac', 15, 16, 0, 0, 0, 0, NULL, NULL, 0, 'flac', NULL, NULL),
      ('untagged.wav', 17, 18, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL),
      ('zz.wav', 19, 20, 0, 0, 0, 0, NULL, NULL, 0, 'wav', NULL, NULL);
  )sql";
  // The labels include case and accent variants, quotes with a backslash, an empty string,
  // padding, an emoji, tab, newline, NUL and the integer 5. This lets the two listings be compared
  // on sort order and byte-exact label text.
  constexpr std::string_view kLabels = R"sql(
    INSERT INTO source_tags (id, normalized_text, display_label) VALUES
      (1, 'b', 'b'), (2, 'b2', 'B'), (3, 'a', 'A'), (4, 'echo', 'Écho'), (5, 'echo2', 'écho'),
      (6, 'quote', 'say "hi" \ back'), (7, 'empty', ''), (8, 'space', ' lead '), (9, 'emoji', '🥁 drums'),
      (10, 'tab', 'tab' || char(9) || 'bed'), (11, 'nl', 'two' || char(10) || 'lines'),
      (12, 'nul', 'a' || char(0) || 'b'), (13, 'n5', 5), (14, 'c', 'C');
  )sql";
  struct Case {
    const char* what;
    std::string links;  // more SQL: tag links and odd rows or labels
  };
  const Case cases[] = {
      {"no tags at all", ""},
      {"one tag, many tags, odd labels and odd keys",
       "INSERT INTO wav_file_tags VALUES ('a.wav', 1), ('a.wav', 2), ('a.wav', 3), ('a.wav', 4), ('a.wav', 5), "
       "('a.wav', 6), ('a.wav', 7), ('a.wav', 8), ('a.wav', 9), ('a.wav', 13), ('a.wav', 14), ('A.wav', 2), "
       "('a.wav/b.wav', 1), ('é/x y.wav', 9), ('é/x y.wav', 4), ('./d/./e.wav', 3), ('../x.wav', 1), "
       "('loop.flac', 1), ('gone.wav', 2), ('zz.wav', 1), ('zz.wav', 3), ('zzz.wav', 1);"},
      {"labels with control characters",
       "INSERT INTO wav_file_tags VALUES ('a.wav', 10), ('a.wav', 1), ('Z.wav', 11), ('zz.wav', 12), "
       "('zz.wav', 3);"},
      {"a link to a tag that does not exist",
       "INSERT INTO wav_file_tags VALUES ('a.wav', 99), ('a.wav', 1), ('zz.wav', 99);"},
      {"a label that is not text fails the listing at its row",
       "INSERT INTO source_tags (id, normalized_text, display_label) VALUES (20, 'blob', X'6869');"
       "INSERT INTO wav_file_tags VALUES ('a.wav', 1), ('Z.wav', 20), ('zz.wav', 1);"},
      {"a label that is not text on a row whose key is skipped",
       "INSERT INTO source_tags (id, normalized_text, display_label) VALUES (20, 'blob', X'6869');"
       "INSERT INTO wav_file_tags VALUES ('../x.wav', 20), ('zz.wav', 1);"},
      {"a label that is not text on a row that is not listed",
       "INSERT INTO source_tags (id, normalized_text, display_label) VALUES (20, 'blob', X'6869');"
       "INSERT INTO wav_file_tags VALUES ('loop.flac', 20), ('gone.wav', 20), ('zz.wav', 1);"},
      {"a label that is not valid UTF-8",
       "INSERT INTO source_tags (id, normalized_text, display_label) VALUES (20, 'bad', CAST(X'FF' AS TEXT));"
       "INSERT INTO wav_file_tags VALUES ('Z.wav', 1), ('Z.wav', 20);"},
      {"a wrongly typed column before a label that is not text",
       "UPDATE wav_files SET file_size = 'x' WHERE path = 'A.wav';"
       "INSERT INTO source_tags (id, normalized_text, display_label) VALUES (20, 'blob', X'6869');"
       "INSERT INTO wav_file_tags VALUES ('zz.wav', 20);"},
      {"a label that is not text before a wrongly typed column",
       "UPDATE wav_files SET sound_type = X'00' WHERE path = 'zz.wav';"
       "INSERT INTO source_tags (id, normalized_text, display_label) VALUES (20, 'blob', X'6869');"
       "INSERT INTO wav_file_tags VALUES ('Z.wav', 20);"},
      {"a label that is not valid UTF-8 after a wrongly typed column of its own row",
       "UPDATE wav_files SET user_tag = 7 WHERE path = 'Z.wav';"
       "INSERT INTO source_tags (id, normalized_text, display_label) VALUES (20, 'bad', CAST(X'FF' AS TEXT));"
       "INSERT INTO wav_file_tags VALUES ('Z.wav', 20);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from empty tables, with links deleted before the tags and rows they point
    // at.
    write("PRAGMA foreign_keys=OFF; DELETE FROM wav_file_tags; DELETE FROM source_tags; DELETE FROM wav_files;" +
          std::string(kRows) + std::string(kLabels) + c.links);
    auto db = reader();
    slog::CaptureGuard capture;
    // The reference listing runs first and its warnings are saved; clearing the capture then
    // leaves only the second listing's own events for comparison.
    const auto expected = one_statement_listing(db);
    const auto expected_events = messages(capture.events(kDecodeTarget));
    capture.clear();
    const auto listed = list_wav_rows(db);
    EXPECT_EQ(messages(capture.events(kDecodeTarget)), expected_events);
    // Both listings must agree on success. When both fail, their errors are compared by display
    // text.
    ASSERT_EQ(listed.has_value(), expected.has_value());
    if (expected) {
      EXPECT_EQ(*listed, *expected);
    } else {
      EXPECT_EQ(source_db_error_display(listed.error()), source_db_error_display(expected.error()));
    }
    // A second listing on the same connection (its statements cached) agrees.
    const auto again = list_wav_rows(db);
    // The rows of the repeat are compared only when the first listing succeeded.
    ASSERT_EQ(again.has_value(), listed.has_value());
    if (listed) {
      EXPECT_EQ(*again, *listed);
    }
  }
}
