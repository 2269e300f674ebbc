// The rating and collection commands against the bare database work they
// stand on. 1,000 real files in two sources (500 each) with their rows in the
// sources' `.ombrel.db`; each iteration runs the handler (file stamps, one
// batch per source, the cached rows, the status) and then, in the same
// iteration, a bare batch per source: BEGIN IMMEDIATE, the same row upsert
// and UPDATE statements prepared once and stepped per file, COMMIT. Counter
// `ratio`: the handler's time over the bare batches' time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav/wav.h"
#include "bench_support.h"
#include "gui_app/actions/ratings.h"
#include "gui_app/folder_scan_actions/walk.h"
#include "sample_sources/db/open.h"
#include "sqlite/connection.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
namespace db = ombrel_library::sample_sources::db;
namespace queries = ombrel::gui_app::browser_queries;
using ombrel::gui_app::GuiApp;
using bench_support::Clock;

constexpr int kFilesPerSource = 500;

const char* const kUpsert =
    "INSERT INTO wav_files (path, file_size, modified_ns, content_hash, tag, looped, locked, missing, "
    "extension) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(path) DO UPDATE SET "
    "file_size = excluded.file_size, modified_ns = excluded.modified_ns, content_hash = CASE ?10 "
    "WHEN 0 THEN wav_files.content_hash WHEN 1 THEN NULL ELSE excluded.content_hash END, tag = CASE ?11 "
    "WHEN 0 THEN wav_files.tag ELSE excluded.tag END, missing = excluded.missing, "
    "extension = excluded.extension";

void write_short_wav(const fs::path& path) {
  auto writer = ombrel::audio::wav::WavWriter::create_file(path, {1, 8000, 16, ombrel::audio::wav::SampleFormat::Int});
  if (!writer) std::abort();
  for (int i = 0; i < 64; ++i) {
    if (!writer->write_int(i * 100)) std::abort();
  }
  if (!writer->finalize()) std::abort();
}

struct Library {
  fs::path dir = fs::temp_directory_path() / ("ombrel-bench-commands-" + std::to_string(::getpid()));
  std::vector<fs::path> roots;
  std::vector<std::vector<fs::path>> files;  // per source
  std::unique_ptr<GuiApp> app;
  std::vector<db::SourceDb> bare;  // the bare batches' connections, kept open

  Library() {
    auto channel = support::unbounded_channel<ombrel::gui_app::GuiMessage>();
    app = std::make_unique<GuiApp>(std::move(channel.first));
    app->settings.controls.advance_after_rating = false;  // no load queued in the timing
    std::vector<fb::BrowserSource> sources;
    for (int s = 0; s < 2; ++s) {
      const fs::path root = dir / ("source" + std::to_string(s));
      fs::create_directories(root / "kit");
      roots.push_back(root);
      files.emplace_back();
      for (int i = 0; i < kFilesPerSource; ++i) {
        files.back().push_back(root / "kit" / ("sample_" + std::to_string(i) + ".wav"));
        write_short_wav(files.back().back());
      }
      auto source = fb::new_source_entry("s" + std::to_string(s), "s" + std::to_string(s), root);
      source.tree = ombrel::gui_app::folder_scan_actions::load_source_folder_tree(root);
      sources.push_back(std::move(source));
    }
    app->browser = fb::build_folder_browser(std::move(sources), "s0");
    // The rows exist before the first timed step.
    ombrel::gui_app::actions::assign_selection_to_collection(*app, 0, collection_changes(0), "bench");
    for (const auto& root : roots) {
      auto opened = db::open_source_db_for_role(root, true, db::SourceDbRole::UserMetadataWrite);
      if (!opened) std::abort();
      bare.push_back(std::move(*opened));
    }
  }
  ~Library() {
    bare.clear();
    app.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  std::vector<queries::CollectionChange> collection_changes(std::uint8_t slot) const {
    std::vector<fs::path> all;
    for (const auto& list : files) all.insert(all.end(), list.begin(), list.end());
    return queries::resolve_sample_sources(all, app->browser, slot);
  }

  // The selected rows as the handler reads them: every file of both sources.
  std::vector<queries::SelectedEntry> selected_entries() const {
    std::vector<queries::SelectedEntry> out;
    for (const auto& source : app->browser.sources) {
      const fb::FolderEntry* kit = fb::find_folder_entry(**source.tree, fb::path_to_lossy_string(source.root / "kit"));
      for (const fb::FileEntry* row : fb::collect_audio_file_rows(*kit)) out.push_back({row->os_path, row->locked, row->rating});
    }
    return out;
  }

  // One bare batch per source; each of `updates` sets the value.
  void bare_batches(const std::vector<std::string>& updates, std::int64_t value) {
    for (std::size_t s = 0; s < bare.size(); ++s) {
      auto& connection = bare[s].connection;
      if (!connection.execute_batch("BEGIN IMMEDIATE")) std::abort();
      // The row upsert as the library makes it: the pending rename dropped,
      // the stored stamp read, the row written.
      auto unrename = connection.prepare("DELETE FROM pending_wav_renames WHERE path = ?1");
      auto stamp = connection.prepare("SELECT file_size, modified_ns FROM wav_files WHERE path = ?1");
      auto upsert = connection.prepare(kUpsert);
      if (!unrename || !stamp || !upsert) std::abort();
      std::vector<ombrel_library::sqlite::Statement> statements;
      for (const auto& sql : updates) statements.push_back(std::move(*connection.prepare(sql)));
      for (int i = 0; i < kFilesPerSource; ++i) {
        const std::string key = "kit/sample_" + std::to_string(i) + ".wav";
        unrename->reset();
        stamp->reset();
        upsert->reset();
        if (!unrename->bind_all(key) || !unrename->step() || !stamp->bind_all(key) || !stamp->step()) std::abort();
        if (!upsert->bind_all(key, std::int64_t{172}, std::int64_t{1700000000000000000}, std::optional<std::string>(),
                              std::int64_t{0}, 0, 0, 0, std::string("wav"), std::int64_t{0}, 0) ||
            !upsert->step()) {
          std::abort();
        }
        for (auto& statement : statements) {
          statement.reset();
          if (!statement.bind_all(value, key) || !statement.step()) std::abort();
        }
      }
      if (!connection.execute_batch("COMMIT")) std::abort();
    }
  }
};

template <class Handler, class Bare>
void run_against_bare(benchmark::State& state, Handler handler, Bare bare) {
  double handler_ms = 0, bare_ms = 0;
  int step = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    handler(step);
    handler_ms += bench_support::ms_since(t);
    t = Clock::now();
    bare(step);
    bare_ms += bench_support::ms_since(t);
    ++step;
  }
  state.counters["handler_ms"] = handler_ms / static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare_ms / static_cast<double>(state.iterations());
  state.counters["ratio"] = bare_ms > 0 ? handler_ms / bare_ms : 0;
}

void BM_AdjustRatingVsBare(benchmark::State& state) {
  Library library;
  ombrel::gui_app::UpdateContext context;
  // From 1 the step up gives 2 and from 2 the step down gives 1: nothing locks.
  const auto set_all = [&](std::int8_t rating) {
    for (const auto& list : library.files) {
      for (const auto& f : list) fb::update_file_entry_metadata(library.app->browser, f, rating, false);
    }
  };
  set_all(1);
  run_against_bare(
      state,
      [&](int step) {
        const std::int8_t delta = step % 2 == 0 ? 1 : -1;
        const auto started = Clock::now();
        auto changes = queries::collect_rating_changes(library.selected_entries(), library.app->browser, delta);
        ombrel::gui_app::actions::apply_rating_changes(*library.app, std::move(changes), "up", started, context);
        if (library.app->status != "Rated 1000 samples") std::abort();
      },
      [&](int step) {
        library.bare_batches(
            {"UPDATE wav_files SET tag = ?1 WHERE path = ?2", "UPDATE wav_files SET locked = ?1 WHERE path = ?2"},
            step % 2 == 0 ? 2 : 1);
      });
}
BENCHMARK(BM_AdjustRatingVsBare)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AssignCollectionVsBare(benchmark::State& state) {
  Library library;
  run_against_bare(
      state,
      [&](int step) {
        const auto slot = static_cast<std::uint8_t>(step % 6);
        ombrel::gui_app::actions::assign_selection_to_collection(*library.app, slot, library.collection_changes(slot),
                                                                 "hotkey");
        if (!library.app->status.starts_with("Added 1000 samples")) std::abort();
      },
      [&](int step) { library.bare_batches({"UPDATE wav_files SET collection = ?1 WHERE path = ?2"}, step % 6); });
}
BENCHMARK(BM_AssignCollectionVsBare)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
