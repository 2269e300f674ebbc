// The main window over a real start-up state: a temporary configuration home
// whose config.toml names a source folder of generated WAV files (tags in the
// source's SQLite database), loaded by `load_default_state` over a fake audio
// host, and the window controller that rebuilds, lays out and paints it at
// 1280 x 800 with the key record on, so rectangles are found by text id.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../gui_app/app_state/app_state_fixture.h"
#include "application/runtime/app_runtime.h"
#include "audio/wav/wav.h"
#include "config/config_io.h"
#include "gui/element/svg.h"
#include "gui/tree/key_record.h"
#include "gui_runtime/native_plume/generic_runtime/scene/svg_document.h"
#include "gui/tree/walk.h"
#include "gui_app/launch/launch.h"
#include "gui_app/layout/layout.h"
#include "gui_app/update.h"
#include "runtime/controller/window_controller.h"

namespace main_window_test {

namespace fs = std::filesystem;
namespace gui_app = ombrel::gui_app;
namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace tree = corvane::gui::tree;
using corvane::gui::layout_core::Rect;
using gui_app::GuiApp;
using gui_app::GuiMessage;

// A 50 ms mono 8 kHz square wave: a real file the decoder reads.
inline void write_wav(const fs::path& path, int frames = 400) {
  namespace wav = ombrel::audio::wav;
  auto writer = wav::WavWriter::create_file(path, wav::WavSpec{1, 8000, 16, wav::SampleFormat::Int});
  ASSERT_TRUE(writer);
  for (int i = 0; i < frames; ++i) ASSERT_TRUE(writer->write_int((i % 40 < 20) ? 3000 : -3000));
  ASSERT_TRUE(writer->finalize());
}

// "s0000.wav", "s0001.wav", ...: name order is creation order.
inline std::string sample_name(std::size_t i) { return fmt::format("s{:04}.wav", i); }

struct SourceSpec {
  std::size_t files = 0;
  // Tags written to the source's database, by file name.
  std::vector<std::pair<std::string, std::vector<std::string>>> tags;
};

// The configuration home with one source folder, and the state start-up
// builds from it. The home stays pointed at for the rig's lifetime.
class StartupRig {
 public:
  explicit StartupRig(const SourceSpec& spec) {
    const fs::path root = source_root();
    fs::create_directories(root);
    for (std::size_t i = 0; i < spec.files; ++i) write_wav(root / sample_name(i));
    if (!spec.tags.empty()) ombrel::gui_app::testing::write_tagged_rows(root, spec.tags);
    ombrel::config::AppConfig config;
    config.sources.push_back({"samples", root});
    EXPECT_TRUE(ombrel::config::save_config(config));
  }
  fs::path source_root() const { return home_ / "samples"; }
  fs::path config_file() const { return home_.config_file(); }
  std::expected<GuiApp, std::string> load() { return gui_app::load_default_state({&backend_, {}}); }

 private:
  ombrel::gui_app::testing::ConfigHome home_;
  ombrel::audio::host::FakeBackend backend_ = ombrel::gui_app::testing::one_device_host();
};

// The main window's controller over a state, laid out at 1280 x 800.
class MainWindow {
 public:
  explicit MainWindow(GuiApp app, float width = 1280.0f, float height = 800.0f)
      : runtime_(rt::build_app_runtime(std::move(app), gui_app::launch::gui_runtime_options())) {
    // The icons parse as the window's display scene would have them parsed.
    el::install_svg_parser(&corvane::gui_runtime::native_plume::generic_runtime::scene::parse_svg_text);
    tree::ScopedKeyRecording scope(keys_);
    controller_.emplace(runtime_, ctl::AppFunctions<GuiApp, GuiMessage>{&gui_app::update, &view}, width, height);
  }

  GuiApp& app() { return runtime_.state; }
  // Rebuilds after the test changed the state.
  // Scrolls the container as the wheel would (the observer runs, the view is rebuilt).
  void scroll_to(std::uint64_t id, float y) {
    tree::ScopedKeyRecording scope(keys_);
    controller_->set_scroll_offset(id, 0.0f, y);
  }
  void rebuild() {
    tree::ScopedKeyRecording scope(keys_);
    controller_->rebuild_view();
  }
  const tree::KeyRecord& keys() const { return keys_; }
  std::optional<Rect> rect(std::string_view key, std::size_t occurrence = 0) const {
    return tree::key_rect(keys_, controller_->window().layout_output, key, occurrence);
  }
  std::optional<Rect> rect_of_id(std::uint64_t id) const {
    const Rect* r = controller_->window().layout_output.rect_of(id);
    return r ? std::optional<Rect>(*r) : std::nullopt;
  }
  const tree::WidgetNode* widget(std::uint64_t id) const {
    return tree::find_node_by_id(controller_->window().tree, id);
  }
  const tree::WidgetNode* widget(std::string_view key) const {
    const auto id = keys_.find(key);
    return id ? widget(*id) : nullptr;
  }
  ctl::WindowController<GuiApp, GuiMessage>& controller() { return *controller_; }
  corvane::gui::paint::PaintPlan paint() const {
    corvane::gui::paint::PaintPlan plan;
    controller_->paint_frame_display_list(plan);
    return plan;
  }

 private:
  static el::Element view(GuiApp& app) { return gui_app::layout::root_view(app); }

  tree::KeyRecord keys_;
  rt::AppRuntime<GuiApp, GuiMessage> runtime_;
  std::optional<ctl::WindowController<GuiApp, GuiMessage>> controller_;
};

}  // namespace main_window_test

namespace main_window_test {

// The container with this id in a converted tree, or null.
inline const tree::ContainerNode* find_container(const tree::ViewNode& node, std::uint64_t id) {
  const tree::ContainerNode* c = node.container();
  if (c == nullptr && node.layer() != nullptr) c = &node.layer()->container;
  if (c == nullptr) return nullptr;
  if (c->id == id) return c;
  for (const auto& slot : c->children)
    if (const auto* found = find_container(slot.node, id)) return found;
  return nullptr;
}

}  // namespace main_window_test
