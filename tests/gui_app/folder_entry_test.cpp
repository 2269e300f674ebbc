/*
 * Tests the building blocks of folder-browser rows. These are: file rows built from disk with
 * size, age and kind labels on a fixed clock; the display-name and path-rebasing helpers; the
 * sorted insertion rule for file and folder rows; the sort_orders comparators; and tree operations
 * on copy-on-write nodes. The tree tests hold an earlier handle and check that it is left as it
 * was, while only nodes on the path to a change are replaced. Small helpers build rows with a
 * 10-byte size at the fixed time, so only the fields a case sets differ.
 */
#include "gui_app/folder_browser/folder_entry.h"

#include <gtest/gtest.h>

#include "folder_test_support.h"
#include "gui_app/folder_browser/paths.h"
#include "gui_app/sort_orders.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_browser {
namespace {

using namespace std::chrono_literals;
using ombrel_test::fixed_clock;
using ombrel_test::fixed_now;
using ombrel_test::make_file;
using ombrel_test::set_mtime;
namespace fs = std::filesystem;

TEST(BuildFileEntry, SizesAgesAndKindsOnAFixedClock) {
  ombrel_testing::TempDir dir;
  struct Case {
    std::string name;
    std::optional<std::uint64_t> size;  // none: the file does not exist
    std::optional<std::chrono::seconds> age;  // negative: in the future; none: keep the real time
    std::string size_label, age_label, kind;
    std::uint64_t age_secs;
  };
  // Marks rows whose age is not taken: a missing file, or one dated in the future.
  const std::uint64_t unknown = kUnknownAge;
  // Size labels step by 1024 and round down, so 1048575 bytes, which is 1023.999 KB, shows as
  // "1023 KB" and exactly 1024 shows as "1 KB". Ages under 86400 seconds read "Today", then whole
  // days follow. Kinds go by extension regardless of letter case.
  const std::vector<Case> cases = {
      {"a.wav", 1023, 0s, "1023 B", "Today", "Audio", 0},
      {"b.wav", 1024, 86399s, "1 KB", "Today", "Audio", 86399},
      {"c.wav", 1048575, 86400s, "1023 KB", "1 day", "Audio", 86400},
      {"d.wav", 1048576, 172800s, "1 MB", "2 days", "Audio", 172800},
      {"e.wav", 1073741824, -100s, "1 GB", "Today", "Audio", unknown},
      {"missing.wav", std::nullopt, std::nullopt, "0 B", "-", "Audio", unknown},
      {"KICK.WAV", 1, 10s, "1 B", "Today", "Audio", 10},
      {"x.flac", 1, 10s, "1 B", "Today", "Unsupported audio", 10},
      {"x.mp3", 1, 10s, "1 B", "Today", "Unsupported audio", 10},
      {"x.JPEG", 1, 10s, "1 B", "Today", "Image", 10},
      {"x.md", 1, 10s, "1 B", "Today", "Text", 10},
      {".ombrel.db", 1, 10s, "1 B", "Today", "File", 10},
      {"noext", 1, 10s, "1 B", "Today", "File", 10},
      {"bad.\xff\xfe", 1, 10s, "1 B", "Today", "File", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    // Only existing files get a modification time; the missing case has neither size nor age.
    if (c.size) {
      make_file(path, *c.size);
      set_mtime(path, fixed_now() - *c.age);
    }
    // Rating 2, locked, collection 4. Ages are measured from fixed_now through the given clock.
    const FileEntry row = build_file_entry(path, 2, true, std::uint8_t{4}, fixed_clock());
    EXPECT_EQ(row.size_label, c.size_label);
    EXPECT_EQ(row.age_label, c.age_label);
    EXPECT_EQ(row.age_secs, c.age_secs);
    EXPECT_EQ(row.kind_label, c.kind);
    EXPECT_EQ(row.size, c.size.value_or(0));
    EXPECT_EQ(row.os_path, path);
    EXPECT_EQ(row.path, path_to_lossy_string(path));
    EXPECT_EQ(row.rating, 2);
    EXPECT_TRUE(row.locked);
    EXPECT_EQ(row.collection, std::uint8_t{4});
  }
}

TEST(PathTexts, NamesStemsExtensionsAndRebase) {
  struct Case {
    fs::path path;
    std::string name, stem, extension;
  };
  // A trailing separator is ignored for the name. The extension is the text after the last dot,
  // without the dot. A leading dot alone gives no extension, and a trailing dot gives an empty one
  // and is dropped from the stem.
  const std::vector<Case> cases = {
      {"/s/Kick.wav", "Kick.wav", "Kick", "wav"},
      {"/s/.hidden", ".hidden", ".hidden", ""},
      {"/s/trailing.", "trailing.", "trailing", ""},
      {"/s/a.tar.gz", "a.tar.gz", "a.tar", "gz"},
      {"/s/folder/", "folder", "folder", ""},
      {"/", "/", "/", ""},
      {"/s/bad\xff.wav", "bad\xEF\xBF\xBD.wav", "bad\xEF\xBF\xBD", "wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.native());
    EXPECT_EQ(file_display_name(c.path), c.name);
    EXPECT_EQ(file_stem_display_name(c.path), c.stem);
    EXPECT_EQ(file_extension_string(c.path), c.extension);
  }
  EXPECT_EQ(rebase_path("/s/a/b.wav", "/s/a", "/s/z"), "/s/z/b.wav");
  // The old prefix "/s//a/" still matches "/s/a", and a path equal to the prefix maps to the new
  // prefix itself.
  EXPECT_EQ(rebase_path("/s/a", "/s//a/", "/s/z"), "/s/z");
  EXPECT_EQ(rebase_path("/s/ab/b.wav", "/s/a", "/s/z"), "/s/ab/b.wav");  // whole components only
  EXPECT_EQ(rebase_path("/s/A/b.wav", "/s/a", "/s/z"), "/s/A/b.wav");    // letter case counts
}

// A row of 10 bytes at the fixed time, unlocked and with no collection, so only path and rating
// vary.
FileNode file_row(const fs::path& path, std::int8_t rating = 0) {
  return build_file_entry_from_metadata(path, FileMetadata{10, fixed_now()}, rating, false, std::nullopt, fixed_now());
}

// Builds the entry by value and returns it as a FolderNode.
FolderNode folder(const fs::path& path, std::vector<FolderNode> children = {}, std::vector<FileNode> files = {}) {
  FolderEntry e = empty_folder_tree_node(path);
  e.children = std::move(children);
  e.files = std::move(files);
  return e;
}

std::vector<std::string> names(const std::vector<FileNode>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f->name);
  return out;
}

TEST(InsertionRule, OneTotalOrderAndReplacementOnlyForTheSameOsPath) {
  struct Step {
    fs::path path;
    std::int8_t rating;
    bool changed;
  };
  struct Case {
    std::string title;
    std::vector<Step> steps;
    std::vector<std::string> names;
    std::optional<std::int8_t> first_rating;
  };
  // Kick.wav lands before kick.wav though it was inserted second, so the insertion order is
  // settled by the names, not by arrival.
  const std::vector<Case> cases = {
      {"case-only pair kept in order", {{"/s/kick.wav", 0, true}, {"/s/Kick.wav", 0, true}}, {"Kick.wav", "kick.wav"}, {}},
      {"lowered names first", {{"/s/b.wav", 0, true}, {"/s/A_x.wav", 0, true}, {"/s/Ab.wav", 0, true}},
       {"A_x.wav", "Ab.wav", "b.wav"}, {}},
      {"an equal entry changes nothing", {{"/s/a.wav", 1, true}, {"/s/a.wav", 1, false}}, {"a.wav"}, 1},
      {"same OS path with other fields replaces", {{"/s/a.wav", 1, true}, {"/s/a.wav", 3, true}}, {"a.wav"}, 3},
      {"names differing only in invalid bytes both kept",
       {{"/s/x\xff.wav", 0, true}, {"/s/x\xfe.wav", 0, true}, {"/s/x\xfe.wav", 0, false}},
       {"x\xEF\xBF\xBD.wav", "x\xEF\xBF\xBD.wav"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<FileNode> files;
    // Each step checks the return value, which is true only when the list changed.
    for (const auto& step : c.steps) EXPECT_EQ(upsert_file_row_sorted(files, file_row(step.path, step.rating)), step.changed);
    EXPECT_EQ(names(files), c.names);
    if (c.first_rating) EXPECT_EQ(files.front()->rating, *c.first_rating);
  }
  // Two rows whose keys are the same text keep their own OS paths, in OS byte order.
  std::vector<FileNode> files;
  // Inserted in the opposite order to the result below: the second OS path sorts first by its
  // bytes.
  upsert_file_row_sorted(files, file_row("/s/x\xff.wav"));
  upsert_file_row_sorted(files, file_row("/s/x\xfe.wav"));
  EXPECT_EQ(files[0]->os_path, fs::path("/s/x\xfe.wav"));
  EXPECT_EQ(files[1]->os_path, fs::path("/s/x\xff.wav"));

  // Folders follow the same rule.
  std::vector<FolderNode> children;
  EXPECT_TRUE(insert_child_sorted(children, folder("/s/Drums")));
  // A name that differs only in case is a second row, placed after Drums.
  EXPECT_TRUE(insert_child_sorted(children, folder("/s/drums")));
  EXPECT_FALSE(insert_child_sorted(children, folder("/s/drums")));
  // The same path with different contents replaces the row, so the count stays at two and drums
  // now holds one file.
  EXPECT_TRUE(insert_child_sorted(children, folder("/s/drums", {}, {file_row("/s/drums/k.wav")})));
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->name, "Drums");
  EXPECT_EQ(children[1]->files.size(), 1u);
}

// The path defaults to "/s/" plus the name, so only the path case sets it.
FileEntry sortable(std::string name, std::uint64_t size = 0, std::int8_t rating = 0,
                   std::optional<std::uint8_t> collection = {}, std::uint64_t age = 0, std::string path = {}) {
  FileEntry e;
  e.name = name;
  e.path = path.empty() ? "/s/" + name : path;
  e.extension = file_extension_string(name);
  e.kind_label = "Audio";
  e.size = size;
  e.rating = rating;
  e.collection = collection;
  e.age_secs = age;
  return e;
}

TEST(SortOrders, FileRowsByEveryKeyAndDirection) {
  struct Case {
    std::string key;
    bool descending;
    FileEntry a, b;
    bool a_first;  // whether a sorts strictly before b
    bool b_first;
  };
  // Names compare without letter case, so Kick and kick tie, "apple" precedes "Zed", and "Kick"
  // precedes its longer "kick2". Ties on other keys fall back to the name. An unknown rating is
  // lowest, a missing collection sorts before 0, and an unknown age sorts last ascending and first
  // descending. Paths compare by bytes.
  const std::vector<Case> cases = {
      {"name", false, sortable("kick.wav"), sortable("Kick.wav"), false, false},  // equal: input order kept
      {"name", false, sortable("Kick"), sortable("kick2"), true, false},
      {"name", false, sortable("A_x"), sortable("Ab"), true, false},
      {"name", false, sortable("apple"), sortable("Zed"), true, false},
      {"name", false, sortable("Zed"), sortable("\xC3\x89" "a"), true, false},  // non-ASCII after ASCII letters
      {"name", false, sortable("\xC3\x89" "a"), sortable("\xC3\xA9" "a"), true, false},  // not folded
      {"", false, sortable("a"), sortable("b"), true, false},
      {"Size", false, sortable("a", 1000), sortable("b", 200), true, false},  // unknown key: by name
      {"size", false, sortable("a", 1000), sortable("b", 200), false, true},
      {"size", true, sortable("a", 1000), sortable("b", 200), true, false},
      {"size", false, sortable("a", 5), sortable("b", 5), true, false},
      {"size", true, sortable("a", 5), sortable("b", 5), false, true},  // the tie-break runs backwards too
      {"rating", false, sortable("z", 0, -3), sortable("a", 0, 0), true, false},
      {"rating", false, sortable("z", 0, 0), sortable("a", 0, 3), true, false},
      {"modified", false, sortable("a", 0, 0, {}, kUnknownAge), sortable("b", 0, 0, {}, 5), false, true},
      {"modified", true, sortable("a", 0, 0, {}, kUnknownAge), sortable("b", 0, 0, {}, 5), true, false},
      {"collection", false, sortable("z"), sortable("a", 0, 0, 0), true, false},
      {"collection", false, sortable("a", 0, 0, 5), sortable("z", 0, 0, 0), false, true},
      {"collection", false, sortable("Kick", 0, 0, 2), sortable("kick", 0, 0, 2), false, false},
      {"extension", false, sortable("b.WAV"), sortable("a.wbv"), true, false},
      {"kind", false, sortable("a"), sortable("b"), true, false},
      {"path", false, sortable("x", 0, 0, {}, 0, "/B/x.wav"), sortable("x", 0, 0, {}, 0, "/a/x.wav"), true, false},
  };
  // Each pair is checked both ways, so a tie shows as false in both directions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + (c.descending ? " descending: " : ": ") + c.a.name + " / " + c.b.name);
    EXPECT_EQ(sort_orders::file_row_less(c.key, c.descending, c.a, c.b), c.a_first);
    EXPECT_EQ(sort_orders::file_row_less(c.key, c.descending, c.b, c.a), c.b_first);
  }
  EXPECT_TRUE(sort_orders::range_start_less(0.25, 0.5));
  // Raw bytes put 'B' before 'a', unlike the name order above.
  EXPECT_TRUE(sort_orders::byte_less("B", "a"));
  // Only the display names are compared; the parent folders play no part.
  EXPECT_TRUE(sort_orders::display_name_less_case_insensitive("/z/apple", "/a/Zed"));
}

// root
//   a/         (a.wav rated 1)
//     deep/    (d.wav)
//   b/         (b.wav, notes.txt)
//   r.wav
FolderNode sample_tree() {
  return folder("/s",
                {folder("/s/a", {folder("/s/a/deep", {}, {file_row("/s/a/deep/d.wav")})}, {file_row("/s/a/a.wav", 1)}),
                 folder("/s/b", {}, {file_row("/s/b/b.wav"), file_row("/s/b/notes.txt")})},
                {file_row("/s/r.wav")});
}

TEST(TreeOperations, ChangesCopyOnlyThePathToWhatChanged) {
  FolderNode root = sample_tree();
  // before shares every node with root, while old_copy is a value copy of the root entry used to
  // detect any change.
  const FolderNode before = root;  // a holder of the old tree
  const FolderEntry old_copy = *root;

  // Rebase "a" to "z": the folder takes its new name, everything below its new paths.
  FolderNode a = root->children[0];
  // Only paths and the folder's own name change; file names such as a.wav stay.
  rebase_entry_paths(a, "/s/a", "/s/z");
  EXPECT_EQ(a->name, "z");
  EXPECT_EQ(a->children[0]->path, "/s/z/deep");
  EXPECT_EQ(a->children[0]->name, "deep");
  EXPECT_EQ(a->children[0]->files[0]->path, "/s/z/deep/d.wav");
  EXPECT_EQ(a->children[0]->files[0]->os_path, fs::path("/s/z/deep/d.wav"));
  EXPECT_EQ(a->files[0]->name, "a.wav");
  EXPECT_EQ(root->children[0]->path, "/s/a");  // the handle copy was changed, not the tree

  // Take and remove.
  auto taken = take_folder_entry(root, "/s/a/deep");
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)->files[0]->name, "d.wav");
  EXPECT_FALSE(take_folder_entry(root, "/s/a/deep"));
  EXPECT_FALSE(remove_folder_entry(root, "/s"));  // never the entry itself
  EXPECT_TRUE(remove_folder_entry(root, "/s/b"));
  EXPECT_EQ(root->children.size(), 1u);
  // a is left with no subfolders because deep was taken above.
  EXPECT_TRUE(root->children[0]->children.empty());

  // The old holder still sees the whole old tree, node for node.
  EXPECT_EQ(*before, old_copy);
  EXPECT_EQ(before->children.size(), 2u);
  EXPECT_EQ(before->children[0]->children.size(), 1u);

  // remove_file_rows_where leaves untouched subtrees the same nodes.
  FolderNode tree = sample_tree();
  const FolderNode held = tree;
  // Only notes.txt is not Audio, so the first call removes it and the second finds nothing to
  // remove.
  EXPECT_TRUE(remove_file_rows_where(tree, [](const FileEntry& f) { return f.kind_label != "Audio"; }));
  EXPECT_FALSE(remove_file_rows_where(tree, [](const FileEntry& f) { return f.kind_label != "Audio"; }));
  EXPECT_EQ(names(tree->children[1]->files), std::vector<std::string>{"b.wav"});
  // a was untouched and stays the same node; b was rebuilt, and the held tree still has both of
  // b's files.
  EXPECT_TRUE(tree->children[0].same_node(held->children[0]));
  EXPECT_FALSE(tree->children[1].same_node(held->children[1]));
  EXPECT_EQ(held->children[1]->files.size(), 2u);

  // Rating and lock, rename.
  EXPECT_TRUE(set_file_rating_and_lock(tree, "/s/a/deep/d.wav", -2, true));
  EXPECT_FALSE(set_file_rating_and_lock(tree, "/s/nothing.wav", 1, true));
  EXPECT_EQ(tree->children[0]->children[0]->files[0]->rating, -2);
  EXPECT_TRUE(held->children[0]->children[0]->files[0]->rating == 0);
  // The row is rebuilt at the new path using the clock.
  EXPECT_TRUE(rename_file_entry(tree, "/s/a/a.wav", "/s/a/0.wav", fixed_clock()));
  EXPECT_EQ(tree->children[0]->files[0]->name, "0.wav");
  EXPECT_EQ(tree->children[0]->files[0]->rating, 0);  // a renamed row loses its rating
  // The old path is gone after the rename, so a second rename of it is refused.
  EXPECT_FALSE(rename_file_entry(tree, "/s/a/a.wav", "/s/a/1.wav", fixed_clock()));
}

TEST(TreeOperations, DiscoveredEntriesNeedTheirParent) {
  FolderNode root = folder("/s");
  // Wraps a parent key and either a folder or a file row as a discovery entry for the given
  // source.
  const auto entry = [](std::string parent, std::variant<FolderNode, FileNode> payload) {
    return DiscoveryEntry{make_shared_text("src"), make_shared_text(std::move(parent)), std::move(payload), 1};
  };
  EXPECT_FALSE(insert_discovered_entry(root, entry("/s/a", file_row("/s/a/k.wav"))));  // parent not there yet
  EXPECT_TRUE(insert_discovered_entry(root, entry("/s", folder("/s/a"))));
  const FolderNode shown = root;
  EXPECT_FALSE(insert_discovered_entry(root, entry("/s", folder("/s/a"))));
  EXPECT_TRUE(root.same_node(shown)) << "an insertion that changes nothing copies nothing";
  EXPECT_TRUE(insert_discovered_entry(root, entry("/s/a", file_row("/s/a/k.wav"))));
  EXPECT_EQ(root->children[0]->files.size(), 1u);
  // The insertion copied the path from the root down to a, so shown's a still has no files.
  EXPECT_TRUE(shown->children[0]->files.empty());

  // Searches look below a folder whose key starts the wanted key first, and
  // still find a folder that a rebase left under a key that does not.
  FolderNode odd = folder("/s", {folder("/s/ab"), folder("/s/a", {folder("/elsewhere/x")}), folder("/s/a/b")});
  ASSERT_NE(find_folder_entry(*odd, "/elsewhere/x"), nullptr);
  // /s/a is searched first but does not hold /s/a/b, and the top-level /s/a/b is still found.
  EXPECT_EQ(find_folder_entry(*odd, "/s/a/b")->path, "/s/a/b");
  EXPECT_EQ(find_folder_entry(*odd, "/s/a")->children.size(), 1u);
  // No folder has this key, so the search returns null.
  EXPECT_EQ(find_folder_entry(*odd, "/s/x"), nullptr);
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
