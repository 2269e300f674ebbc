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

  void SetUp() override {
    auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db) << source_db_error_display(db.error());
  }
  void write(const std::string& sql) {
    auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db);
    exec(db->connection, sql);
  }
  SourceDb reader() {
    auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UiRead);
    EXPECT_TRUE(db);
    return std::move(*db);
  }
};

TEST_F(ReadFixture, ListsWavRowsInKeyOrderWithTheirFields) {
  auto empty = reader();
  EXPECT_TRUE(list_wav_rows(empty)->empty());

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
  slog::CaptureGuard capture;
  auto rows = list_wav_rows(db);
  ASSERT_TRUE(rows) << source_db_error_display(rows.error());

  std::vector<std::string> paths;
  for (const auto& r : *rows) paths.push_back(r.path.string());
  // Byte-wise order of the stored keys: "./d/./e.wav" comes first.
  EXPECT_EQ(paths, (std::vector<std::string>{"d/e.wav", "A.wav", "a/c.wav", "b.wav", "x.WAV"}));

  const WavRow& b = (*rows)[3];
  EXPECT_EQ(b.rating, 3);
  EXPECT_TRUE(b.looped);
  EXPECT_EQ(b.sound_type, SoundType::Kick);  // trimmed
  EXPECT_EQ(b.normal_tags, (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
  const WavRow& c = (*rows)[2];
  const WavRow expected_c{"a/c.wav", 3, 4, "h1", -3, false, SoundType::None, true, true, 99, "mine", true, {}};
  EXPECT_EQ(c, expected_c);
  EXPECT_EQ((*rows)[1].sound_type, SoundType::Seq);
  EXPECT_EQ((*rows)[1].normal_tags, std::vector<std::string>{"beta"});
  EXPECT_EQ(std::distance((*rows)[0].path.begin(), (*rows)[0].path.end()), 2);

  const auto warnings = capture.events(kDecodeTarget);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].level, slog::Level::Warn);
  EXPECT_EQ(warnings[0].message,
            "Skipping wav row with invalid relative path: ../x.wav (Path contains invalid relative components: "
            "../x.wav)");
}

TEST_F(ReadFixture, AWronglyTypedColumnFailsTheWholeListing) {
  const char* cases[] = {
      "INSERT INTO wav_files (path, file_size, modified_ns, tag, extension) VALUES ('a.wav', 1, 1, 'x', 'wav')",
      "INSERT INTO wav_files (path, file_size, modified_ns, extension) VALUES (X'612E776176', 1, 1, 'wav')",
      "INSERT INTO wav_files (path, file_size, modified_ns, sound_type, extension) VALUES ('a.wav', 1, 1, X'6B69636B', 'wav')",
      "INSERT INTO wav_files (path, file_size, modified_ns, extension) VALUES (CAST(X'FF' AS TEXT), 1, 1, 'wav')",
  };
  for (const char* insert : cases) {
    SCOPED_TRACE(insert);
    write(std::string("DELETE FROM wav_files; INSERT INTO wav_files (path, file_size, modified_ns, extension) "
                      "VALUES ('0.wav', 1, 1, 'wav');") + insert);
    auto db = reader();
    auto rows = list_wav_rows(db);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind, SourceDbErrorKind::QueryFailed);
  }
}

TEST_F(ReadFixture, CollectionSlots) {
  write("INSERT INTO wav_files (path, file_size, modified_ns, extension, collection) VALUES "
        "('zero.wav', 1, 1, 'wav', 0), ('five.wav', 1, 1, 'wav', 5), ('six.wav', 1, 1, 'wav', 6), "
        "('neg.wav', 1, 1, 'wav', -1), ('none.wav', 1, 1, 'wav', NULL), ('d/Up.WAV', 1, 1, 'wav', 3)");
  auto db = reader();
  const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
      {"zero.wav", 0}, {"five.wav", 5}, {"six.wav", std::nullopt}, {"neg.wav", std::nullopt},
      {"none.wav", std::nullopt}, {"absent.wav", std::nullopt}, {"d/./Up.WAV", 3}, {"five.wave", std::nullopt},
  };
  for (const auto& [path, slot] : cases) {
    auto got = read_wav_collection(db, path);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(*got, slot) << path;
  }
  EXPECT_EQ(read_wav_collection(db, "../x.wav").error().kind, SourceDbErrorKind::InvalidRelativeComponents);
  EXPECT_EQ(read_wav_collection(db, "//s/h/x.wav").error().kind, SourceDbErrorKind::PathNotRelative);
}

TEST(SampleRowValues, NormalTagsSoundTypesAndRatings) {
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

  const std::pair<const char*, SoundType> sounds[] = {
      {"kick", SoundType::Kick}, {" kick\t", SoundType::Kick}, {"\xE3\x80\x80pad", SoundType::Pad},
      {"Kick", SoundType::None}, {"SEQ", SoundType::Seq},      {"seq", SoundType::Seq},
      {"texture", SoundType::Texture}, {"", SoundType::None},  {"kicks", SoundType::None},
  };
  for (const auto& [text, type] : sounds) EXPECT_EQ(parse_sound_type(text), type) << text;

  const std::pair<int, int> ratings[] = {{-128, -3}, {127, 3}, {2, 2}, {-3, -3}, {4, 3}, {0, 0}};
  for (const auto& [in, out] : ratings) EXPECT_EQ(clamp_rating(static_cast<std::int8_t>(in)), out) << in;
}

}  // namespace
