// Ratings and collections written to real source databases: what is stored,
// what the rows show, the status and the events, the advance after a rating,
// and what a failing source leaves.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "gui_app/actions/ratings.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
namespace fs = std::filesystem;
using testing::CommandsRig;
using testing::StoredMarks;
using actions::CollectionChange;

TEST(RatingCommands, StepsTheSelectedRowsStoresThemAndAdvances) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    CommandsRig rig;
    const auto a = rig.sample("lib/a.wav"), b = rig.sample("lib/b.wav"), c = rig.sample("lib/c.wav");
    rig.show_sources({{"lib", "lib"}}, "lib", "lib");
    rig.select({a, b});
    rig.app->settings.controls.advance_after_rating = true;

    // send_keeping_tasks returns the queued tasks, so the advance's scroll can be inspected below.
    auto tasks = rig.send_keeping_tasks(m::AdjustRating{1});
    EXPECT_EQ(rig.app->browser.focused_file, ombrel_test::key_of(b));  // the next row after a
    EXPECT_EQ(testing::stored_marks(rig.dir / "lib"),
              (std::map<std::string, StoredMarks>{{"a.wav", {1, false, {}}}, {"b.wav", {1, false, {}}}}));
    EXPECT_EQ(rig.row(a)->rating, 1);
    EXPECT_EQ(rig.row(b)->rating, 1);
    EXPECT_EQ(rig.row(c)->rating, 0);
    // The advance scrolled to the new row and queued its load.
    const auto scrolls = testing::scrolls_of(tasks);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].index, 1u);
    EXPECT_EQ(scrolls[0].direction, 1);
    // One load job, for the row the advance focused.
    EXPECT_EQ(rig.jobs.size(), 1u);

    // Only c now: 0 -> 1, 1 -> 2 ... -> 3 -> 3 locked, then nothing moves it.
    rig.app->settings.controls.advance_after_rating = false;
    rig.select({c});
    std::vector<std::string> statuses;
    for (int i = 0; i < 5; ++i) {
      // Four +1 steps and then a -5. The fourth +1 still reports a rating even though c already
      // sits at 3. By the -5 c is locked, so there is nothing left to rate, and the stored 3
      // stays.
      rig.send(m::AdjustRating{static_cast<std::int8_t>(i == 4 ? -5 : 1)});
      statuses.push_back(rig.app->status);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"Rated 1 sample", "Rated 1 sample", "Rated 1 sample",
                                                  "Rated 1 sample", "Select a sample to rate"}));
    EXPECT_EQ(testing::stored_marks(rig.dir / "lib").at("c.wav"), (StoredMarks{3, true, {}}));
    EXPECT_TRUE(rig.row(c)->locked);
    // A zero step also finds nothing to rate.
    rig.send(m::AdjustRating{0});
    EXPECT_EQ(rig.app->status, "Select a sample to rate");
    EXPECT_EQ(rig.jobs.size(), 1u);  // no advance without the setting or a row

    // Only the rating lines are kept, seven of them: the first +1 on a and b, four more on c, the
    // -5 logged as down with empty, and the 0 logged as up with empty.
    const auto lines = testing::action_lines(capture);
    std::vector<std::string> ratings;
    for (const auto& line : lines) {
      if (line.starts_with("browser.rating")) ratings.push_back(line);
    }
    EXPECT_EQ(ratings, (std::vector<std::string>{
                           "browser.rating.adjust up success", "browser.rating.adjust up success",
                           "browser.rating.adjust up success", "browser.rating.adjust up success",
                           "browser.rating.adjust up success", "browser.rating.adjust down empty",
                           "browser.rating.adjust up empty"}));
    return;
  }
  testing::expect_logged_child_passes("steps");
}

TEST(RatingCommands, AFailingSourceKeepsTheOthersWrittenAndDoesNotAdvance) {
  CommandsRig rig;
  const auto a = rig.sample("one/a.wav"), b = rig.sample("one/b.wav"), c = rig.sample("two/c.wav");
  // 4096 bytes of x in source two's database file, so that every write to source two fails.
  testing::write_text(rig.dir / "two/.ombrel.db", std::string(4096, 'x'));  // not a database
  rig.show_sources({{"one", "one"}, {"two", "two"}}, "one", "one");
  rig.select({a});
  // The third field holds the rating before the step. Adding the step of 1 takes a from 0 to 1 and
  // b from 2 to 3; c is in the failing source.
  const browser_queries::SelectedEntry entries[] = {{a, false, 0}, {b, false, 2}, {c, false, -1}};
  auto changes = browser_queries::collect_rating_changes(entries, rig.app->browser, 1);
  ASSERT_EQ(changes.size(), 3u);
  UpdateContext context;
  // Calling the action directly with a local context lets the test read the tasks it would have
  // queued.
  actions::apply_rating_changes(*rig.app, std::move(changes), "up", std::chrono::steady_clock::now(), context);

  EXPECT_TRUE(rig.app->status.starts_with("Rating failed: ")) << rig.app->status;
  EXPECT_GT(rig.app->status.size(), std::string("Rating failed: ").size());
  EXPECT_EQ(testing::stored_marks(rig.dir / "one"),
            (std::map<std::string, StoredMarks>{{"a.wav", {1, false, {}}}, {"b.wav", {3, false, {}}}}));
  // Source one keeps its writes even though source two failed. Focus stays on a and no task is
  // queued, so the failure also cancels the advance.
  EXPECT_EQ(rig.row(a)->rating, 1);
  EXPECT_EQ(rig.row(b)->rating, 3);
  EXPECT_EQ(rig.row(c)->rating, 0);
  EXPECT_EQ(rig.app->browser.focused_file, ombrel_test::key_of(a));
  EXPECT_TRUE(context.take_tasks().empty());
  // The broken database file is left exactly as written, byte for byte.
  EXPECT_EQ(std::string(4096, 'x'), [&] {
    std::ifstream in(rig.dir / "two/.ombrel.db", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
}

TEST(RatingCommands, AFileThatCannotBeStampedFailsTheWholeBatch) {
  struct Case {
    std::string name;
    std::string expected_prefix;
  };
  // Two ways to fail on b: a modification time before the epoch, or a file removed after the list
  // was built. Each gives its own status prefix.
  const Case cases[] = {{"before_epoch", "Rating failed: File modified time is before epoch"},
                        {"missing", "Rating failed: Failed to read "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandsRig rig;
    const auto a = rig.sample("lib/a.wav"), b = rig.sample("lib/b.wav");
    rig.show_sources({{"lib", "lib"}}, "lib", "lib");
    if (c.name == "missing") {
      fs::remove(b);
    } else {
      // Sets both the access and the modification time to 100 seconds before the epoch; flags 0
      // follows symlinks.
      const timespec times[2] = {{-100, 0}, {-100, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
    }
    rig.select({a, b});
    // A -1 step on a and b, which both start at rating 0.
    rig.send(m::AdjustRating{-1});
    EXPECT_TRUE(rig.app->status.starts_with(c.expected_prefix)) << rig.app->status;
    // Rolled back: a is not written either.
    EXPECT_TRUE(testing::stored_marks(rig.dir / "lib").empty());
    EXPECT_EQ(rig.row(a)->rating, 0);
  }
}

TEST(CollectionCommands, AHotkeyStoresTheSlotAndNamesTheCollectionByNumber) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    CommandsRig rig;
    const auto a = rig.sample("lib/kit/a.wav"), b = rig.sample("lib/kit/b.wav"), top = rig.sample("lib/top.wav");
    // The source root is lib while the shown folder is lib/kit.
    rig.show_sources({{"lib", "lib"}}, "lib", "lib/kit");
    // The name Kicks is set on slot 2, yet the status still says Collection 3, which is the index
    // plus one.
    rig.app->browser.collections[2].name = "Kicks";
    rig.select({a, b});
    rig.send(m::AssignCollectionHotkey{2});
    EXPECT_EQ(rig.app->status, "Added 2 samples to Collection 3");
    // Keys are relative to the source root, so files in kit are stored as kit/a.wav.
    EXPECT_EQ(testing::stored_marks(rig.dir / "lib"),
              (std::map<std::string, StoredMarks>{{"kit/a.wav", {0, false, 2}}, {"kit/b.wav", {0, false, 2}}}));
    EXPECT_EQ(rig.row(a)->collection, 2);
    EXPECT_EQ(rig.row(b)->collection, 2);

    // The drop's path: a file already in the slot and one at the root.
    actions::assign_selection_to_collection(
        *rig.app, 2, browser_queries::resolve_sample_sources(std::vector<fs::path>{a, top}, rig.app->browser, 2),
        "drop");
    EXPECT_EQ(rig.app->status, "Added 2 samples to Collection 3");
    EXPECT_EQ(testing::stored_marks(rig.dir / "lib").at("top.wav"), (StoredMarks{0, false, 2}));
    EXPECT_EQ(rig.row(top)->collection, 2);

    // An empty list of resolved files reports that nothing is selected and logs an empty
    // assignment.
    actions::assign_selection_to_collection(*rig.app, 0, {}, "drop");
    EXPECT_EQ(rig.app->status, "Select a sample to add to a collection");
    // The label passed in, hotkey or drop, appears in each log line.
    EXPECT_EQ(testing::action_lines(capture),
              (std::vector<std::string>{"browser.collection.assign hotkey success",
                                        "browser.collection.assign drop success",
                                        "browser.collection.assign drop empty"}));
    return;
  }
  testing::expect_logged_child_passes("hotkey");
}

TEST(CollectionCommands, AFailingSourceIsReportedAndTheOtherWritten) {
  CommandsRig rig;
  const auto a = rig.sample("one/a.wav"), c = rig.sample("two/c.wav");
  testing::write_text(rig.dir / "two/.ombrel.db", std::string(4096, 'x'));
  rig.show_sources({{"one", "one"}, {"two", "two"}}, "one", "one");
  // c comes first in the input and belongs to the broken source. a in source one is still written
  // with slot 5, while c's row keeps no collection.
  actions::assign_selection_to_collection(
      *rig.app, 5, browser_queries::resolve_sample_sources(std::vector<fs::path>{c, a}, rig.app->browser, 5), "drop");
  EXPECT_TRUE(rig.app->status.starts_with("Collection update failed: ")) << rig.app->status;
  EXPECT_EQ(testing::stored_marks(rig.dir / "one"), (std::map<std::string, StoredMarks>{{"a.wav", {0, false, 5}}}));
  EXPECT_EQ(rig.row(a)->collection, 5);
  EXPECT_EQ(rig.row(c)->collection, std::nullopt);
}

TEST(CollectionCommands, ANestedSourceGetsItsOwnFilesAndTheOuterTreeShowsThem) {
  CommandsRig rig;
  const auto a = rig.sample("lib/kit/a.wav");
  rig.sample("lib/top.wav");
  // The sources overlap: outer lists lib and inner lists lib/kit, with lib/kit shown.
  rig.show_sources({{"outer", "lib"}, {"inner", "lib/kit"}}, "outer", "lib/kit");
  rig.select({a});
  rig.send(m::AssignCollectionHotkey{4});
  EXPECT_EQ(rig.app->status, "Added 1 sample to Collection 5");
  // The innermost root's database holds the row, keyed below that root.
  EXPECT_EQ(testing::stored_marks(rig.dir / "lib/kit"),
            (std::map<std::string, StoredMarks>{{"a.wav", {0, false, 4}}}));
  // Either the outer database does not exist, or it holds no marks.
  EXPECT_FALSE(fs::exists(rig.dir / "lib/.ombrel.db") && !testing::stored_marks(rig.dir / "lib").empty());
  // Both trees that list the file show it; the shown list too.
  for (const auto& source : rig.app->browser.sources) {
    // Each source tree has its own entry for kit, and in each one the file shows slot 4.
    const auto* folder = folder_browser::find_folder_entry(**source.tree, ombrel_test::key_of(a.parent_path()));
    ASSERT_NE(folder, nullptr) << source.id;
    EXPECT_EQ(folder->files.front()->collection, 4) << source.id;
  }
  EXPECT_EQ(folder_browser::sorted_folder_files(rig.app->browser)[0]->collection, 4);
}

TEST(CollectionCommands, GroupsComeOutByRootInInputOrder) {
  // The two /lib/b changes are not adjacent in the input, yet they come out in one group that
  // keeps their input order.
  const std::vector<CollectionChange> changes = {
      {"/lib/b", "x.wav", "/lib/b/x.wav", 0}, {"/lib/a/b", "y.wav", "/lib/a/b/y.wav", 0},
      {"/lib/b", "w.wav", "/lib/b/w.wav", 0}, {"/lib/a-z", "v.wav", "/lib/a-z/v.wav", 0}};
  const auto groups = actions::group_changes_by_source(changes);
  std::vector<std::string> order;
  for (const auto& [root, group] : groups) {
    for (const auto& change : group) order.push_back(change.path.string());
  }
  // "/lib/a/b" before "/lib/a-z" by components, though '-' sorts before '/' as bytes.
  EXPECT_EQ(order, (std::vector<std::string>{"/lib/a/b/y.wav", "/lib/a-z/v.wav", "/lib/b/x.wav", "/lib/b/w.wav"}));
}

}  // namespace
}  // namespace ombrel::gui_app
