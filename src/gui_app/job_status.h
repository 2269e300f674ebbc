// The status of the background job shown in the status bar and the
// job-details popover. A folder scan's progress report has exactly this shape
// and replaces it whole.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel::gui_app {

struct JobStatus {
  std::string source_id;
  std::string source;   // shown as "Source: {}"
  std::string kind;     // shown first in the status line and as "Type: {}"
  std::string current;  // shown as "Current: {}"
  std::uint64_t task_id = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0: the size of the job is unknown

  friend bool operator==(const JobStatus&, const JobStatus&) = default;
};

}  // namespace ombrel::gui_app
