/*
 * Tests the tag persistence job against real source folders. Each request names a sample under a
 * root, the job writes the change into that root's database, and the test reads the rows back
 * through the storage helpers. The tests cover several cases. Adds and removes keep the database
 * equal to an in-memory cache. An aborted link insert rolls the whole batch back. A vanished file
 * writes nothing. Modification times are converted to nanoseconds. A delete job spans three roots,
 * one of which has an unreadable database.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gui_app/metadata_tags/persist.h"
#include "gui_app/metadata_tags/tag_store.h"
#include "tag_db_support.h"

namespace {

using namespace ombrel::gui_app::metadata_tags;
using namespace tag_test;
using Tags = std::vector<std::string>;

// The absolute sample path is root/relative, while the relative string is the key its row is
// stored and read back under.
TagPersistRequest request(const fs::path& root, const std::string& relative, Tags tags, bool add) {
  return {root / relative, root, relative, std::move(tags), add};
}

// Adds and removes through the job leave the database equal to what the
// cache shows, as the tag actions change the cache.
TEST(TagPersist, AddThenRemoveMatchesTheCache) {
  TempFolder source;
  write_file(source.path() / "Drums/kick.wav", 100, 1'700'000'000);
  TagCache cache;
  const std::string key = (source.path() / "Drums/kick.wav").string();
  // Mirrors the cache edit first, then runs the job with the same tags. A list that becomes empty
  // erases the key, so the expected stored tags are then an empty vector.
  const auto apply = [&](Tags tags, bool add) {
    auto list = cache.find(key) ? *cache.find(key) : Tags{};
    for (const auto& tag : tags) {
      if (add) list.push_back(tag);
      else std::erase(list, tag);
    }
    if (list.empty()) cache.erase(key);
    else cache.insert_or_assign(key, list);
    const auto outcome = run_tag_persist_job(request(source.path(), "Drums/kick.wav", tags, add));
    // A successful job echoes back the requested tags and add flag, with no error.
    EXPECT_EQ(outcome, (TagPersistOutcome{tags, std::nullopt, add}));
    Tags expected = cache.find(key) ? *cache.find(key) : Tags{};
    // Stored tags must come back in sorted order, so the cache list is sorted before comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored_tags(source.path(), "Drums/kick.wav"), expected);
  };
  apply({"kick", "dark", "a_b"}, true);
  apply({"dark"}, false);
  apply({"kick", "a_b"}, false);
  // After the last removal no tags remain, yet the row itself stays with the file's size and time.
  // For example, 1'700'000'000 seconds is stored as 1'700'000'000'000'000'000 ns.
  const auto rows = stored_rows(source.path());
  ASSERT_EQ(rows.count("Drums/kick.wav"), 1u);
  EXPECT_EQ(rows.at("Drums/kick.wav").size, 100);
  EXPECT_EQ(rows.at("Drums/kick.wav").modified_ns, 1'700'000'000'000'000'000);
}

TEST(TagPersist, FailuresLeaveTheRowAsItWas) {
  TempFolder source;
  write_file(source.path() / "a.wav", 10);
  // The second link is refused: the batch is rolled back, the first is gone too.
  exec_sql(source.path(),
           "CREATE TRIGGER refuse_link BEFORE INSERT ON wav_file_tags WHEN (SELECT normalized_text FROM source_tags "
           "WHERE id = NEW.tag_id) = 'refused' BEGIN SELECT RAISE(ABORT, 'link refused'); END;");
  const auto outcome = run_tag_persist_job(request(source.path(), "a.wav", {"kick", "refused"}, true));
  // The trigger aborts the second link. The outcome still carries both requested tags, and its
  // error includes the trigger's message.
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.error->find("link refused"), std::string::npos) << *outcome.error;
  EXPECT_EQ(outcome.tags, (Tags{"kick", "refused"}));
  // No row at all remains, so the sample row written in the same batch was rolled back too.
  EXPECT_TRUE(stored_rows(source.path()).empty());

  // A file gone since it was tagged: nothing is written.
  const auto gone = persist_sample_tag_change(request(source.path(), "gone.wav", {"kick"}, true));
  EXPECT_EQ(gone, "Sample metadata unavailable for " + (source.path() / "gone.wav").string() +
                      ": No such file or directory");
  EXPECT_TRUE(stored_rows(source.path()).empty());
}

TEST(TagPersist, ModificationTimes) {
  struct Case {
    std::int64_t seconds, nanoseconds, stored;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 5, 1'000'000'005},
      {-315'619'200, 0, 0},  // 1960
      {-1, 999'999'999, 0},
      {9'223'372'036, 854'775'807, 9'223'372'036'854'775'807},  // 2^63 - 1
      {9'223'372'036, 854'775'808, 0},                          // 2^63
      {9'300'000'000, 0, 0},
  };
  // Seconds become seconds * 1e9 + nanoseconds, so {1, 5} gives 1'000'000'005. Any negative
  // seconds value yields 0. Exactly 2^63 - 1 is kept, while one nanosecond more, or a larger
  // second count, overflows and stores 0.
  for (const auto& c : cases) EXPECT_EQ(modification_time_ns(c.seconds, c.nanoseconds), c.stored) << c.seconds;

  TempFolder source;
  write_file(source.path() / "old.wav", 3, -315'619'200);
  ASSERT_EQ(persist_sample_tag_change(request(source.path(), "old.wav", {"vintage"}, true)), std::nullopt);
  EXPECT_EQ(stored_rows(source.path()).at("old.wav").modified_ns, 0);
}

TEST(TagPersist, DeleteJobTriesEveryRequest) {
  TempFolder first, second, third;
  for (const auto* folder : {&first, &second, &third}) write_file(folder->path() / "s.wav", 4);
  for (const auto* folder : {&first, &third}) {
    ASSERT_EQ(persist_sample_tag_change(request(folder->path(), "s.wav", {"kick", "dark"}, true)), std::nullopt);
  }
  // Overwriting the second root's database with 4096 'z' bytes makes its request fail on open.
  std::ofstream(second.path() / ".ombrel.db") << std::string(4096, 'z');  // not a database

  // The job goes on past the failed request, so the first and third roots still lose "kick" and
  // keep "dark".
  auto outcome = run_tag_delete_persist_job({request(first.path(), "s.wav", {"kick"}, false),
                                             request(second.path(), "s.wav", {"kick"}, false),
                                             request(third.path(), "s.wav", {"kick"}, false)});
  EXPECT_EQ(outcome.tags, Tags{"kick"});
  EXPECT_FALSE(outcome.added);
  ASSERT_TRUE(outcome.error);
  // The error ends with the failure count and has some detail before it.
  EXPECT_TRUE(outcome.error->ends_with(" (1 of 3 samples not written)")) << *outcome.error;
  EXPECT_GT(outcome.error->size(), std::string(" (1 of 3 samples not written)").size());
  EXPECT_EQ(stored_tags(first.path(), "s.wav"), Tags{"dark"});
  EXPECT_EQ(stored_tags(third.path(), "s.wav"), Tags{"dark"});

  // An empty request list gives empty tags, no error and added false.
  EXPECT_EQ(run_tag_delete_persist_job({}), (TagPersistOutcome{{}, std::nullopt, false}));
}

}  // namespace
