/*
 * Tests the folder walk and the database row index that fills file entries. Each folder shape is
 * walked twice, by load_source_folder_tree and by run_folder_scan_job streaming into a
 * RecordingSink, and both must build the same tree. The cases fix the depth limit, the 80-folder
 * cap, name order, kind labels, listed dot files, skipped special files, followed links and
 * non-UTF-8 names. They also check that the batches carry each file once. The ScanRowMap tests tie
 * scanned_row_key to db::wav_path_key of the relative path, pin ScanRowIndex lookups, and check
 * that read_source_row_index matches a per-row build and reaches the file entries.
 */
#include "gui_app/folder_scan_actions/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "folder_test_support.h"
#include "sample_sources/db/keys.h"
#include "sample_sources/db/read.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app::folder_scan_actions {
namespace {

namespace fs = std::filesystem;
namespace db = ombrel_library::sample_sources::db;
using folder_browser::FileEntry;
using folder_browser::FolderEntry;
using folder_browser::FolderNode;
using ombrel_test::DbRow;
using ombrel_test::fixed_clock;
using ombrel_test::make_file;

// Keeps everything a scan sends.
struct RecordingSink final : ScanMessageSink {
  std::vector<ScanProgress> progress;
  std::vector<DiscoveryBatch> batches;
  void send_progress(ScanProgress p) override { progress.push_back(std::move(p)); }
  void send_batch(DiscoveryBatch b) override { batches.push_back(std::move(b)); }
};

std::vector<std::string> child_names(const FolderEntry& e) {
  std::vector<std::string> out;
  for (const auto& c : e.children) out.push_back(c->name);
  return out;
}
std::vector<std::string> file_names(const FolderEntry& e) {
  std::vector<std::string> out;
  for (const auto& f : e.files) out.push_back(f->name);
  return out;
}
std::size_t count_files(const FolderEntry& e) {
  std::size_t n = e.files.size();
  for (const auto& c : e.children) n += count_files(*c);
  return n;
}
// Counts every folder below e, not e itself.
std::size_t count_folders(const FolderEntry& e) {
  std::size_t n = e.children.size();
  for (const auto& c : e.children) n += count_folders(*c);
  return n;
}

TEST(FolderWalks, BothWalksGiveTheSameTreeOverEveryShape) {
  struct Case {
    std::string title;
    std::function<void(const fs::path&)> make;
    std::function<void(const fs::path& root, const FolderEntry& tree)> check;
    std::uint64_t folder_count;
  };
  const std::vector<Case> cases = {
      {"a chain of five nested folders",
       [](const fs::path& r) { make_file(r / "l1/l2/l3/l4/l5/deep.wav"); },
       [](const fs::path&, const FolderEntry& t) {
         // l1/l2/l3: the third level is the deepest one kept in the tree.
         const FolderEntry& l3 = *t.children.at(0)->children.at(0)->children.at(0);
         EXPECT_EQ(l3.name, "l3");
         EXPECT_TRUE(l3.children.empty()) << "the fourth level is not in the tree";
         // deep.wav lies under l5, below the kept levels, so the tree has no files at all.
         EXPECT_EQ(count_files(t), 0u);
       },
       4},  // the fourth level is counted, its contents are not
      {"d000..d099 gives d000..d079",
       [](const fs::path& r) {
         for (int i = 0; i < 100; ++i) {
           char name[8];
           // Zero-padded names sort in numeric order, so the kept 80 are exactly d000 to d079.
           // folder_count is 80 too, so folders past the cap are not counted.
           std::snprintf(name, sizeof name, "d%03d", i);
           fs::create_directories(r / name);
         }
       },
       [](const fs::path&, const FolderEntry& t) {
         ASSERT_EQ(t.children.size(), 80u);
         EXPECT_EQ(t.children.front()->name, "d000");
         EXPECT_EQ(t.children.back()->name, "d079");
       },
       80},
      {"b, A, a1 list as A, a1, b",
       [](const fs::path& r) {
         for (const char* n : {"b", "A", "a1"}) make_file(r / n);
         for (const char* n : {"b", "A", "a1"}) fs::create_directories(r / "dirs" / n);
       },
       [](const fs::path&, const FolderEntry& t) {
         // Files and folders come out in the same order whatever order they were created in.
         // folder_count 4 counts "dirs" plus its three children.
         EXPECT_EQ(file_names(t), (std::vector<std::string>{"A", "a1", "b"}));
         EXPECT_EQ(child_names(*t.children.at(0)), (std::vector<std::string>{"A", "a1", "b"}));
       },
       4},
      {"a.txt before b.wav, only b.wav Audio",
       [](const fs::path& r) {
         make_file(r / "b.wav");
         make_file(r / "a.txt");
       },
       [](const fs::path&, const FolderEntry& t) {
         // Listed by name, not creation order; the kind label differs by extension.
         ASSERT_EQ(file_names(t), (std::vector<std::string>{"a.txt", "b.wav"}));
         EXPECT_EQ(t.files[0]->kind_label, "Text");
         EXPECT_EQ(t.files[1]->kind_label, "Audio");
       },
       0},
      {"hidden files and the database files are listed",
       [](const fs::path& r) {
         for (const char* n : {".hidden", ".ombrel.db", ".ombrel.db-wal", ".ombrel.db-shm"}) make_file(r / n, 5);
       },
       [](const fs::path&, const FolderEntry& t) {
         // No dot file is filtered, including the database and its -shm and -wal files.
         EXPECT_EQ(file_names(t), (std::vector<std::string>{".hidden", ".ombrel.db", ".ombrel.db-shm", ".ombrel.db-wal"}));
       },
       0},
      {"a FIFO and a broken link are neither folder nor file",
       [](const fs::path& r) {
         fs::create_directories(r);
         // The FIFO and the dangling symlink appear neither among files nor among children; only
         // x.wav is listed.
         ASSERT_EQ(::mkfifo((r / "pipe").c_str(), 0600), 0);
         fs::create_symlink(r / "nowhere", r / "broken");
         make_file(r / "x.wav");
       },
       [](const fs::path&, const FolderEntry& t) {
         EXPECT_EQ(file_names(t), std::vector<std::string>{"x.wav"});
         EXPECT_TRUE(t.children.empty());
       },
       0},
      {"a link to a folder is followed",
       [](const fs::path& r) {
         make_file(r.parent_path() / "elsewhere/x.wav", 7);
         fs::create_directories(r);
         // The link is listed under its own name and counted as one folder. Its file keeps an
         // os_path through the link and the target's size of 7.
         fs::create_directory_symlink(r.parent_path() / "elsewhere", r / "linked");
       },
       [](const fs::path& r, const FolderEntry& t) {
         ASSERT_EQ(child_names(t), std::vector<std::string>{"linked"});
         ASSERT_EQ(file_names(*t.children[0]), std::vector<std::string>{"x.wav"});
         EXPECT_EQ(t.children[0]->files[0]->os_path, r / "linked/x.wav");
         EXPECT_EQ(t.children[0]->files[0]->size, 7u);
       },
       1},
      {"a file name that is not UTF-8",
       [](const fs::path& r) { make_file(r / "n\xff.wav", 3); },
       [](const fs::path& r, const FolderEntry& t) {
         ASSERT_EQ(t.files.size(), 1u);
         const FileEntry& row = *t.files[0];
         // The display name differs from the raw bytes, while os_path keeps the raw bytes, which
         // the open below proves still reach the file.
         EXPECT_EQ(row.name, "n\xEF\xBF\xBD.wav");
         EXPECT_EQ(row.os_path, r / "n\xff.wav");
         const int fd = ::open(row.os_path.c_str(), O_RDONLY);
         EXPECT_GE(fd, 0) << "the row's OS path opens the real file";
         if (fd >= 0) ::close(fd);
         EXPECT_EQ(row.size, 3u);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ombrel_testing::TempDir dir;
    const fs::path root = dir / "src";
    c.make(root);
    // Both walks get the same fixed clock, so any field computed from the current time agrees
    // between them.
    const FolderNode sync = load_source_folder_tree(root, fixed_clock());
    RecordingSink sink;
    const ScanResult scanned = run_folder_scan_job({"id", "src", root, 5}, sink, fixed_clock());
    EXPECT_EQ(*scanned.root, *sync) << "both walks build one tree";
    EXPECT_EQ(scanned.root->path, folder_browser::path_to_lossy_string(root));
    c.check(root, *sync);
    EXPECT_EQ(scanned.folder_count, c.folder_count);
    EXPECT_EQ(scanned.file_count, count_files(*sync));
    std::size_t discovered_files = 0;
    for (const auto& batch : sink.batches) {
      EXPECT_EQ(batch.scan_request, 5u);
      // Counts file payloads over all batches; with the check below, each file is sent exactly
      // once.
      for (const auto& e : batch.entries) discovered_files += std::holds_alternative<folder_browser::FileNode>(e.payload);
    }
    EXPECT_EQ(discovered_files, count_files(*sync)) << "every file row was sent once";
    // folder_count can exceed the folders in the tree, since fourth-level folders are counted but
    // not kept.
    EXPECT_GE(scanned.folder_count, count_folders(*sync));
  }
}

// A missing root yields its empty node, no batches and a single progress message at 0 of 0. The
// synchronous walk yields the same node.
TEST(FolderWalks, AMissingRootGivesTheRootAlone) {
  ombrel_testing::TempDir dir;
  RecordingSink sink;
  const ScanResult r = run_folder_scan_job({"id", "gone", dir / "gone", 1}, sink);
  EXPECT_EQ(*r.root, folder_browser::empty_folder_tree_node(dir / "gone"));
  EXPECT_EQ(r.file_count, 0u);
  EXPECT_EQ(r.folder_count, 0u);
  EXPECT_TRUE(sink.batches.empty());
  ASSERT_EQ(sink.progress.size(), 1u);
  EXPECT_EQ(sink.progress[0], (ScanProgress{"id", "gone", "Scanning", (dir / "gone").string(), 1, 0, 0}));
  EXPECT_EQ(*load_source_folder_tree(dir / "gone"), folder_browser::empty_folder_tree_node(dir / "gone"));
}

// The map as it was built row by row: the listing, then one collection query per row.
ScanRowIndex per_row_map(const fs::path& root) {
  ScanRowIndex index;
  auto opened = db::open_source_db_for_role(root, false, db::SourceDbRole::UiRead);
  // A missing database or a failed listing gives an empty index.
  if (!opened) return index;
  auto rows = db::list_wav_rows(*opened);
  if (!rows) return index;
  for (const auto& row : *rows) {
    // A failed collection read is stored as no collection.
    auto slot = db::read_wav_collection(*opened, row.path);
    index.insert_or_assign(*db::wav_path_key(row.path), {row.locked, row.rating, slot ? *slot : std::nullopt});
  }
  return index;
}

// For each path, the expected key is the path relative to root, given by db::wav_path_key. Paths
// outside root get no key. For example "/lib/SamplesX/y.wav" becomes "../SamplesX/y.wav" and gets
// none, even though its text starts with the root's text.
TEST(ScanRowMap, AFilesLookupKeyIsTheRowKeyOfItsRelativePath) {
  const fs::path root = "/lib/Samples";
  for (const char* p : {"/lib/Samples/a/b.wav", "/lib/Samples/b.WAV", "/lib/Samples/n\xff.wav", "/lib/Samples/a\\b.wav",
                        "/lib/Samples/C:x.wav", "/lib/Samples//a/./b.wav", "/lib/Samples/a/", "/lib/Other/x.wav",
                        "/lib/Samples", "/lib/SamplesX/y.wav"}) {
    SCOPED_TRACE(p);
    const fs::path file(p);
    std::optional<std::string> expected;
    const fs::path rel = file.lexically_relative(root);
    if (!rel.empty() && *rel.begin() != "..") {
      if (auto key = db::wav_path_key(rel)) expected = *key;
    }
    EXPECT_EQ(scanned_row_key(file, root), expected);
    // A trailing slash on the root gives the same key.
    EXPECT_EQ(scanned_row_key(file, "/lib/Samples/"), expected);
  }
}

TEST(ScanRowMap, TheIndexFindsEveryKeyInAnyInsertionOrder) {
  ScanRowIndex index;
  index.insert_or_assign("b/x.wav", {true, 1, {}});
  index.insert_or_assign("a.wav", {false, 2, {}});
  index.insert_or_assign("b/a.wav", {false, 3, {}});
  // Reinserting a key replaces its row, so the size stays 3.
  index.insert_or_assign("b/x.wav", {false, -1, 4});  // a later row replaces an earlier one
  EXPECT_EQ(index.size(), 3u);
  ASSERT_NE(index.find("b/x.wav"), nullptr);
  EXPECT_EQ(*index.find("b/x.wav"), (ScanRowInfo{false, -1, 4}));
  EXPECT_EQ(index.find("b/a.wav")->rating, 3);
  EXPECT_EQ(index.find("a.wav")->rating, 2);
  EXPECT_EQ(index.find("x.wav"), nullptr);
  // A folder name is not a row key. folder("b") instead gives the rows under b, here b/x.wav and
  // b/a.wav.
  EXPECT_EQ(index.find("b"), nullptr);
  ASSERT_NE(index.folder("b"), nullptr);
  EXPECT_EQ(index.folder("b")->rows.size(), 2u);
}

TEST(ScanRowMap, DatabaseRowsMergeIntoTheFileRows) {
  ombrel_testing::TempDir dir;
  const fs::path root = dir / "src";
  for (const char* f : {"a/locked.wav", "slot9.wav", "null.wav", "text.wav", "plain.wav", "other.wav"}) make_file(root / f, 1);
  // DbRow fields are path, rating, locked, collection and collection_as_text; other.wav gets no
  // row.
  ombrel_test::write_source_rows(root, {{"a/locked.wav", 2, true, 3},
                                        {"slot9.wav", -1, true, 9},
                                        {"null.wav", 1, true, std::nullopt},
                                        {"text.wav", 3, true, std::nullopt, true},
                                        {"plain.wav", 0, false, std::nullopt}});
  const ScanRowIndex index = read_source_row_index(root);
  // The single-statement index must equal the per-row build. It holds 5 entries because other.wav
  // has no row.
  EXPECT_EQ(index, per_row_map(root)) << "one statement gives the per-row map";
  EXPECT_EQ(index.size(), 5u);

  const FolderNode tree = load_source_folder_tree(root);
  struct Expect {
    std::string name;
    bool locked;
    std::int8_t rating;
    std::optional<std::uint8_t> collection;
  };
  // The root's audio files in name order. other.wav has no row and keeps the defaults. slot9.wav's
  // 9 and text.wav's text both come out as no collection, while the other fields of those rows
  // still apply.
  const std::vector<Expect> expected = {{"null.wav", true, 1, {}},  {"other.wav", false, 0, {}},
                                        {"plain.wav", false, 0, {}}, {"slot9.wav", true, -1, {}},
                                        {"text.wav", true, 3, {}}};
  std::vector<Expect> seen;
  for (const auto& f : tree->files) {
    if (f->kind_label == "Audio") seen.push_back({f->name, f->locked, f->rating, f->collection});
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(seen[i].name, expected[i].name);
    EXPECT_EQ(seen[i].locked, expected[i].locked);
    EXPECT_EQ(seen[i].rating, expected[i].rating);
    EXPECT_EQ(seen[i].collection, expected[i].collection);
  }
  // a/locked.wav is the only file in folder a; its collection 3 is kept.
  const FileEntry& locked = *tree->children.at(0)->files.at(0);
  EXPECT_TRUE(locked.locked);
  EXPECT_EQ(locked.rating, 2);
  EXPECT_EQ(locked.collection, std::uint8_t{3});

  // Without a database every row has the defaults, and none is created.
  ombrel_testing::TempDir bare;
  make_file(bare / "x.wav");
  // Without a database the index is empty, the files keep default ratings and locks, and reading
  // creates no database file.
  EXPECT_TRUE(read_source_row_index(bare.path()).empty());
  const FolderNode plain = load_source_folder_tree(bare.path());
  EXPECT_EQ(plain->files.at(0)->rating, 0);
  EXPECT_FALSE(plain->files.at(0)->locked);
  EXPECT_FALSE(fs::exists(bare / ".ombrel.db"));
}

}  // namespace
}  // namespace ombrel::gui_app::folder_scan_actions
