// The main window's full rebuild as the window controller runs it after a
// drain (view, conversion, widget state retention, layout, index, paint
// plan) at 1280 x 800, in milliseconds, steady state after two untimed
// rebuilds:
//   BM_MainWindowFrame/loaded  a 10,000-row selected folder, 1,000 expanded
//                              folders, the tag library open with 2,000 tags
//                              (goal: under 8 ms, the 120 fps frame; its
//                              peak resident memory is reported)
//   BM_MainWindowFrame/empty   one empty folder and no tags
//   BM_DetailsListRebuild/100000  the same rebuild over a selected folder of
//                              100,000 files (no tag library): the details
//                              list as the window draws it, windowed (goal:
//                              under 30 ms)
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
#include "gui_app/sample_browser_view/sample_browser_view.h"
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

// What the selected folder, the tree and the tag library hold.
struct Scene {
  std::size_t files = 0;
  std::size_t folders = 1;  // the selected one included
  std::size_t tags = 0;     // with the tag library open when any
};
constexpr Scene kLoaded{10'000, 1'000, 2'000};
constexpr Scene kEmpty{};

GuiApp make_app(const Scene& scene) {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  const fs::path root = "/bench/library";
  const auto now = std::chrono::system_clock::now();
  fb::FolderEntry top = fb::empty_folder_tree_node(root);
  fb::FolderEntry first = fb::empty_folder_tree_node(root / "folder 0000");
  for (std::size_t i = 0; i < scene.files; ++i) {
    first.files.push_back(fb::build_file_entry_from_metadata(root / "folder 0000" / fmt::format("Sample {:06}.wav", i),
                                                             fb::FileMetadata{1000 + i * 37, now},
                                                             static_cast<std::int8_t>(i % 7) - 3, false,
                                                             std::nullopt, now));
  }
  fb::sort_file_rows(first.files);
  fb::FolderNode selected(std::move(first));
  std::vector<fb::FolderNode> folders{selected};
  for (std::size_t i = 1; i < scene.folders; ++i)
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
  if (scene.files > 0) {
    // The focus in the middle of the list, the window around it.
    const auto rows = fb::sorted_folder_files(state);
    const std::size_t focus = scene.files / 2;
    state.focused_file = rows[focus]->path;
    state.file_list_offset = focus - 50;
    // The tags over the first samples, five of them on the focused one.
    for (std::size_t i = 0; i < scene.tags; ++i) {
      app.tag_cache.insert_or_assign(rows[i]->os_path.string(), {fmt::format("tag {:04}", i)});
    }
    if (scene.tags > 0) {
      app.tag_cache.insert_or_assign(rows[focus]->os_path.string(),
                                     {"kick", "808", "tag 0001", "tag 0002", "tag 0003"});
      app.tag_library_open = true;
    }
  }
  return app;
}

struct Window {
  explicit Window(const Scene& scene)
      : runtime(rt::build_app_runtime(make_app(scene), ombrel::gui_app::launch::gui_runtime_options())),
        controller(runtime, {&ombrel::gui_app::update, [](GuiApp& app) { return ombrel::gui_app::layout::root_view(app); }},
                   1280.0f, 800.0f) {}
  rt::AppRuntime<GuiApp, GuiMessage> runtime;
  ctl::WindowController<GuiApp, GuiMessage> controller;
  corvane::gui::paint::PaintPlan plan;
};

void BM_MainWindowFrame(benchmark::State& state, Scene scene) {
  corvane::runtime::heap::keep_heap_for_rebuilds();
  corvane::gui::element::install_svg_parser(&corvane::gui_runtime::native_plume::generic_runtime::scene::parse_svg_text);
  bench_support::reset_peak_rss();
  Window w(scene);
  // The list scrolled to the window around the focus, as focusing the file
  // scrolls it in the program (else the built rows sit below the viewport).
  if (scene.files > 0) {
    const float y = static_cast<float>(w.runtime.state.browser.file_list_offset) * ombrel::gui_app::sample_browser_view::kRowPitch;
    w.controller.set_scroll_offset(ombrel::gui_app::sample_browser_view::kListScrollId, 0.0f, y);
  }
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
BENCHMARK_CAPTURE(BM_MainWindowFrame, loaded, kLoaded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainWindowFrame, empty, kEmpty)->Unit(benchmark::kMillisecond);

// The details list of a 100,000-file folder: the same full rebuild.
void BM_DetailsListRebuild(benchmark::State& state) {
  BM_MainWindowFrame(state, Scene{static_cast<std::size_t>(state.range(0)), 1, 0});
}
BENCHMARK(BM_DetailsListRebuild)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
