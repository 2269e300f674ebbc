// The records of a folder scan: what a scan is started with, what it streams
// to the UI thread while it runs, and what it returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/job_status.h"

namespace ombrel::gui_app::folder_scan_actions {

inline constexpr std::string_view kScanTarget = "ombrel::gui_app::folder_scan_actions";

struct FolderScanRequest {
  std::string source_id;
  std::string label;
  std::filesystem::path root;
  std::uint64_t scan_request = 0;
};

// One progress report: the job status it replaces, whole.
using ScanProgress = JobStatus;

using folder_browser::DiscoveryEntry;

struct DiscoveryBatch {
  std::string source_id;
  std::vector<DiscoveryEntry> entries;
  std::uint64_t scan_request = 0;
};

struct ScanResult {
  std::string source_id;
  std::string label;
  folder_browser::FolderNode root;
  std::uint64_t scan_request = 0;
  std::uint64_t file_count = 0;
  std::uint64_t folder_count = 0;  // subfolders visited, the root not counted
};

// The application messages a scan produces; the application's message type
// is constructible from each.
struct FolderScanProgress {
  ScanProgress progress;
};
struct FolderScanDiscoveryBatch {
  DiscoveryBatch batch;
};
struct FolderScanFinished {
  ScanResult result;
};

}  // namespace ombrel::gui_app::folder_scan_actions
