// Real source folders for the tag tests: sample files with a chosen time,
// and the tags their `.ombrel.db` holds, read back through the storage library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_sources/db/errors.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"

namespace tag_test {

namespace fs = std::filesystem;
namespace db = ombrel_library::sample_sources::db;

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("ombrel-tags-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file of `size` bytes; its time set to `seconds` since 1970 when given.
inline fs::path write_file(const fs::path& path, std::size_t size, std::optional<std::int64_t> seconds = {}) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  if (seconds) {
    const timespec times[2] = {{*seconds, 0}, {*seconds, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  return path;
}

// Relative path to the tags and the time of each row of the source.
struct StoredRow {
  std::vector<std::string> tags;
  std::int64_t modified_ns = 0;
  std::int64_t size = 0;
};
inline std::map<std::string, StoredRow> stored_rows(const fs::path& root) {
  std::map<std::string, StoredRow> out;
  auto opened = db::open_source_db_for_role(root, false, db::SourceDbRole::UiRead);
  if (!opened) {
    EXPECT_EQ(opened.error().kind, db::SourceDbErrorKind::ReadOnlyMissingFile) << db::source_db_error_display(opened.error());
    return out;
  }
  auto rows = db::list_wav_rows(*opened);
  EXPECT_TRUE(rows) << db::source_db_error_display(rows.error());
  if (!rows) return out;
  for (auto& row : *rows) out[row.path.string()] = {row.normal_tags, row.modified_ns, row.file_size};
  return out;
}

inline std::vector<std::string> stored_tags(const fs::path& root, const std::string& relative) {
  auto rows = stored_rows(root);
  auto it = rows.find(relative);
  return it == rows.end() ? std::vector<std::string>{} : it->second.tags;
}

// Runs SQL on the source database, creating it when needed.
inline void exec_sql(const fs::path& root, const std::string& sql) {
  auto opened = db::open_source_db_for_role(root, false, db::SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(opened) << db::source_db_error_display(opened.error());
  auto done = opened->connection.execute_batch(sql);
  ASSERT_TRUE(done);
}

}  // namespace tag_test
