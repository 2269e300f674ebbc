// Writing tag changes into the samples' source databases, off the UI thread.
// Each write opens its own connection and does everything for one sample in
// one write batch, so a failed write leaves that sample's row as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/metadata_tags/persist_outcome.h"

namespace ombrel::gui_app::metadata_tags {

inline constexpr std::string_view kTagPersistJob = "gui-metadata-tag-persist";
inline constexpr std::string_view kTagDeletePersistJob = "gui-metadata-tag-delete-persist";

struct TagPersistRequest {
  std::filesystem::path sample_path;    // read for its size and modification time
  std::filesystem::path source_root;    // whose database is written
  std::filesystem::path relative_path;  // the row key
  std::vector<std::string> tags;        // in stored form, written in order
  bool add = true;                      // false: remove them
  friend bool operator==(const TagPersistRequest&, const TagPersistRequest&) = default;
};

// The file's modification time as nanoseconds since 1970; 0 before 1970 and
// from 2^63 ns on.
std::int64_t modification_time_ns(std::int64_t seconds, std::int64_t nanoseconds);

// Writes one request; the first failure's text, or none.
std::optional<std::string> persist_sample_tag_change(const TagPersistRequest& request);

// "gui-metadata-tag-persist": one request.
TagPersistOutcome run_tag_persist_job(TagPersistRequest request);
// "gui-metadata-tag-delete-persist": one request per sample that carried a
// deleted tag. Every request is tried; the error is the first failure's text
// with the count of samples not written.
TagPersistOutcome run_tag_delete_persist_job(std::vector<TagPersistRequest> requests);

}  // namespace ombrel::gui_app::metadata_tags
