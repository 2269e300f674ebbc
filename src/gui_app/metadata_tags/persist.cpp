#include "gui_app/metadata_tags/persist.h"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>
#include <limits>
#include <system_error>
#include <utility>

#include "sample_sources/db/errors.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"

namespace ombrel::gui_app::metadata_tags {

namespace db = ombrel_library::sample_sources::db;

std::int64_t modification_time_ns(std::int64_t seconds, std::int64_t nanoseconds) {
  if (seconds < 0 || nanoseconds < 0) return 0;
  constexpr std::int64_t kBillion = 1'000'000'000;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // seconds * 1e9 + ns must stay below 2^63.
  if (seconds > (kMax - nanoseconds) / kBillion) return 0;
  return seconds * kBillion + nanoseconds;
}

std::optional<std::string> persist_sample_tag_change(const TagPersistRequest& request) {
  struct stat info {};
  if (::stat(request.sample_path.c_str(), &info) != 0) {
    const int error = errno;
    return fmt::format("Sample metadata unavailable for {}: {}", request.sample_path.string(),
                       std::system_category().message(error));
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const auto modified = modification_time_ns(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);

  // The user asked for this change of this source: a source inside a
  // personal library folder is written too.
  auto opened = db::open_source_db_for_role(request.source_root, true, db::SourceDbRole::UserMetadataWrite);
  if (!opened) return db::source_db_error_display(opened.error());
  auto batch = db::begin_source_write_batch(*opened);
  if (!batch) return db::source_db_error_display(batch.error());
  // Leaving before the commit drops the batch, which rolls back its writes.
  if (auto ensured = db::ensure_wav_file_row(*batch, request.relative_path, size, modified); !ensured) {
    return db::source_db_error_display(ensured.error());
  }
  for (const auto& tag : request.tags) {
    if (request.add) {
      if (auto added = db::add_wav_file_tag(*batch, request.relative_path, tag); !added) {
        return db::source_db_error_display(added.error());
      }
    } else if (auto removed = db::remove_wav_file_tag(*batch, request.relative_path, tag); !removed) {
      return db::source_db_error_display(removed.error());
    }
  }
  if (auto committed = db::commit_source_write_batch(std::move(*batch)); !committed) {
    return db::source_db_error_display(committed.error());
  }
  return std::nullopt;
}

TagPersistOutcome run_tag_persist_job(TagPersistRequest request) {
  auto error = persist_sample_tag_change(request);
  return TagPersistOutcome{std::move(request.tags), std::move(error), request.add};
}

TagPersistOutcome run_tag_delete_persist_job(std::vector<TagPersistRequest> requests) {
  TagPersistOutcome outcome{{}, std::nullopt, false};
  if (requests.empty()) return outcome;
  outcome.tags = requests.front().tags;
  // Every sample is tried: the cache no longer shows the tag on any of them,
  // so each database that can be written should agree with it.
  std::size_t failures = 0;
  std::optional<std::string> first;
  for (const auto& request : requests) {
    if (auto error = persist_sample_tag_change(request)) {
      ++failures;
      if (!first) first = std::move(error);
    }
  }
  if (first) outcome.error = fmt::format("{} ({} of {} samples not written)", *first, failures, requests.size());
  return outcome;
}

}  // namespace ombrel::gui_app::metadata_tags
