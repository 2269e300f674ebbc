/*
 * Tests the write-batch API of the source database. A fixture opens a fresh database in a
 * temporary folder for the metadata-writing role, then begins batches on that one connection.
 * Results are read back with plain SQL through the test_support helpers. Each test applies ensure,
 * setter and tag calls to a batch, then either commits it or lets it drop. It then checks the
 * metadata counters, the wav_files rows and the tag links.
 */
#include <gtest/gtest.h>

#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"
#include "sample_sources/db/write.h"
#include "source_db/test_support.h"

namespace {

using namespace ombrel_library;
using namespace ombrel_library::sample_sources::db;
using test_support::exec;
using test_support::query_int;
using test_support::query_texts;
using test_support::TempDir;

struct WriteFixture : ::testing::Test {
  TempDir root;
  // Members initialise in declaration order, so root's folder already exists when open_db runs.
  SourceDb db = open_db();

  SourceDb open_db() {
    auto opened = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
    EXPECT_TRUE(opened) << source_db_error_display(opened.error());
    return std::move(*opened);
  }
  SourceWriteBatch begin() {
    auto batch = begin_source_write_batch(db);
    EXPECT_TRUE(batch) << source_db_error_display(batch.error());
    return std::move(*batch);
  }
  // Every metadata pair is joined as "key=value" and sorted by key, so one vector comparison
  // checks all counters at once.
  std::vector<std::string> counters() {
    return query_texts(db.connection, "SELECT key || '=' || value FROM metadata ORDER BY key");
  }
  std::string row(const std::string& key) {
    auto v = query_texts(db.connection,
                         "SELECT file_size || ' ' || modified_ns || ' tag=' || tag || ' locked=' || locked || "
                         "' missing=' || missing || ' coll=' || ifnull(collection, 'null') || ' ext=' || extension "
                         "FROM wav_files WHERE path = '" + key + "'");
    return v.empty() ? "<none>" : v[0];
  }
  // Labels come back in tag id order, which is the order the tags were first created.
  std::vector<std::string> tags_of(const std::string& key) {
    return query_texts(db.connection, "SELECT st.display_label FROM wav_file_tags wft JOIN source_tags st ON "
                                      "st.id = wft.tag_id WHERE wft.path = '" + key + "' ORDER BY st.id");
  }
};

TEST_F(WriteFixture, RevisionCounters) {
  // An empty batch still commits and starts revision at 1, but no wav_paths counter appears until
  // a batch ensures a row.
  ASSERT_TRUE(commit_source_write_batch(begin()));
  EXPECT_EQ(counters(), std::vector<std::string>{"revision=1"});

  // Revision is forced to 41 so the next commit shows an increment to 42. That same commit creates
  // wav_paths_revision_v1 at 1.
  exec(db.connection, "UPDATE metadata SET value = '41' WHERE key = 'revision'");
  {
    auto batch = begin();
    ASSERT_TRUE(ensure_wav_file_row(batch, "a.wav", 1, 2));
    ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
  }
  EXPECT_EQ(counters(), (std::vector<std::string>{"revision=42", "wav_paths_revision_v1=1"}));

  // An ensure of an unchanged row still counts as a change of the set of rows.
  exec(db.connection, "UPDATE metadata SET value = 'abc' WHERE key = 'revision'");
  {
    auto batch = begin();
    ASSERT_TRUE(ensure_wav_file_row(batch, "a.wav", 1, 2));
    ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
  }
  // A revision that is not a number restarts at 1 instead of failing the commit, while the path
  // counter goes from 1 to 2.
  EXPECT_EQ(counters(), (std::vector<std::string>{"revision=1", "wav_paths_revision_v1=2"}));
}

TEST_F(WriteFixture, EnsureKeepsWhatTheUserRecorded) {
  {
    auto batch = begin();
    ASSERT_TRUE(ensure_wav_file_row(batch, "a.wav", 10, 20));
    ASSERT_TRUE(set_wav_file_rating(batch, "a.wav", 2));
    ASSERT_TRUE(set_wav_file_locked(batch, "a.wav", true));
    ASSERT_TRUE(set_wav_file_collection(batch, "a.wav", 4));
    ASSERT_TRUE(add_wav_file_tag(batch, "a.wav", "kick"));
    ASSERT_TRUE(add_wav_file_tag(batch, "a.wav", "dark"));
    ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
  }
  // The row is marked missing with a stored hash, and a pending rename is queued for the same
  // path. The next ensure must clear missing and delete that pending entry.
  exec(db.connection, "UPDATE wav_files SET missing = 1, content_hash = 'h';"
                      "INSERT INTO pending_wav_renames (path, file_size, modified_ns, tag, looped, locked) "
                      "VALUES ('a.wav', 1, 1, 0, 0, 0)");
  // The same size and time keep the stored hash; a new size or time clears
  // it, since it no longer describes the file.
  const auto hash = [&] { return query_texts(db.connection, "SELECT ifnull(content_hash, 'null') FROM wav_files"); };
  {
    auto batch = begin();
    // "./a.wav" names the same row as "a.wav". The unchanged size 10 and time 20 keep hash "h".
    ASSERT_TRUE(ensure_wav_file_row(batch, "./a.wav", 10, 20));
    ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
  }
  EXPECT_EQ(hash(), std::vector<std::string>{"h"});
  EXPECT_EQ(query_int(db.connection, "SELECT count(*) FROM pending_wav_renames"), 0);
  // Each pair differs from the stored 10/20 in only one value, so each change alone must clear the
  // hash.
  const std::pair<std::uint64_t, std::int64_t> new_stamps[] = {{11, 20}, {10, 21}};
  for (const auto& [size, time] : new_stamps) {
    // Resetting before each case makes every iteration start from hash "h", size 10 and time 20.
    exec(db.connection, "UPDATE wav_files SET content_hash = 'h', file_size = 10, modified_ns = 20");
    auto batch = begin();
    ASSERT_TRUE(ensure_wav_file_row(batch, "a.wav", size, time));
    ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
    EXPECT_EQ(hash(), std::vector<std::string>{"null"}) << size << " " << time;
  }
  {
    auto batch = begin();
    ASSERT_TRUE(ensure_wav_file_row(batch, "./a.wav", 11, 21));
    ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
  }
  // Rating 2, the lock, collection 4 and both tags survive the later ensures that rewrote size and
  // time.
  EXPECT_EQ(row("a.wav"), "11 21 tag=2 locked=1 missing=0 coll=4 ext=wav");
  EXPECT_EQ(tags_of("a.wav"), (std::vector<std::string>{"kick", "dark"}));

  // The extension is the lower-cased text after the last dot of the name: "Kick.WAV" gives "wav"
  // and "a.tar.gz" gives "gz". A name with no dot, or with only a leading dot, gives an empty
  // extension.
  const std::pair<const char*, const char*> keys[] = {
      {"Drums/Kick.WAV", "ext=wav"}, {"noext", "ext="}, {".hidden", "ext="}, {"a.tar.gz", "ext=gz"}};
  auto batch = begin();
  for (const auto& [key, ext] : keys) ASSERT_TRUE(ensure_wav_file_row(batch, key, 1, 2));
  ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
  for (const auto& [key, ext] : keys) {
    EXPECT_EQ(row(key), std::string("1 2 tag=0 locked=0 missing=0 coll=null ") + ext) << key;
  }
  // Sizes beyond the signed range are stored with their bits.
  auto big = begin();
  // 0xFFFFFFFFFFFFFFFF does not fit a signed 64-bit column, so its bits are stored unchanged and
  // read back as -1. The negative time -5 is kept as given.
  ASSERT_TRUE(ensure_wav_file_row(big, "big.wav", 0xFFFFFFFFFFFFFFFFull, -5));
  ASSERT_TRUE(commit_source_write_batch(std::move(big)));
  EXPECT_EQ(row("big.wav"), "-1 -5 tag=0 locked=0 missing=0 coll=null ext=wav");
}

TEST_F(WriteFixture, SettersAndTags) {
  auto batch = begin();
  // Setters on a path with no row fail with UnexpectedResult instead of creating the row.
  for (auto result : {set_wav_file_rating(batch, "never.wav", 1), set_wav_file_locked(batch, "never.wav", true),
                      set_wav_file_collection(batch, "never.wav", 1)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SourceDbErrorKind::UnexpectedResult);
  }
  // The row is looked up before the label is read.
  EXPECT_EQ(add_wav_file_tag(batch, "never.wav", "").error().kind, SourceDbErrorKind::UnexpectedResult);
  EXPECT_EQ(remove_wav_file_tag(batch, "never.wav", " ").error().kind, SourceDbErrorKind::UnexpectedResult);
  // "../x.wav" fails with a different kind than the lookups above, so path validation runs before
  // any row lookup.
  EXPECT_EQ(set_wav_file_rating(batch, "../x.wav", 1).error().kind, SourceDbErrorKind::InvalidRelativeComponents);

  ASSERT_TRUE(ensure_wav_file_row(batch, "a.wav", 1, 1));
  ASSERT_TRUE(ensure_wav_file_row(batch, "b.wav", 1, 1));
  ASSERT_TRUE(set_wav_file_rating(batch, "a.wav", -3));
  ASSERT_TRUE(set_wav_file_rating(batch, "a.wav", -3));  // unchanged still counts as one row
  // Collection 0 is stored as 0, not null; only nullopt clears the column, as the clear batch
  // below shows.
  ASSERT_TRUE(set_wav_file_collection(batch, "a.wav", 0));
  ASSERT_TRUE(set_wav_file_collection(batch, "b.wav", 7));

  // Surrounding spaces are trimmed and inner runs collapse to one space for display_label.
  // normalized_text is also lower-cased.
  auto first = add_wav_file_tag(batch, "a.wav", "  Kick   Drum ");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->display_label, "Kick Drum");
  EXPECT_EQ(first->normalized_text, "kick drum");
  EXPECT_EQ(*add_wav_file_tag(batch, "a.wav", "Kick Drum"), *first);  // twice: one link
  // Upper-case text matches the existing tag through normalized_text and returns it unchanged, so
  // the stored label stays "Kick Drum".
  EXPECT_EQ(*add_wav_file_tag(batch, "b.wav", "KICK DRUM"), *first);  // same tag, first label kept
  // Two labels that differ only in their leading multibyte UTF-8 sequence get separate tag ids.
  EXPECT_NE(add_wav_file_tag(batch, "a.wav", "\xC3\x84rger")->id, add_wav_file_tag(batch, "a.wav", "\xC3\xA4rger")->id);
  // Empty and whitespace-only labels both fail with EmptyTagLabel, for add and remove alike.
  for (const char* empty : {"", "   "}) {
    EXPECT_EQ(add_wav_file_tag(batch, "a.wav", empty).error().kind, SourceDbErrorKind::EmptyTagLabel);
    EXPECT_EQ(remove_wav_file_tag(batch, "a.wav", empty).error().kind, SourceDbErrorKind::EmptyTagLabel);
  }
  // remove returns false when the path has no link to that label, even if no such tag exists.
  EXPECT_EQ(*remove_wav_file_tag(batch, "a.wav", "snare"), false);
  // "kick  drum" normalises to the linked tag, so the link goes and true is returned; the next
  // remove finds nothing and returns false.
  EXPECT_EQ(*remove_wav_file_tag(batch, "b.wav", "kick  drum"), true);
  EXPECT_EQ(*remove_wav_file_tag(batch, "b.wav", "kick drum"), false);
  ASSERT_TRUE(commit_source_write_batch(std::move(batch)));

  EXPECT_EQ(row("a.wav"), "1 1 tag=-3 locked=0 missing=0 coll=0 ext=wav");
  // a.wav keeps "Kick Drum" and the two multibyte-led tags, three links in all.
  EXPECT_EQ(tags_of("a.wav").size(), 3u);
  EXPECT_TRUE(tags_of("b.wav").empty());
  // Dropping b.wav's link leaves the tag itself in source_tags, still a single row for "kick
  // drum".
  EXPECT_EQ(query_int(db.connection, "SELECT count(*) FROM source_tags WHERE normalized_text = 'kick drum'"), 1);

  auto clear = begin();
  ASSERT_TRUE(set_wav_file_collection(clear, "a.wav", std::nullopt));
  ASSERT_TRUE(commit_source_write_batch(std::move(clear)));
  EXPECT_EQ(row("a.wav"), "1 1 tag=-3 locked=0 missing=0 coll=null ext=wav");
  // The write accepted 7 without complaint; the range limit is applied only on reading.
  EXPECT_EQ(read_wav_collection(db, "b.wav").value(), std::nullopt);  // 7 is out of range
}

TEST_F(WriteFixture, ABatchIsStoredWholeOrNotAtAll) {
  {
    auto batch = begin();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(ensure_wav_file_row(batch, "s" + std::to_string(i) + ".wav", 1, 1));
    ASSERT_TRUE(commit_source_write_batch(std::move(batch)));
  }
  const auto before = query_texts(db.connection, "SELECT path || tag || locked FROM wav_files ORDER BY path");
  {
    // The rating step stops at its first error; dropping the batch undoes the rest.
    auto batch = begin();
    for (int i = 0; i < 10; ++i) {
      // Six paths get a new stamp, rating and lock before the invalid seventh path stops the loop.
      // The batch then leaves scope uncommitted.
      const std::string path = i == 6 ? "../escape.wav" : "s" + std::to_string(i) + ".wav";
      if (!ensure_wav_file_row(batch, path, 2, 2) || !set_wav_file_rating(batch, path, 3) ||
          !set_wav_file_locked(batch, path, true)) {
        break;
      }
    }
  }
  // Dropping the batch rolls back every change, and the counters still show only the first commit.
  EXPECT_EQ(query_texts(db.connection, "SELECT path || tag || locked FROM wav_files ORDER BY path"), before);
  EXPECT_EQ(counters(), (std::vector<std::string>{"revision=1", "wav_paths_revision_v1=1"}));
  // No transaction is left open on the fixture's connection after the drop.
  EXPECT_TRUE(db.connection.is_autocommit());
}

TEST_F(WriteFixture, BeginWhileAnotherConnectionWritesIsBusy) {
  auto other = open_db();
  // A second connection on the same file holds a write batch open, and keeps it open until holding
  // leaves scope.
  auto holding = begin_source_write_batch(other);
  ASSERT_TRUE(holding);
  // Our own handle waits 20 ms instead of the open's 5000 ms.
  ASSERT_TRUE(db.connection.pragma_update("busy_timeout", 20));
  auto busy = begin_source_write_batch(db);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().kind, SourceDbErrorKind::Busy);
  EXPECT_EQ(source_db_error_display(busy.error()), "Database is busy, please retry");
}

}  // namespace
