// Real folders for the folder browser tests: files of a given size and age,
// and source databases written through the storage library's write batches.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_app/folder_browser/folder_entry.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"

namespace ombrel_test {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// A fixed "now" for file ages: 2030-01-01 00:00:00 UTC.
inline Clock::time_point fixed_now() {
  return Clock::time_point(std::chrono::sys_days(std::chrono::year(2030) / 1 / 1));
}
inline ombrel::gui_app::folder_browser::WallClock fixed_clock() {
  return [] { return fixed_now(); };
}

// A file of `size` bytes (sparse when large), its parents created.
inline void make_file(const fs::path& path, std::uint64_t size = 0) {
  fs::create_directories(path.parent_path());
  { std::ofstream(path, std::ios::binary) << ""; }
  if (size > 0) fs::resize_file(path, size);
}

// Sets the file's last write to `when`.
inline void set_mtime(const fs::path& path, Clock::time_point when) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[0].tv_nsec = static_cast<long>(ns % 1000000000);
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct DbRow {
  std::string path;  // relative
  std::int8_t rating = 0;
  bool locked = false;
  std::optional<std::uint8_t> collection;
  bool collection_as_text = false;  // stores the text 'three' in the collection column
};

// Writes the rows into the source's `.ombrel.db` in one batch.
inline void write_source_rows(const fs::path& root, const std::vector<DbRow>& rows) {
  namespace db = ombrel_library::sample_sources::db;
  auto opened = db::open_source_db_for_role(root, true, db::SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(opened.has_value()) << db::source_db_error_display(opened.error());
  auto batch = db::begin_source_write_batch(*opened);
  ASSERT_TRUE(batch.has_value());
  for (const auto& row : rows) {
    ASSERT_TRUE(db::ensure_wav_file_row(*batch, row.path, 100, 1).has_value()) << row.path;
    if (row.rating != 0) ASSERT_TRUE(db::set_wav_file_rating(*batch, row.path, row.rating).has_value());
    if (row.locked) ASSERT_TRUE(db::set_wav_file_locked(*batch, row.path, true).has_value());
    if (row.collection) ASSERT_TRUE(db::set_wav_file_collection(*batch, row.path, row.collection).has_value());
    if (row.collection_as_text) {
      ASSERT_TRUE(batch->connection().execute("UPDATE wav_files SET collection = 'three' WHERE path = ?1", row.path));
    }
  }
  ASSERT_TRUE(db::commit_source_write_batch(std::move(*batch)).has_value());
}

}  // namespace ombrel_test
