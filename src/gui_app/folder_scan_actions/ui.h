// The UI side of a folder scan: queueing the job "gui-folder-scan", applying
// its progress reports and discovery batches while it runs, and its finished
// tree at the end. Messages of any scan other than the one a source is
// waiting for (an older request number, anything after the finish, a removed
// source) change nothing.
//
// The handlers are generic over the application's message type and reach the
// application state through `FolderBrowserApp`.
#pragma once

#include <chrono>
#include <concepts>
#include <expected>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "application/runtime/task.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/folder_scan_actions/messages.h"
#include "gui_app/folder_scan_actions/walk.h"
#include "gui_app/job_status.h"
#include "logging/contract.h"
#include "logging/setup.h"
#include "support/channel.h"
#include "support/slog.h"

namespace ombrel::gui_app::folder_scan_actions {

inline constexpr corvane::application::runtime::StaticText kScanJobName = "gui-folder-scan";
inline constexpr std::string_view kScanPane = "folder_browser";
inline constexpr std::string_view kPersistAction = "folder_browser.sources.persist";

// What the scan's handlers need of the application state.
template <class App, class Msg>
concept FolderBrowserApp =
    std::constructible_from<Msg, FolderScanProgress> && std::constructible_from<Msg, FolderScanDiscoveryBatch> &&
    std::constructible_from<Msg, FolderScanFinished> &&
    requires(App& app, const std::filesystem::path& root, std::string_view action,
             std::chrono::steady_clock::time_point started) {
      requires std::same_as<decltype(app.folder_browser), folder_browser::FolderBrowserState>;
      requires std::same_as<decltype(app.status_text), std::string>;
      requires std::same_as<decltype(app.job_status), std::optional<JobStatus>>;
      requires std::same_as<decltype(app.job_details_open), bool>;
      requires std::same_as<decltype(app.job_indicator_phase), float>;
      // Unbounded: a send never blocks and fails only when the receiver is gone.
      requires std::same_as<decltype(app.job_message_sender), support::Sender<Msg>>;
      // Refills the tag cache from the source's database; the error's text is shown.
      { app.reload_source_tags(root) } -> std::same_as<std::expected<void, std::string>>;
      // Saves the settings and the source list; reports its own failures.
      app.persist_settings(action, started);
    };

// Sends a scan's messages as the application's messages; a send whose
// receiver is gone drops the message.
template <class Msg>
class SenderSink final : public ScanMessageSink {
 public:
  explicit SenderSink(const support::Sender<Msg>& sender) : sender_(sender) {}
  void send_progress(ScanProgress progress) override {
    (void)sender_.send(Msg(FolderScanProgress{std::move(progress)}));
  }
  void send_batch(DiscoveryBatch batch) override { (void)sender_.send(Msg(FolderScanDiscoveryBatch{std::move(batch)})); }

 private:
  const support::Sender<Msg>& sender_;
};

template <class Msg>
ScanResult run_folder_scan_job(const FolderScanRequest& request, const support::Sender<Msg>& sender) {
  SenderSink<Msg> sink(sender);
  return run_folder_scan_job(request, sink);
}

// Inserts the batch into its source's tree when the source waits for that
// scan; answers whether the tree changed.
bool merge_discovery_batch(folder_browser::FolderBrowserState& state, const DiscoveryBatch& batch);
// Stores the finished tree when the source waits for that scan (and shows it
// when the source is the shown one); false: stale.
bool apply_finished_scan(folder_browser::FolderBrowserState& state, const ScanResult& result);

template <class Msg, class App>
  requires FolderBrowserApp<App, Msg>
void queue_folder_scan(App& app, FolderScanRequest request,
                       corvane::application::runtime::UpdateContext<Msg>& context) {
  const auto started = std::chrono::steady_clock::now();
  const std::string root = folder_browser::path_to_lossy_string(request.root);
  app.job_status = JobStatus{request.source_id, request.label, "Queued", root, request.scan_request, 0, 0};
  app.status_text = fmt::format("Scanning source {}", request.label);
  slog::info(kScanTarget, "default gui: folder scan queued",
             {{"source", request.label}, {"root", root}, {"task_id", request.scan_request}});
  logging::emit_action_event("folder_browser.scan.queue", kScanPane, request.label, "queued", started, std::nullopt);
  corvane::application::runtime::push_task(
      context, kScanJobName,
      [sender = app.job_message_sender, request = std::move(request)]() mutable -> Msg {
        return Msg(FolderScanFinished{run_folder_scan_job(request, sender)});
      });
}

template <class Msg, class App>
  requires FolderBrowserApp<App, Msg>
void apply_scan_progress(App& app, ScanProgress progress) {
  const auto started = std::chrono::steady_clock::now();
  const auto& sources = app.folder_browser.sources;
  const bool current = std::ranges::any_of(sources, [&](const folder_browser::BrowserSource& s) {
    return s.id == progress.source_id && s.scan_active && s.scan_request == progress.task_id;
  });
  if (!current) return;
  const std::string kind = progress.kind;
  app.job_status = std::move(progress);
  logging::emit_action_event("folder_browser.scan.progress", kScanPane, kind, "active", started, std::nullopt);
}

template <class Msg, class App>
  requires FolderBrowserApp<App, Msg>
void apply_scan_discovery_batch(App& app, const DiscoveryBatch& batch) {
  const auto started = std::chrono::steady_clock::now();
  merge_discovery_batch(app.folder_browser, batch);
  if (logging::is_debug_logging_enabled()) {
    slog::debug(logging::kActionDebugTarget, "Folder browser scan discovery batch applied",
                {{"event", "action_detail"},
                 {"action", "folder_browser.scan.discovery_batch"},
                 {"pane", kScanPane},
                 {"item_count", batch.entries.size()}});
  }
  // "applied" whether or not the batch changed anything.
  logging::emit_action_event("folder_browser.scan.discovery_batch", kScanPane, std::nullopt, "applied", started,
                             std::nullopt);
}

template <class Msg, class App>
  requires FolderBrowserApp<App, Msg>
void apply_scan_finish(App& app, const ScanResult& result) {
  const auto started = std::chrono::steady_clock::now();
  if (!apply_finished_scan(app.folder_browser, result)) {
    logging::emit_action_event("folder_browser.scan.finish", kScanPane, result.label, "stale", started, std::nullopt);
    return;
  }
  app.job_status.reset();
  app.job_details_open = false;
  app.job_indicator_phase = 0.0f;
  app.status_text =
      fmt::format("Loaded source {}: {} files in {} folders", result.label, result.file_count, result.folder_count);
  slog::info(kScanTarget, "default gui: folder scan finished",
             {{"source", result.label}, {"file_count", result.file_count}, {"folder_count", result.folder_count}});
  logging::emit_action_event("folder_browser.scan.finish", kScanPane, result.label, "success", started, std::nullopt);

  std::optional<std::filesystem::path> root;
  for (const auto& source : app.folder_browser.sources) {
    if (source.id == result.source_id) {
      root = source.root;
      break;
    }
  }
  if (root) {
    if (auto reloaded = app.reload_source_tags(*root); !reloaded) {
      app.status_text = fmt::format("Tags not loaded: {}", reloaded.error());
    }
  }
  app.persist_settings(kPersistAction, started);
}

}  // namespace ombrel::gui_app::folder_scan_actions
