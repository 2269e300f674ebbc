// The sample list's orders as the list shows them (`sorted_folder_files` over
// a folder's rows), the column choice that changes them, and comparisons that
// allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../allocation_counter.h"
#include "../browser_tree_support.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/sort_orders.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/update.h"

namespace ombrel::gui_app {
namespace {

namespace fb = folder_browser;
namespace fs = std::filesystem;
using fb::FileEntry;

// The defaults give size 10, rating 0, no collection and age 100, so a case sets only the fields
// its key compares. The table writes fields by position in this order.
struct Row {
  std::string name;
  std::uint64_t size = 10;
  std::int8_t rating = 0;
  std::optional<std::uint8_t> collection;
  std::uint64_t age = 100;  // seconds since the last write; kUnknownAge: unreadable
};

// Builds one folder at /lib holding the rows as given, and a state that shows that folder.
fb::FolderBrowserState showing(const std::vector<Row>& rows) {
  const fs::path root = "/lib";
  std::vector<fb::FileNode> files;
  for (const Row& r : rows) {
    fb::FileEntry e = *ombrel_test::file_row(root / r.name);
    e.size = r.size;
    e.rating = r.rating;
    e.collection = r.collection;
    e.age_secs = r.age;
    e.kind_label = "Audio";  // every row listed, whatever its extension
    files.push_back(std::move(e));
  }
  fb::FolderEntry folder = fb::empty_folder_tree_node(root);
  // The folder's own row order, not re-sorted: ties must keep it.
  folder.files = std::move(files);
  return ombrel_test::state_showing(fb::FolderNode(std::move(folder)), root);
}

// Sets the key and direction, then reads the names in the order sorted_folder_files lists them.
std::vector<std::string> listed(fb::FolderBrowserState& state, std::string key, bool descending) {
  state.sort_key = std::move(key);
  state.sort_descending = descending;
  std::vector<std::string> names;
  for (const FileEntry* row : fb::sorted_folder_files(state)) names.push_back(row->name);
  return names;
}

using Names = std::vector<std::string>;

TEST(SortOrders, TheSampleListByEveryKeyAndDirection) {
  struct Case {
    const char* what;
    std::vector<Row> rows;  // in folder order
    std::string key;
    bool descending;
    Names expected;
  };
  const std::uint64_t unknown = fb::kUnknownAge;
  // Under name, names that differ only in case stay tied and keep folder order in both directions.
  // Under size, a tie falls back to an order that descending reverses too, so a and b come out b
  // first. Age counts seconds since the write, so ascending modified puts 9000 before 5. A key
  // that matches no column exactly, like "Size" or "", orders by name.
  const std::vector<Case> cases = {
      {"empty", {}, "name", false, {}},
      {"one", {{"a.wav"}}, "size", true, {"a.wav"}},
      {"name ties keep folder order", {{"beta.wav"}, {"Alpha.wav"}, {"alpha.wav"}}, "name", false,
       {"Alpha.wav", "alpha.wav", "beta.wav"}},
      {"name descending, ties still in folder order", {{"beta.wav"}, {"Alpha.wav"}, {"alpha.wav"}}, "name", true,
       {"beta.wav", "Alpha.wav", "alpha.wav"}},
      {"path by bytes", {{"apple.wav"}, {"Zeta.wav"}}, "path", false, {"Zeta.wav", "apple.wav"}},
      {"name folds case", {{"Zeta.wav"}, {"apple.wav"}}, "name", false, {"apple.wav", "Zeta.wav"}},
      {"size descending reverses the tie-break", {{"a.wav", 5}, {"b.wav", 5}, {"c.wav", 9}}, "size", true,
       {"c.wav", "b.wav", "a.wav"}},
      {"modified: older first, unreadable last",
       {{"new.wav", 10, 0, {}, 5}, {"bad.wav", 10, 0, {}, unknown}, {"old.wav", 10, 0, {}, 9000}}, "modified", false,
       {"old.wav", "new.wav", "bad.wav"}},
      {"modified descending: unreadable first",
       {{"new.wav", 10, 0, {}, 5}, {"bad.wav", 10, 0, {}, unknown}, {"old.wav", 10, 0, {}, 9000}}, "modified", true,
       {"bad.wav", "new.wav", "old.wav"}},
      {"collection: none first, then by index",
       {{"five.wav", 10, 0, 5}, {"none.wav"}, {"zero.wav", 10, 0, 0}}, "collection", false,
       {"none.wav", "zero.wav", "five.wav"}},
      {"rating low to high", {{"c.wav", 10, 3}, {"a.wav", 10, 0}, {"b.wav", 10, -3}}, "rating", false,
       {"b.wav", "a.wav", "c.wav"}},
      {"extension: WAV equals wav, none first", {{"b.WAV"}, {"a.wav"}, {"noext"}}, "extension", false,
       {"noext", "a.wav", "b.WAV"}},
      {"unknown key Size: by name", {{"b.wav", 1}, {"a.wav", 9}}, "Size", false, {"a.wav", "b.wav"}},
      {"empty key: by name", {{"b.wav", 1}, {"a.wav", 9}}, "", false, {"a.wav", "b.wav"}},
      // Only A-Z fold: capital E acute (C3 89) sorts before small e acute (C3 A9).
      {"accents are not folded", {{"\xC3\xA9" "a.wav"}, {"\xC3\x89" "a.wav"}}, "name", false,
       {"\xC3\x89" "a.wav", "\xC3\xA9" "a.wav"}},
  };
  // Each case builds its own state from its rows.
  for (const Case& c : cases) {
    fb::FolderBrowserState state = showing(c.rows);
    EXPECT_EQ(listed(state, c.key, c.descending), c.expected) << c.what;
  }
}

TEST(SortOrders, CompareSampleRowsReversesWholeAndKeepsTiesEqual) {
  fb::FolderBrowserState state = showing({{"Kick.wav", 5}, {"kick.wav", 5}, {"a.wav", 7}});
  const fb::FolderEntry& folder = *state.tree[0];
  const FileEntry& upper = *folder.files[0];
  const FileEntry& lower = *folder.files[1];
  const FileEntry& other = *folder.files[2];
  for (bool descending : {false, true}) {
    state.sort_key = "size";
    state.sort_descending = descending;
    // Kick.wav and kick.wav tie on size, and their names differ only in case, so they stay
    // equivalent in both directions. Only the strict order against a.wav flips.
    EXPECT_EQ(sort_orders::compare_sample_rows(state, upper, lower), std::weak_ordering::equivalent);
    EXPECT_EQ(sort_orders::compare_sample_rows(state, upper, other),
              descending ? std::weak_ordering::greater : std::weak_ordering::less);
  }
  // Only letters fold, so "ABC" equals "abc", and a proper prefix sorts first.
  EXPECT_EQ(sort_orders::compare_case_insensitive("ABC", "abc"), std::strong_ordering::equal);
  EXPECT_EQ(sort_orders::compare_case_insensitive("ab", "abc"), std::strong_ordering::less);
  EXPECT_EQ(sort_orders::compare_case_insensitive("[", "a"), std::strong_ordering::less) << "'[' is 0x5B, 'a' 0x61";
  EXPECT_EQ(sort_orders::compare_case_insensitive("[", "A"), std::strong_ordering::less) << "A folds to a";
}

TEST(SortOrders, ComparisonsAllocateNothing) {
  std::vector<Row> rows;
  // Names, sizes, ratings, collections and ages repeat across the 64 rows, so many pairs tie and
  // every tie-break path runs.
  for (int i = 0; i < 64; ++i) {
    rows.push_back({"Sample number " + std::to_string(i % 7) + " with a long name.WAV", static_cast<std::uint64_t>(i % 3),
                    static_cast<std::int8_t>(i % 7 - 3), i % 2 ? std::optional<std::uint8_t>(i % 6) : std::nullopt,
                    static_cast<std::uint64_t>(i)});
  }
  fb::FolderBrowserState state = showing(rows);
  const auto list = fb::sorted_folder_files(state);
  std::size_t calls = 0;
  // Counting starts after the list is built, so only the key assignments and the 64 by 64
  // comparisons per key and direction are measured. "kind" and "other" are not used in the order
  // table above.
  ombrel_testing::AllocationCount count;
  for (const char* key : {"name", "size", "kind", "path", "rating", "modified", "extension", "collection", "other"}) {
    for (bool descending : {false, true}) {
      state.sort_key = key;  // short keys stay in the string's own buffer
      state.sort_descending = descending;
      for (const FileEntry* a : list) {
        for (const FileEntry* b : list) {
          (void)sort_orders::compare_sample_rows(state, *a, *b);
          ++calls;
        }
      }
    }
  }
  EXPECT_EQ(count.seen(), 0u) << "over " << calls << " comparisons";
}

TEST(SortOrders, ChoosingAColumnFlipsOrStartsAscending) {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  app.browser = showing({{"a.wav"}});
  // Each choice runs the full update path with a new context, then returns the key and direction
  // it left.
  const auto choose = [&](const char* key) {
    UpdateContext context;
    update(app, messages::FolderBrowser{fb::FolderBrowserMessage{fb::FolderBrowserMessage::SortBy{key}}}, context);
    return std::pair(app.browser.sort_key, app.browser.sort_descending);
  };
  EXPECT_EQ(choose("size"), std::pair(std::string("size"), false));
  EXPECT_EQ(choose("size"), std::pair(std::string("size"), true));
  EXPECT_EQ(choose("size"), std::pair(std::string("size"), false)) << "twice returns to the first direction";
  EXPECT_EQ(choose("size"), std::pair(std::string("size"), true));
  EXPECT_EQ(choose("rating"), std::pair(std::string("rating"), false)) << "another column starts ascending";
}

TEST(SortOrders, ExtractedRangesByStartUnderTheTotalOrder) {
  std::vector<std::pair<double, int>> ranges = {{0.5, 1}, {0.0, 2}, {-0.0, 3}, {0.5, 4}, {0.25, 5}};
  // Plain < would treat -0.0 and 0.0 as equal and keep 2 before 3. Under range_start_less, 3 comes
  // first, and the stable sort keeps 1 before 4 at 0.5.
  std::ranges::stable_sort(ranges, [](const auto& a, const auto& b) { return sort_orders::range_start_less(a.first, b.first); });
  std::vector<int> order;
  for (const auto& r : ranges) order.push_back(r.second);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 5, 1, 4})) << "negative zero first; equal starts keep their order";
}

}  // namespace
}  // namespace ombrel::gui_app
