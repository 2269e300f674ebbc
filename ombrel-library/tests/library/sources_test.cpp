/*
 * Tests saving and loading the library's list of sample sources. Each save replaces the sources
 * table and merges the roots into a JSON mapping stored under metadata key known_sources_v1, and
 * each load reads the rows back in sort order. Also covered: how roots are normalised for that
 * mapping, the debug timing events that save and load report, recovery after an exception inside
 * with_library_db, and concurrent saves and loads. Checks read the file through a separate raw
 * connection, and the test whose effect lasts for the whole process runs in a child.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/db_debug.h"
#include "library_test_support.h"
#include "sample_sources/library/library.h"
#include "sample_sources/library/sources.h"
#include "support/slog.h"
#include "testing/child_process.h"

namespace {

namespace lib = ombrel_library::sample_sources::library;
namespace diag = ombrel_library::diagnostics;
using ombrel_library::sample_sources::SampleSource;
using library_test::AppDir;
using library_test::exec;
using library_test::open_file;
using library_test::rows;
using Strings = std::vector<std::string>;
using Sources = std::vector<SampleSource>;
using namespace std::chrono_literals;

struct DebugEventsOn {
  // Lets the tests below see the timing events that saves and loads report.
  DebugEventsOn() { diag::set_db_debug_events_enabled(true); }
  ~DebugEventsOn() { diag::set_db_debug_events_enabled(false); }
};

// Uses the same order as a load, sort_order then id.
Strings stored_sources(const AppDir& app) {
  auto c = open_file(app.db_path());
  return rows(c, "SELECT id, root, sort_order FROM sources ORDER BY sort_order, id");
}

std::string stored_mapping(const AppDir& app) {
  auto c = open_file(app.db_path());
  const Strings value = rows(c, "SELECT value FROM metadata WHERE key = 'known_sources_v1'");
  return value.empty() ? "<none>" : value.front();
}

// Each case starts from a fresh directory, may seed a raw mapping, runs its saves in order, then
// compares the stored rows, the stored mapping text and a load.
TEST(LibraryState, SavesReplaceTheListAndKeepTheMappingUpToDate) {
  struct Save {
    Sources sources;
    std::string error;  // empty: the save succeeds
  };
  struct Case {
    std::string name;
    std::string mapping_before;  // stored before the first save; empty: none
    std::vector<Save> saves;
    Strings sources_after;
    std::string mapping_after;
  };
  // The mapping after saving a→/kits and b→/loops: objects with root before source_id, sorted by
  // root.
  const std::string kMapAB = R"([{"root":"/kits","source_id":"a"},{"root":"/loops","source_id":"b"}])";
  // Removing a source keeps its mapping entry, so saving [a,b] and then [b] still maps /kits to a.
  // "/kits/", "/kits//" and "//kits/./" all normalise to /kits, so one entry remains with the last
  // id, z, while ".." is kept. A stored mapping may mix [root,id] pairs with objects that carry
  // extra members, and a rewrite turns them all into sorted objects. With equal stored roots only
  // the first is updated. A bad id, a mapping that is not an array, or a repeated member fails the
  // save and leaves the table and the mapping unchanged.
  const std::vector<Case> cases = {
      {"a shorter list replaces the longer one; the mapping keeps both roots",
       "",
       {{{{"a", "/kits"}, {"b", "/loops"}}, ""}, {{{"b", "/loops"}}, ""}},
       {"b|/loops|0"},
       kMapAB},
      {"the same id twice fails and keeps the earlier list and mapping",
       "",
       {{{{"a", "/kits"}, {"b", "/loops"}}, ""},
        {{{"c", "/c"}, {"c", "/d"}}, "Library database query failed: UNIQUE constraint failed: sources.id"}},
       {"a|/kits|0", "b|/loops|1"},
       kMapAB},
      {"roots with trailing, doubled and dot separators map to one entry; rows keep the root as given",
       "",
       {{{{"x", "/kits/"}}, ""}, {{{"y", "/kits//"}}, ""}, {{{"z", "//kits/./"}, {"w", "./rel/./a/../b"}}, ""}},
       {"z|//kits/./|0", "w|./rel/./a/../b|1"},
       R"([{"root":"./rel/a/../b","source_id":"w"},{"root":"/kits","source_id":"z"}])"},
      {"two sources sharing a root map it to the later id",
       "",
       {{{{"a", "/same"}, {"b", "/same/"}}, ""}},
       {"a|/same|0", "b|/same/|1"},
       R"([{"root":"/same","source_id":"b"}])"},
      {"an empty list empties the table and rewrites the mapping sorted",
       R"( [ ["/z", "1"], {"source_id":"2", "extra":[1], "root":"/a"} ] )",
       {{{}, ""}},
       {},
       R"([{"root":"/a","source_id":"2"},{"root":"/z","source_id":"1"}])"},
      {"equal stored roots: only the first is updated, the sort is stable",
       R"([["/r","1"],["/a","x"],["/r","2"]])",
       {{{{"s", "/r/"}}, ""}},
       {"s|/r/|0"},
       R"([{"root":"/a","source_id":"x"},{"root":"/r","source_id":"s"},{"root":"/r","source_id":"2"}])"},
      {"roots sort by their bytes",
       "[]",
       {{{{"1", "/\xc3\xa9"}, {"2", "/z"}, {"3", "/Z"}, {"4", "/a"}}, ""}},
       {"1|/\xc3\xa9|0", "2|/z|1", "3|/Z|2", "4|/a|3"},
       "[{\"root\":\"/Z\",\"source_id\":\"3\"},{\"root\":\"/a\",\"source_id\":\"4\"},"
       "{\"root\":\"/z\",\"source_id\":\"2\"},{\"root\":\"/\xc3\xa9\",\"source_id\":\"1\"}]"},
      {"ids and roots that need escapes",
       "",
       {{{{"q\"b\\s\n\x01", "/a \"b\"\t"}}, ""}},
       {"q\"b\\s\n\x01|/a \"b\"\t|0"},
       R"([{"root":"/a \"b\"\t","source_id":"q\"b\\s\n\u0001"}])"},
      {"a root that is not UTF-8 is stored with a replacement character",
       "",
       {{{{"k", "/k\xff"}}, ""}},
       {"k|/k\xef\xbf\xbd|0"},
       "[{\"root\":\"/k\xef\xbf\xbd\",\"source_id\":\"k\"}]"},
      {"an id that is not UTF-8 cannot be mapped: the save changes nothing",
       "",
       {{{{"a", "/kits"}, {"b", "/loops"}}, ""},
        {{{"\xff", "/x"}}, "Library metadata parse failed: string is not valid UTF-8"}},
       {"a|/kits|0", "b|/loops|1"},
       kMapAB},
      {"a mapping that is not an array makes every save fail and changes nothing",
       R"({"root":"/kits","source_id":"a"})",
       {{{{"a", "/kits"}},
         "Library metadata key 'known_sources_v1' parse failed: invalid type: map, expected a sequence at line 1 "
         "column 0"},
        {{},
         "Library metadata key 'known_sources_v1' parse failed: invalid type: map, expected a sequence at line 1 "
         "column 0"}},
       {},
       R"({"root":"/kits","source_id":"a"})"},
      {"a mapping entry with a repeated member makes the save fail",
       R"([{"root":"/a","root":"/b","source_id":"x"}])",
       {{{{"a", "/kits"}},
         "Library metadata key 'known_sources_v1' parse failed: duplicate field `root` at line 1 column 20"}},
       {},
       R"([{"root":"/a","root":"/b","source_id":"x"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppDir app;
    // Seeding needs the metadata table, so a load first creates the schema.
    if (!c.mapping_before.empty()) {
      ASSERT_TRUE(lib::load_library_state());  // creates the file
      auto file = open_file(app.db_path());
      // The text is bound as parameter ?1 exactly as given, so even malformed mappings reach the
      // table unchanged.
      auto r = file.execute("INSERT INTO metadata (key, value) VALUES ('known_sources_v1', ?1)",
                            std::string_view(c.mapping_before));
      ASSERT_TRUE(r);
    }
    for (const auto& save : c.saves) {
      auto r = lib::save_library_state(save.sources);
      if (save.error.empty()) {
        ASSERT_TRUE(r) << r.error().display();
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), save.error);
      }
    }
    EXPECT_EQ(stored_sources(app), c.sources_after);
    EXPECT_EQ(stored_mapping(app), c.mapping_after);
    // Loads work whatever the mapping holds, and return the stored order.
    auto loaded = lib::load_library_state();
    ASSERT_TRUE(loaded) << loaded.error().display();
    Strings listed;
    for (const auto& s : *loaded) listed.push_back(s.id + "|" + s.root.string());
    Strings expected;
    // Strips the trailing sort_order, so "b|/loops|0" becomes "b|/loops".
    for (const auto& row : c.sources_after) expected.push_back(row.substr(0, row.rfind('|')));
    EXPECT_EQ(listed, expected);
  }
}

TEST(LibraryState, LoadsInSortOrderThenIdAndFailsOnRowsThatAreNotText) {
  AppDir app;
  ASSERT_TRUE(lib::load_library_state());
  {
    auto file = open_file(app.db_path());
    // A load sorts by sort_order, then by id. So -1 comes first, and at equal sort_order "B" comes
    // before "b" because ids compare by bytes.
    exec(file,
         "INSERT INTO sources VALUES ('c', '/c', 1), ('b', '/b', 0), ('a', '/a', 1), ('B', '/B', 0),"
         " ('d', '/d', -1);");
  }
  auto loaded = lib::load_library_state();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_EQ(*loaded, (Sources{{"d", "/d"}, {"B", "/B"}, {"b", "/b"}, {"a", "/a"}, {"c", "/c"}}));

  struct Case {
    std::string row;
    std::string error;
  };
  // Rows are never skipped: one unreadable row fails the whole load.
  const std::vector<Case> cases = {
      {"(NULL, '/e', 5)", "Library database query failed: Invalid column type Null at index: 0, name: id"},
      {"(x'65', '/e', 5)", "Library database query failed: Invalid column type Blob at index: 0, name: id"},
      {"('e', x'2f65', 5)", "Library database query failed: Invalid column type Blob at index: 1, name: root"},
      {"('e', CAST(x'2fff' AS TEXT), 5)", "Library database query failed: Invalid UTF-8 text at index: 1"},
  };
  DebugEventsOn events_on;
  // Each round deletes the previous round's row at sort_order 5, so only one bad row exists at a
  // time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    {
      auto file = open_file(app.db_path());
      exec(file, "DELETE FROM sources WHERE sort_order = 5; INSERT INTO sources VALUES " + c.row);
    }
    slog::CaptureGuard capture;
    auto r = lib::load_library_state();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, lib::LibraryError::Kind::QueryFailed);
    EXPECT_EQ(r.error().display(), c.error);
    // A failed load emits exactly one debug event, with outcome error and the same text the caller
    // gets.
    const auto events = capture.events(diag::kDbDebugTarget);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field_text("operation"), "library.load");
    EXPECT_EQ(events[0].field_text("source"), "library");
    EXPECT_EQ(events[0].field_text("outcome"), "error");
    EXPECT_EQ(events[0].field_text("error"), r.error().display());
  }
}

// normalized_root_text drops trailing, doubled and "." separators and collapses a leading "//". It
// keeps a leading "." of a relative path and leaves ".." in place. ".", "/" and the empty string
// are unchanged, and an invalid byte becomes a replacement character.
TEST(LibraryState, NormalisedRoots) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/kits", "/kits"},       {"/kits/", "/kits"},   {"/kits//a///", "/kits/a"}, {"//kits", "/kits"},
      {"/./kits/.", "/kits"},   {"./kits/./", "./kits"}, {".", "."},             {"a/../b/..", "a/../b/.."},
      {"/", "/"},               {"", ""},              {"rel//x", "rel/x"},       {"/k\xff/", "/k\xef\xbf\xbd"},
  };
  for (const auto& [root, normalised] : cases) {
    EXPECT_EQ(lib::normalized_root_text(root), normalised) << root;
  }
}

// Successes under 15 ms emit nothing, and from 15 ms on they emit a slow event; an error is
// reported whatever the time. elapsed_ms is truncated, so 14999999 ns stays under the threshold
// and 1 ns with an error shows "0".
TEST(LibraryTiming, ReportsErrorsAlwaysAndSuccessesFromTheThresholdOn) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    bool with_error;
    std::string outcome;  // empty: nothing reported
    std::string elapsed_ms;
  };
  const std::vector<Case> cases = {
      {14'900'000ns, false, "", ""},        {14'999'999ns, false, "", ""},
      {15'000'000ns, false, "slow", "15"},  {2'000'000'000ns, false, "slow", "2000"},
      {1ns, true, "error", "0"},            {20ms, true, "error", "20"},
  };
  // Used only for its display text, which the error field must carry.
  const auto error = lib::LibraryError::invalid_profile("x y");
  DebugEventsOn events_on;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed.count());
    slog::CaptureGuard capture;
    lib::report_library_elapsed("library.save", c.elapsed, c.with_error ? &error : nullptr);
    const auto events = capture.events(diag::kDbDebugTarget);
    if (c.outcome.empty()) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field_text("operation"), "library.save");
    EXPECT_EQ(events[0].field_text("source"), "library");
    EXPECT_EQ(events[0].field_text("outcome"), c.outcome);
    EXPECT_EQ(events[0].field_text("elapsed_ms"), c.elapsed_ms);
    EXPECT_EQ(events[0].field_text("error"), c.with_error ? "Invalid library persistence profile 'x y'" : "");
  }

  // The instant form measures from the given start.
  slog::CaptureGuard capture;
  // The start lies an hour back, so elapsed is at least 3600000 ms, far over the threshold.
  lib::report_library_timing("library.load", lib::LibraryClock::now() - 1h, nullptr);
  const auto events = capture.events(diag::kDbDebugTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field_text("outcome"), "slow");
  EXPECT_GE(std::stoll(events[0].field_text("elapsed_ms")), 3'600'000);
}

// The duplicate id breaks the UNIQUE constraint, and the failure is reported as an error event
// even though the save was quick.
TEST(LibraryTiming, AFailedSaveIsReportedAsAnErrorEvenWhenFast) {
  AppDir app;
  DebugEventsOn events_on;
  slog::CaptureGuard capture;
  const Sources twice = {{"a", "/a"}, {"a", "/b"}};
  auto r = lib::save_library_state(twice);
  ASSERT_FALSE(r);
  const auto events = capture.events(diag::kDbDebugTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field_text("operation"), "library.save");
  EXPECT_EQ(events[0].field_text("outcome"), "error");
  EXPECT_EQ(events[0].field_text("error"), "Library database query failed: UNIQUE constraint failed: sources.id");
}

// The lock's mark lasts for the whole process, so this runs in a child.
TEST(LibraryLock, AfterAnExceptionInsideAnOperationLaterOperationsWorkAndWarn) {
  // In the child: a normal save, then an exception thrown from inside with_library_db after BEGIN
  // IMMEDIATE and a DELETE. The exception marks the library lock as poisoned.
  if (ombrel_testing::child_case()) {
    AppDir app;
    slog::CaptureGuard capture;
    ASSERT_TRUE(lib::save_library_state(Sources{{"a", "/a"}}));
    EXPECT_EQ(capture.count(lib::kLibraryPoisonedWarning, lib::kLibraryTarget), 0u);
    EXPECT_FALSE(lib::library_lock_poisoned());

    bool caught = false;
    try {
      (void)lib::with_library_db("library.save", [](lib::LibraryDb& db) -> std::expected<void, lib::LibraryError> {
        // Half-way through a change when the failure strikes.
        auto begun = db.connection.execute_batch("BEGIN IMMEDIATE; DELETE FROM sources;");
        // Returns only if BEGIN itself fails; otherwise the throw below leaves the transaction
        // open.
        if (!begun) return std::unexpected(lib::LibraryError::query_failed(begun.error()));
        throw std::runtime_error("failure inside a library operation");
      });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    ASSERT_TRUE(caught);
    EXPECT_TRUE(lib::library_lock_poisoned());

    // The next load still works and sees only a, so the open transaction was rolled back. A later
    // save, and a load from another thread, succeed as well.
    auto loaded = lib::load_library_state();
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(*loaded, (Sources{{"a", "/a"}}));  // the unfinished change never landed
    ASSERT_TRUE(lib::save_library_state(Sources{{"b", "/b"}}));
    std::thread other([&app] {
      ombrel_library::app_dirs::ScopedThreadOverrides overrides(std::nullopt, std::nullopt, app.dir.path());
      auto again = lib::load_library_state();
      EXPECT_TRUE(again && *again == (Sources{{"b", "/b"}}));
    });
    other.join();
    // One warning for each operation after the failure: the load, the save and the other thread's
    // load. Every event under this target is at warn level.
    EXPECT_EQ(capture.count(lib::kLibraryPoisonedWarning, lib::kLibraryTarget), 3u);
    for (const auto& e : capture.events(lib::kLibraryTarget)) EXPECT_EQ(e.level, slog::Level::Warn);
    return;
  }
  // Runs this test again in a child, where the child_case branch above does the work, and only
  // checks its exit code.
  auto r = ombrel_testing::run_in_child("poisoned");
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

// One thread saves two lists in turn 60 times while two threads load until the saving ends. Every
// load must equal one whole list, and no call may fail.
TEST(LibraryState, ConcurrentSavesAndLoadsNeverSeeAHalfWrittenList) {
  AppDir app;
  const Sources first = {{"a", "/a"}, {"b", "/b"}, {"c", "/c"}, {"d", "/d"}};
  const Sources second = {{"x", "/x"}, {"y", "/y"}};
  ASSERT_TRUE(lib::save_library_state(first));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> failures{0};
  const auto dir = app.dir.path();
  // Wraps a body so it runs under an override pointing at the shared directory. Each new thread
  // needs this because the overrides are thread-scoped.
  auto with_dir = [dir](auto body) {
    return [dir, body] {
      ombrel_library::app_dirs::ScopedThreadOverrides overrides(std::nullopt, std::nullopt, dir);
      body();
    };
  };
  std::thread saver(with_dir([&] {
    for (int i = 0; i < 60; ++i) {
      // Odd rounds save first and even rounds save second, so the loaders see both lists.
      if (!lib::save_library_state(i % 2 ? first : second)) ++failures;
    }
    done = true;
  }));
  std::vector<std::thread> loaders;
  for (int t = 0; t < 2; ++t) {
    loaders.emplace_back(with_dir([&] {
      // do-while makes each loader load at least once, even if the saver has already finished.
      do {
        auto loaded = lib::load_library_state();
        if (!loaded) {
          ++failures;
        } else if (*loaded != first && *loaded != second) {
          ++bad;
        }
      } while (!done);
    }));
  }
  saver.join();
  for (auto& t : loaders) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  // The mapping ends with the roots of both lists, since a save adds entries but never removes
  // them.
  EXPECT_EQ(stored_mapping(app),
            R"([{"root":"/a","source_id":"a"},{"root":"/b","source_id":"b"},{"root":"/c","source_id":"c"},)"
            R"({"root":"/d","source_id":"d"},{"root":"/x","source_id":"x"},{"root":"/y","source_id":"y"}])");
}

}  // namespace
