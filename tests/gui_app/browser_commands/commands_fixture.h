// The browser-command tests' rig: real source folders with generated WAVs
// and their `.ombrel.db`, read into the browser as the application reads
// them; the database read back with plain SQL; recording desktop fakes.
#pragma once

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../playback/playback_fixture.h"
#include "gui_app/folder_scan_actions/walk.h"
#include "sqlite/connection.h"

namespace ombrel::gui_app::testing {

// What one `wav_files` row holds of the user's marks.
struct StoredMarks {
  std::int64_t rating = 0;
  bool locked = false;
  std::optional<std::int64_t> collection;
  friend bool operator==(const StoredMarks&, const StoredMarks&) = default;
};

// Relative path to the marks of each row, read with SQL from the file.
inline std::map<std::string, StoredMarks> stored_marks(const fs::path& root) {
  std::map<std::string, StoredMarks> out;
  auto connection = ombrel_library::sqlite::Connection::open(root / ".ombrel.db", SQLITE_OPEN_READONLY);
  if (!connection) {
    ADD_FAILURE() << "cannot open " << (root / ".ombrel.db");
    return out;
  }
  auto rows = connection->prepare("SELECT path, tag, locked, collection FROM wav_files ORDER BY path");
  if (!rows) {
    ADD_FAILURE() << "cannot read wav_files";
    return out;
  }
  while (rows->step().value_or(false)) {
    out[rows->get_text(0).value()] = {rows->get_int64(1).value(), rows->get_int64(2).value() != 0,
                                      rows->get_optional_int64(3).value()};
  }
  return out;
}

class RecordingClipboard final : public folder_browser::ClipboardWriter {
 public:
  std::expected<void, std::string> write_files(std::span<const fs::path> paths) override {
    files.emplace_back(paths.begin(), paths.end());
    return answer();
  }
  std::expected<void, std::string> write_text(std::string_view text) override {
    texts.emplace_back(text);
    return answer();
  }
  std::optional<std::string> refusal;
  std::vector<std::vector<fs::path>> files;
  std::vector<std::string> texts;

 private:
  std::expected<void, std::string> answer() const {
    if (refusal) return std::unexpected(*refusal);
    return {};
  }
};

class RecordingFileManager final : public FileManager {
 public:
  std::expected<void, std::string> reveal_file(const fs::path& path) override {
    calls.push_back("reveal " + path.string());
    return answer();
  }
  std::expected<void, std::string> open_folder(const fs::path& path) override {
    calls.push_back("open " + path.string());
    return answer();
  }
  std::optional<std::string> refusal;
  std::vector<std::string> calls;

 private:
  std::expected<void, std::string> answer() const {
    if (refusal) return std::unexpected(*refusal);
    return {};
  }
};

struct CommandsRig : PlaybackRig {
  RecordingClipboard clipboard;
  RecordingFileManager file_manager;

  CommandsRig() {
    app->desktop.clipboard = &clipboard;
    app->desktop.file_manager = &file_manager;
  }

  // A generated WAV at `relative` below the rig's folder.
  fs::path sample(const fs::path& relative, int frames = 4000) {
    const fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    write_wav(p, frames);
    return p;
  }

  // The sources (id, root below the rig's folder), each read from the disk
  // as the application reads it; `shown` is selected with `folder` open.
  void show_sources(const std::vector<std::pair<std::string, fs::path>>& sources, const std::string& shown,
                    const fs::path& folder) {
    std::vector<folder_browser::BrowserSource> list;
    for (const auto& [id, root] : sources) {
      auto source = folder_browser::new_source_entry(id, id, dir / root);
      source.tree = folder_scan_actions::load_source_folder_tree(dir / root);
      list.push_back(std::move(source));
    }
    app->browser = folder_browser::build_folder_browser(std::move(list), shown);
    app->browser.selected_folder = ombrel_test::key_of(dir / folder);
  }

  // Selects these files (the first focused) in the shown folder.
  void select(const std::vector<fs::path>& files) {
    app->browser.selected_files.clear();
    for (const auto& f : files) app->browser.selected_files.insert(ombrel_test::key_of(f));
    app->browser.focused_file = ombrel_test::key_of(files.front());
  }

  const folder_browser::FileEntry* row(const fs::path& file) const {
    for (const auto& source : app->browser.sources) {
      if (!source.tree) continue;
      const auto* folder = folder_browser::find_folder_entry(**source.tree, ombrel_test::key_of(file.parent_path()));
      if (!folder) continue;
      for (const auto& f : folder->files) {
        if (f->path == ombrel_test::key_of(file)) return &*f;
      }
    }
    return nullptr;
  }

  // The tasks of one message, kept whole (jobs also go to `jobs`).
  std::vector<GuiTask> send_keeping_tasks(GuiMessage message) {
    UpdateContext context;
    update(*app, std::move(message), context);
    std::vector<GuiTask> kept;
    for (auto& task : context.take_tasks()) {
      if (auto* perform = task.get_if<GuiTask::Perform>()) {
        jobs.push_back(std::move(perform->job));
        continue;
      }
      kept.push_back(std::move(task));
    }
    return kept;
  }
};

inline std::vector<GuiTask::ScrollByItems> scrolls_of(const std::vector<GuiTask>& tasks) {
  std::vector<GuiTask::ScrollByItems> out;
  for (const auto& task : tasks) {
    if (const auto* s = task.get_if<GuiTask::ScrollByItems>()) out.push_back(*s);
  }
  return out;
}

}  // namespace ombrel::gui_app::testing
