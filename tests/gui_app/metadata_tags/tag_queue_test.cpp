#include <gtest/gtest.h>

#include <thread>

#include "gui_app/metadata_tags/tag_queue.h"
#include "tag_db_support.h"
#include "support/channel.h"

namespace {

using namespace ombrel::gui_app::metadata_tags;
using namespace tag_test;
using Tags = std::vector<std::string>;

// Alternating adds and removes of one tag on one sample, queued back to
// back while two other threads keep the same database busy with writes of
// their own: the queue writes them in order, so the database ends as the
// last change left it and the results come back in submission order.
TEST(TagQueue, WritesInSubmissionOrder) {
  TempFolder source;
  write_file(source.path() / "kick.wav", 8);
  TempFolder elsewhere;
  write_file(elsewhere.path() / "other.wav", 8);
  auto [sender, receiver] = support::unbounded_channel<TagPersistOutcome>();
  TagWriteQueue queue([sender = sender](TagPersistOutcome outcome) { (void)sender.send(std::move(outcome)); });

  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int w = 0; w < 2; ++w) {
    busy.emplace_back([&, w] {
      for (int i = 0; !stop && i < 400; ++i) {
        const auto root = elsewhere.path();
        TagPersistRequest other{root / "other.wav", root, "other.wav", {"w" + std::to_string(w)}, i % 2 == 0};
        (void)persist_sample_tag_change(other);
      }
    });
  }
  constexpr int kChanges = 200;
  for (int i = 0; i < kChanges; ++i) {
    ASSERT_TRUE(queue.submit_persist({source.path() / "kick.wav", source.path(), "kick.wav", {"kick"}, i % 2 == 0}));
  }
  ASSERT_TRUE(queue.submit_persist({source.path() / "kick.wav", source.path(), "kick.wav", {"last"}, true}));
  for (int i = 0; i < kChanges; ++i) {
    auto outcome = receiver.recv_timeout(std::chrono::seconds(60));
    ASSERT_TRUE(outcome) << i;
    EXPECT_EQ(outcome->added, i % 2 == 0) << i;
    EXPECT_EQ(outcome->tags, Tags{"kick"});
    EXPECT_EQ(outcome->error, std::nullopt) << i;
  }
  auto last = receiver.recv_timeout(std::chrono::seconds(60));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->tags, Tags{"last"});
  stop = true;
  for (auto& thread : busy) thread.join();
  EXPECT_EQ(stored_tags(source.path(), "kick.wav"), Tags{"last"});
}

// What is still queued when the program exits is written before the writer
// is joined; nothing is taken after the close.
TEST(TagQueue, ExitWritesWhatIsQueued) {
  TempFolder source;
  for (int i = 0; i < 5; ++i) write_file(source.path() / ("s" + std::to_string(i) + ".wav"), 8);
  std::atomic<int> delivered{0};
  TagWriteQueue queue([&](TagPersistOutcome outcome) {
    EXPECT_EQ(outcome.error, std::nullopt);
    ++delivered;
  });
  for (int i = 0; i < 5; ++i) {
    const std::string name = "s" + std::to_string(i) + ".wav";
    ASSERT_TRUE(queue.submit_persist({source.path() / name, source.path(), name, {"kick"}, true}));
  }
  ASSERT_TRUE(queue.submit_delete({{source.path() / "s0.wav", source.path(), "s0.wav", {"kick"}, false}}));
  EXPECT_TRUE(queue.close());
  EXPECT_EQ(delivered, 6);
  const auto rows = stored_rows(source.path());
  EXPECT_EQ(rows.at("s0.wav").tags, Tags{});
  for (int i = 1; i < 5; ++i) EXPECT_EQ(rows.at("s" + std::to_string(i) + ".wav").tags, Tags{"kick"});
  EXPECT_FALSE(queue.submit_persist({source.path() / "s1.wav", source.path(), "s1.wav", {"late"}, true}));
  EXPECT_TRUE(queue.close());
}

}  // namespace
