/*
 * Moves sample files across the application's edge and keeps internal drags in step with the UI.
 * Selected files go to the clipboard, and a WAV dropped on the waveform from outside is copied
 * with copy_to_free_name into the drop folder, then listed, selected and loaded. A drag starts in
 * begin_row_drag, which hands the start to folder_browser and then to begin_sample_drag; that
 * pushes the preview and an external drag payload, whose result later reaches
 * apply_external_drag_outcome. Drops on folder rows and the end of an extracted range's drag are
 * handled by their own functions. Each user action sets app.status and logs an action event timed
 * from its start.
 */
#include "gui_app/actions/files_and_drags.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "gui_app/folder_browser/clipboard.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/internal_drag.h"
#include "gui_app/folder_browser/moves.h"
#include "gui_app/folder_browser/paths.h"
#include "gui_app/metadata_tags/actions.h"
#include "gui_app/sample_load/handlers.h"
#include "logging/contract.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::actions {

namespace fs = std::filesystem;
namespace fb = folder_browser;
namespace rt = corvane::application::runtime;
using Clock = std::chrono::steady_clock;

namespace {

// Action events from this file carry no source, only the pane and the outcome.
void emit(std::string_view action, std::string_view pane, std::string_view outcome, Clock::time_point started,
          std::optional<std::string_view> error = std::nullopt) {
  logging::emit_action_event(action, pane, std::nullopt, outcome, started, error);
}

// Preview and external payload are cleared together, so a drag ended by a row release, a folder
// drop or an extraction leaves neither behind.
void push_drag_clears(UpdateContext& context) {
  context.push(GuiTask::ClearDragPreview{});
  context.push(GuiTask::ClearExternalDragPayload{});
}

// Lowercases ASCII letters only, so "WAV" and "Wav" match while every other byte is compared as it
// is; "Loop.WAV" yields "wav".
bool has_wav_extension(const fs::path& path) {
  std::string extension = fb::file_extension_string(path);
  std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return extension == "wav";
}

// The name is checked first, so the file system is only asked about files named as WAV.
bool is_wav_file(const fs::path& path, fb::FileOps& ops) { return has_wav_extension(path) && ops.is_regular_file(path); }

// Owns one file descriptor and closes it on destruction; copying is deleted so no two owners close
// the same number.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // The close's own error (a delayed write error shows here).
  int close() {
    // A second close, such as the destructor's after an explicit one, does nothing and reports no
    // error.
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    // errno is read straight after the call, before anything else can overwrite it.
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::error_code errno_code(int error) { return {error, std::generic_category()}; }

// Every byte of `in` to `out`; 0 or the errno of the failing call.
int copy_bytes(int in, int out) {
  // One 64 KiB buffer is reused for every read.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return errno;
    }
    // Short writes resume where they stopped: with 65536 bytes read and 40000 written, the next
    // write sends the remaining 25536 from offset 40000.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

// The drop's target folder: the selected folder of the displayed tree, else
// its root.
std::expected<fs::path, std::string> drop_folder(const fb::FolderBrowserState& browser) {
  // With no roots there is nowhere to copy to, so the drop fails with this text.
  if (browser.tree.empty()) return std::unexpected(std::string("no selected folder"));
  // The first root whose subtree holds the selected folder decides.
  for (const fb::FolderNode& root : browser.tree) {
    if (const fb::FolderEntry* entry = fb::find_folder_entry(*root, browser.selected_folder)) return entry->os_path;
  }
  // A selected folder found under no root falls back to the first root.
  return browser.tree.front()->os_path;
}

std::expected<fs::path, std::string> copy_dropped_file(GuiApp& app, const fs::path& source, fb::FileOps& ops) {
  // Checked before the target folder is created, so a bad source leaves the tree untouched.
  if (!ops.is_regular_file(source)) return std::unexpected(fmt::format("not a file: {}", source.string()));
  auto folder = drop_folder(app.browser);
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  // Creates any missing folders of the path; a folder that already exists is not an error.
  fs::create_directories(*folder, error);
  if (error) {
    return std::unexpected(
        fmt::format("failed to create target folder {}: {}", folder->string(), fb::system_error_text(error)));
  }
  if (!source.has_filename()) return std::unexpected(std::string("dropped file has no file name"));
  // Only the last component names the copy.
  return copy_to_free_name(source, *folder / source.filename(), ops);
}

}  // namespace

float drag_preview_width(std::string_view label) {
  std::size_t characters = 0;
  // One character is counted per decode_one call, which advances `at`, so a multibyte UTF-8
  // character counts once.
  for (std::size_t at = 0; at < label.size(); ++characters) (void)support::utf8::decode_one(label, at);
  // "kick.wav" has 8 characters: 28 + 56 = 84, raised to 96. 36 characters give 280, the upper
  // bound.
  const double width = 28.0 + 7.0 * static_cast<double>(characters);
  return static_cast<float>(std::max(std::clamp(width, 96.0, 280.0), 1.0));
}

std::expected<fs::path, std::string> copy_to_free_name(const fs::path& source, const fs::path& wanted,
                                                      fb::FileOps& ops) {
  // The failure text reads `destination` by reference, so it names the last candidate tried.
  fs::path destination = fb::unique_copy_path(wanted, ops);
  const auto failure = [&](int error) {
    return std::unexpected(fmt::format("failed to copy {} to {}: {}", source.string(), destination.string(),
                                       fb::system_error_text(errno_code(error))));
  };
  // The source is opened once and kept across retries; no bytes are read until a destination
  // exists, so each retry still starts with the whole file unread.
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return failure(errno);
  // Bounded, so a file system that answers EEXIST to everything still ends.
  for (int attempt = 0;; ++attempt) {
    // O_EXCL makes the open fail with EEXIST when the name exists, which is how an existing file
    // is never replaced; 0644 is further reduced by the process umask.
    Descriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid()) {
      const int error = errno;
      // Any error other than EEXIST fails at once; EEXIST is retried until attempt 1000, so at
      // most 1001 names are tried.
      if (error != EEXIST || attempt >= 1000) return failure(error);
      // A fresh candidate is asked for from `wanted`, not from the name that was just taken.
      destination = fb::unique_copy_path(wanted, ops);
      continue;
    }
    int error = copy_bytes(in.get(), out.get());
    // The close always runs; its error is reported only when the copy itself succeeded, so a copy
    // error is never masked.
    if (const int closed = out.close(); error == 0) error = closed;
    if (error != 0) {
      // The file is ours (created exclusively): nothing else is lost.
      ::unlink(destination.c_str());
      return failure(error);
    }
    // The source descriptor is closed by its destructor on every return path.
    return destination;
  }
}

void copy_selected_files(GuiApp& app) {
  constexpr std::string_view action = "browser.copy_selected_files";
  const auto started = Clock::now();
  const std::vector<fs::path> paths = fb::selected_file_paths(app.browser);
  // Nothing is written to the clipboard without a selection.
  if (paths.empty()) {
    app.status = "Select files before copying";
    emit(action, "browser", "skipped", started, "no selection");
    return;
  }
  if (auto copied = fb::copy_files_checked(app.desktop.clipboard_writer(), paths); !copied) {
    app.status = fmt::format("Copy failed: {}", copied.error());
    emit(action, "browser", "error", started, copied.error());
    return;
  }
  app.status = paths.size() == 1 ? std::string("Copied selected file")
                                 : fmt::format("Copied {} selected files", paths.size());
  emit(action, "browser", "success", started);
}

void import_dropped_files(GuiApp& app, const messages::NativeFileDropEvent& event, UpdateContext& context,
                          fb::FileOps& ops) {
  using Kind = messages::NativeFileDropEvent::Kind;
  // A drop event without a target node counts as aimed at the waveform canvas.
  const bool accepted = !event.target || *event.target == kWaveformCanvasNode;
  switch (event.kind) {
    case Kind::Hovered:
      if (event.path && accepted) {
        // Each hover rechecks the file, so the hover shows whether a drop would be taken as WAV.
        app.external_drag_hover = ExternalDragHover{fb::path_to_lossy_string(*event.path), is_wav_file(*event.path, ops)};
      } else {
        app.external_drag_hover.reset();
      }
      return;
    case Kind::HoverCancelled:
      app.external_drag_hover.reset();
      return;
    case Kind::Dropped:
      break;
  }
  // Cleared before the early returns, so a drop always ends the hover indication.
  app.external_drag_hover.reset();
  // A drop elsewhere or without a path is ignored without status or log.
  if (!event.path || !accepted) return;

  constexpr std::string_view action = "waveform.external_file_drop";
  const auto started = Clock::now();
  const fs::path& source = *event.path;
  if (!is_wav_file(source, ops)) {
    app.status = fmt::format("Unsupported waveform drop: {}", fb::file_display_name(source));
    emit(action, "waveform", "unsupported", started, "unsupported file type");
    return;
  }
  auto copied = copy_dropped_file(app, source, ops);
  if (!copied) {
    app.status = fmt::format("External drop failed: {}", copied.error());
    emit(action, "waveform", "error", started, copied.error());
    return;
  }
  // Listed before it is selected and loaded, so the selection key names an entry the browser
  // knows.
  fb::upsert_file_entry(app.browser, *copied);
  const std::string key = fb::path_to_lossy_string(*copied);
  fb::select_single_file(app.browser, key);
  sample_load::select_sample(app, key, context);
  emit(action, "waveform", "copied", started);
}

void begin_row_drag(GuiApp& app, std::string path, std::uint32_t phase, float x, float y, UpdateContext& context) {
  auto& browser = app.browser;
  if (phase == messages::kDragStarted) {
    fb::begin_file_drag(browser, path, {x, y});
    begin_sample_drag(app, context);
  } else if (phase == messages::kDragMoved) {
    // Pointer moves are kept only while a drag is active; moves after it ended are dropped.
    if (!browser.drag.is_none()) browser.drag_pointer = std::pair{x, y};
  } else {
    fb::end_internal_drag(browser);
    push_drag_clears(context);
  }
}

void begin_sample_drag(GuiApp& app, UpdateContext& context) {
  const auto& browser = app.browser;
  // The preview needs a pointer position and a label for the payload; the external offer below is
  // pushed even when no preview is.
  if (!browser.drag.is_none() && browser.drag_pointer) {
    if (auto label = fb::drag_payload_label(browser.tree, browser.drag)) {
      const float width = drag_preview_width(*label);
      context.push(GuiTask::SetDragPreview{std::move(*label), width, kDragPreviewHeight, browser.drag_pointer->first,
                                           browser.drag_pointer->second});
    }
  }
  if (auto offer = fb::external_drag_request(browser)) {
    rt::ExternalDragRequest<GuiMessage> request;
    request.paths = std::move(offer->paths);
    request.label = std::move(offer->label);
    // The platform's result comes back into the message loop as ExternalDragFinished.
    request.on_finish = [](rt::ExternalDragResult result) {
      return GuiMessage(messages::ExternalDragFinished{std::move(result)});
    };
    context.push(GuiTask::SetExternalDragPayload{std::move(request)});
  }
}

void apply_external_drag_outcome(GuiApp& app, const rt::ExternalDragResult& outcome, UpdateContext& context) {
  // Only the preview is cleared here; the internal drag ends whether the outside drop succeeded,
  // failed or was cancelled.
  context.push(GuiTask::ClearDragPreview{});
  fb::end_internal_drag(app.browser);
  if (!outcome) {
    app.status = fmt::format("External drag failed: {}", outcome.error());
    return;
  }
  switch (*outcome) {
    case rt::ExternalDragOutcome::Copied: app.status = "Dragged item externally"; break;
    case rt::ExternalDragOutcome::Moved: app.status = "Moved item externally"; break;
    case rt::ExternalDragOutcome::Linked: app.status = "Linked item externally"; break;
    case rt::ExternalDragOutcome::Cancelled: app.status = "External drag cancelled"; break;
  }
}

void move_dragged_samples(GuiApp& app, std::string_view target, UpdateContext& context, fb::FileOps& ops) {
  constexpr std::string_view action = "browser.drag_drop.move";
  const auto started = Clock::now();
  // Cleared before the drop is tried, so a failed move still removes preview and payload.
  push_drag_clears(context);
  auto dropped = fb::drop_on_folder(app.browser, target, ops);
  if (!dropped) {
    app.status = dropped.error();
    fb::end_internal_drag(app.browser);
    emit(action, "browser", "error", started, dropped.error());
    return;
  }
  for (const fb::FileMove& move : dropped->moves) {
    // A folder's pair rebases everything below it as a prefix.
    if (const auto& loaded = app.waveform.loaded) {
      if (auto rebased = fb::rebase_loaded_path_after_move(loaded->path, move.source, move.destination)) {
        // A new LoadedSample replaces the pointer instead of the shared one being edited, so other
        // holders of the old pointer keep their path.
        auto copy = std::make_shared<waveform::LoadedSample>(*loaded);
        copy->path = std::move(*rebased);
        app.waveform.loaded = std::move(copy);
      }
    }
    metadata_tags::rebase_tag_cache_after_move(app, move.source, move.destination);
  }
  // The drop's own status replaces the current one only when it gives one.
  if (dropped->status) app.status = std::move(*dropped->status);
  // A drop that moved nothing is logged as unchanged rather than success.
  emit(action, "browser", dropped->moves.empty() ? "unchanged" : "success", started);
}

void finish_internal_drag(GuiApp& app, UpdateContext& context) {
  auto& browser = app.browser;
  // Any drag other than an extracted range is left alone.
  const auto* extraction = std::get_if<fb::DragPayload::Extraction>(&browser.drag.value);
  if (!extraction) return;
  // Copied out because resetting browser.drag below destroys the payload this pointer refers to.
  const fs::path path = extraction->path;
  push_drag_clears(context);
  ++browser.interaction_generation;  // unsigned: wraps
  browser.drag = fb::DragPayload{};
  browser.drag_pointer.reset();
  browser.drop_hover.reset();
  browser.collection_drop_hover.reset();
  // The extracted file is listed so it shows in the browser once the drag has ended.
  fb::upsert_file_entry(browser, path);
  app.status = fmt::format("Extracted {}", fb::file_display_name(path));
}

}  // namespace ombrel::gui_app::actions
