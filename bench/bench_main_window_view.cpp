// The main window's full rebuild as the window controller runs it after a
// drain (view, conversion, widget state retention, layout, index, paint
// plan) at 1280 x 800, in milliseconds, steady state after two untimed
// rebuilds:
//   BM_MainWindowFrame/loaded  a 10,000-row selected folder, 1,000 expanded
//                              folders, the tag library open with 2,000 tags
//                              (goal: under 8 ms, the 120 fps frame; its
//                              peak resident memory is reported)
//   BM_MainWindowFrame/empty   one empty folder and no tags
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "bench_support.h"
#include "gui/element/svg.h"
#include "gui/paint/plan.h"
#include "gui_app/folder_browser/folder_entry.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/launch/launch.h"
#include "gui_app/layout/layout.h"
#include "gui_app/update.h"
#include "gui_runtime/native_plume/generic_runtime/scene/svg_document.h"
#include "runtime/controller/window_controller.h"
#include "runtime/heap/rebuild_heap.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
using ombrel::gui_app::GuiApp;
using ombrel::gui_app::GuiMessage;

constexpr std::size_t kFolders = 1'000;
constexpr std::size_t kFiles = 10'000;
constexpr std::size_t kTags = 2'000;

GuiApp make_app(bool loaded) {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  const fs::path root = "/bench/library";
  const auto now = std::chrono::system_clock::now();
  fb::FolderEntry top = fb::empty_folder_tree_node(root);
  fb::FolderEntry first = fb::empty_folder_tree_node(root / "folder 0000");
  if (loaded) {
    for (std::size_t i = 0; i < kFiles; ++i) {
      first.files.push_back(fb::build_file_entry_from_metadata(root / "folder 0000" / fmt::format("Sample {:05}.wav", i),
                                                               fb::FileMetadata{1000 + i * 37, now},
                                                               static_cast<std::int8_t>(i % 7) - 3, false,
                                                               std::nullopt, now));
    }
    fb::sort_file_rows(first.files);
  }
  fb::FolderNode selected(std::move(first));
  std::vector<fb::FolderNode> folders{selected};
  for (std::size_t i = 1; loaded && i < kFolders; ++i)
    folders.emplace_back(fb::empty_folder_tree_node(root / fmt::format("folder {:04}", i)));
  for (auto& f : folders) fb::insert_child_sorted(top.children, std::move(f));
  fb::FolderNode node(std::move(top));

  fb::FolderBrowserState& state = app.browser;
  fb::BrowserSource source = fb::new_source_entry("bench", "library", root);
  source.tree = node;
  state.sources.push_back(std::move(source));
  state.selected_source_id = "bench";
  state.tree = {node};
  state.selected_folder = selected->path;
  state.expanded = {node->path};
  for (const auto& child : node->children) state.expanded.insert(child->path);
  state.collections = fb::build_default_collections(0, 6);
  state.columns = fb::build_default_sample_columns();
  if (loaded) {
    const auto rows = fb::sorted_folder_files(state);
    state.focused_file = rows[5'000]->path;
    state.file_list_offset = 4'950;
    // 2,000 tags over the first samples, five of them on the focused one.
    for (std::size_t i = 0; i < kTags; ++i) {
      app.tag_cache.insert_or_assign(rows[i]->os_path.string(), {fmt::format("tag {:04}", i)});
    }
    app.tag_cache.insert_or_assign(rows[5'000]->os_path.string(),
                                   {"kick", "808", "tag 0001", "tag 0002", "tag 0003"});
    app.tag_library_open = true;
  }
  return app;
}

struct Window {
  explicit Window(bool loaded)
      : runtime(rt::build_app_runtime(make_app(loaded), ombrel::gui_app::launch::gui_runtime_options())),
        controller(runtime, {&ombrel::gui_app::update, [](GuiApp& app) { return ombrel::gui_app::layout::root_view(app); }},
                   1280.0f, 800.0f) {}
  rt::AppRuntime<GuiApp, GuiMessage> runtime;
  ctl::WindowController<GuiApp, GuiMessage> controller;
  corvane::gui::paint::PaintPlan plan;
};

void BM_MainWindowFrame(benchmark::State& state, bool loaded) {
  corvane::runtime::heap::keep_heap_for_rebuilds();
  corvane::gui::element::install_svg_parser(&corvane::gui_runtime::native_plume::generic_runtime::scene::parse_svg_text);
  bench_support::reset_peak_rss();
  Window w(loaded);
  for (int warm = 0; warm < 2; ++warm) {
    w.controller.rebuild_view();
    w.controller.paint_frame_display_list(w.plan);
  }
  for (auto _ : state) {
    w.controller.rebuild_view();
    w.controller.paint_frame_display_list(w.plan);
    benchmark::DoNotOptimize(w.plan.items.size());
  }
  state.counters["paint_items"] = static_cast<double>(w.plan.items.size());
  state.counters["peak_rss_mb"] = bench_support::peak_rss_mb();
}
BENCHMARK_CAPTURE(BM_MainWindowFrame, loaded, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainWindowFrame, empty, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
