// Recording fakes of the window controller, the native window, the event loop,
// the GPU back end and the window system, for the shell's logic.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/present.h"
#include "gui_runtime/native_plume/generic_runtime/window.h"

namespace shell_test {

namespace gr = corvane::gui_runtime::native_plume::generic_runtime;
using namespace std::chrono_literals;

// What the fakes saw, in order.
struct Journal {
  // Recording fakes append a name here in call order, so tests can check both which calls happened
  // and their sequence.
  std::vector<std::string> calls;
  // Counts exact matches of the name, returning 0 if it was never recorded.
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }
};

// Answers come from the public fields, which tests set beforehand. drain, tick_and_drain,
// resize_viewport, rebuild_view, paint_frame_display_list and close_requested are journaled; the
// queries are not.
class FakeController : public gr::WindowControllerPort {
 public:
  explicit FakeController(Journal& journal) : journal_(journal) {}

  gr::RuntimeOutcome drain() override {
    journal_.calls.push_back("drain");
    // When on_drain is set it replaces drain_outcome, letting a test change state or answer
    // differently during a drain.
    return on_drain ? on_drain() : drain_outcome;
  }
  gr::RuntimeOutcome tick_and_drain(gr::FrameStepRequest request, bool element_ticks) override {
    journal_.calls.push_back("tick");
    // The request and element_ticks flag are kept so a test can check what the runtime asked for.
    // The answer is always tick_outcome.
    last_tick_request = request;
    last_element_ticks = element_ticks;
    return tick_outcome;
  }
  bool resize_viewport(float width, float height) override {
    journal_.calls.push_back("resize_viewport");
    // Reports a change on the first call, when no viewport is stored yet, or when either dimension
    // differs. For example, 800×600 twice returns true and then false.
    const bool changed = !viewport || viewport->width != width || viewport->height != height;
    viewport = gr::LogicalSizeF{width, height};
    return changed;
  }
  void rebuild_view() override { journal_.calls.push_back("rebuild_view"); }
  void paint_frame_display_list() override { journal_.calls.push_back("paint"); }
  bool animating() override { return animating_answer; }
  bool has_frame_message() const override { return frame_message; }
  // cached_wish stays empty until the runtime caches a wish, so a test can tell "never called"
  // apart from false.
  void cache_tick_wish(bool wish) override { cached_wish = wish; }
  std::optional<gr::FrameRequest> frame_request() override { return hook_request; }
  bool focus_wants_ticks() const override { return focus_ticks; }
  bool pointer_held() const override { return held; }
  bool drag_preview_shown() const override { return preview; }
  bool has_interaction_overlays() const override { return hovered; }
  bool close_requested() override {
    journal_.calls.push_back("close_requested");
    return may_close;
  }

  gr::RuntimeOutcome drain_outcome;
  std::function<gr::RuntimeOutcome()> on_drain;
  gr::RuntimeOutcome tick_outcome;
  std::optional<gr::FrameStepRequest> last_tick_request;
  bool last_element_ticks = false;
  std::optional<gr::LogicalSizeF> viewport;
  bool animating_answer = false;
  bool frame_message = false;
  std::optional<bool> cached_wish;
  std::optional<gr::FrameRequest> hook_request;
  bool focus_ticks = false;
  bool held = false;
  bool preview = false;
  bool hovered = false;
  bool may_close = true;

 private:
  Journal& journal_;
};

class FakeWindow final : public gr::NativeWindowPort {
 public:
  explicit FakeWindow(Journal& journal) : journal_(journal) {}
  // 7 matches the window_id the Rig assigns.
  gr::NativeWindowHandle handle() const override { return 7; }
  void request_redraw() override { journal_.calls.push_back("request_redraw"); }
  std::optional<gr::PhysicalSize> request_inner_size(gr::PhysicalSize size) override {
    journal_.calls.push_back("request_inner_size");
    asked_size = size;
    // With grants_at_once the requested size is returned as granted. Otherwise nothing is
    // returned, and inner keeps its old value either way.
    if (grants_at_once) return size;
    return std::nullopt;
  }
  gr::PhysicalSize inner_size() const override { return inner; }
  double scale_factor() const override { return scale; }
  void set_visible(bool v) override {
    journal_.calls.push_back(v ? "show" : "hide");
    visible = v;
  }

  gr::PhysicalSize inner{800, 600};
  double scale = 1.0;
  bool grants_at_once = true;
  bool visible = false;
  std::optional<gr::PhysicalSize> asked_size;

 private:
  Journal& journal_;
};

class FakeLoop final : public gr::LoopControl {
 public:
  void request_exit() override {
    ++exit_requests;
    exiting_ = true;
  }
  // A failure also requests exit, so exit_requests counts failures as well as plain exit requests.
  void fail(std::string message) override {
    failures.push_back(std::move(message));
    request_exit();
  }
  bool exiting() const override { return exiting_; }
  void wake() override { ++wakes; }
  gr::Instant now() const override { return clock; }

  // The clock moves only through this call, which keeps timings in tests exact.
  void advance(std::chrono::nanoseconds d) { clock += d; }

  // Starts 100 s past the epoch. The Rig passes this value to the record it builds.
  gr::Instant clock = gr::Instant(std::chrono::seconds(100));
  int exit_requests = 0;
  int wakes = 0;
  std::vector<std::string> failures;

 private:
  bool exiting_ = false;
};

class FakeGpu final : public gr::GpuBackend {
 public:
  explicit FakeGpu(Journal& journal, gr::PhysicalSize size = {800, 600}) : journal_(journal), size_(size) {}
  gr::PhysicalSize configured_size() const override { return size_; }
  // Changes configured_size, so a later query reports the new size.
  void reconfigure(gr::PhysicalSize size) override {
    journal_.calls.push_back("reconfigure");
    size_ = size;
  }
  gr::AcquireResult acquire() override {
    journal_.calls.push_back("acquire");
    // Queued results are handed out first in, first out. Once the queue is empty, each call
    // returns a default AcquireResult.
    if (!acquire_results.empty()) {
      auto r = acquire_results.front();
      acquire_results.pop_front();
      return r;
    }
    return {};
  }
  std::expected<void, std::string> render_scene(gr::SceneTarget target, gr::PhysicalSize size,
                                                std::uint32_t base) override {
    // The journal entry tells a direct render into the surface from one into the render target.
    // Size and base framebuffer are stored for later checks.
    journal_.calls.push_back(target == gr::SceneTarget::Surface ? "render_direct" : "render_target");
    rendered_size = size;
    rendered_base = base;
    // While render_error is set, every render fails with that message after recording its call.
    if (render_error) return std::unexpected(*render_error);
    return {};
  }
  bool ensure_composited_base_frame(gr::PhysicalSize size) override {
    // True when the base frame is first made or its size changes. This call is not journaled.
    const bool recreated = !base_frame || *base_frame != size;
    base_frame = size;
    return recreated;
  }
  void copy_target_into_base_frame() override { journal_.calls.push_back("copy_base"); }
  void blit_base_frame_to_surface() override { journal_.calls.push_back("blit_base"); }
  void blit_target_to_surface() override { journal_.calls.push_back("blit_target"); }
  std::uint32_t surface_framebuffer() const override { return 11; }
  // The fixed ids 11 and 12 let tests compare rendered_base against the surface or base-frame
  // framebuffer.
  std::uint32_t base_frame_framebuffer() const override { return 12; }
  void present() override {
    journal_.calls.push_back("present");
    // on_present runs after the journal entry. The render profile test uses it to advance the
    // clock during a present.
    if (on_present) on_present();
  }
  void discard() override { journal_.calls.push_back("discard"); }

  std::deque<gr::AcquireResult> acquire_results;
  std::function<void()> on_present;
  std::optional<std::string> render_error;
  std::optional<gr::PhysicalSize> base_frame;
  gr::PhysicalSize rendered_size;
  std::uint32_t rendered_base = 0;

 private:
  Journal& journal_;
  gr::PhysicalSize size_;
};

class FakeScene final : public gr::SceneBuilder {
 public:
  explicit FakeScene(Journal& journal) : journal_(journal) {}
  void encode_scene() override { journal_.calls.push_back("encode_scene"); }
  void build_scaled_scene(float scale) override {
    journal_.calls.push_back("build_scaled");
    scaled_for = scale;
  }
  // The runtime is told this many overlays were painted.
  std::size_t paint_transient_overlays() override { return overlays; }
  bool has_gpu_surfaces() const override { return gpu_surfaces; }

  std::size_t overlays = 0;
  bool gpu_surfaces = false;
  float scaled_for = 0.0f;

 private:
  Journal& journal_;
};

class FakePopups final : public gr::PopupHost {
 public:
  explicit FakePopups(Journal& journal) : journal_(journal) {}
  void sync() override { journal_.calls.push_back("sync_popups"); }

 private:
  Journal& journal_;
};

// A window record with a fake controller, window and GPU back end.
struct Rig {
  // Each fake is kept as a raw pointer before ownership moves into the record, so tests can still
  // reach it. The record starts from loop.clock, and with_window false leaves the window, the GPU
  // and their pointers null.
  explicit Rig(gr::NativeWindowOptions options = {}, bool with_window = true) {
    auto c = std::make_unique<FakeController>(journal);
    controller = c.get();
    record = std::make_unique<gr::GenericRuntimeWindow>(std::move(options), std::move(c), loop.clock);
    auto scene_builder = std::make_unique<FakeScene>(journal);
    scene = scene_builder.get();
    record->stages.scene = std::move(scene_builder);
    record->stages.popups = std::make_unique<FakePopups>(journal);
    if (with_window) {
      auto w = std::make_unique<FakeWindow>(journal);
      window = w.get();
      record->window = std::move(w);
      record->window_id = 7;
      auto g = std::make_unique<FakeGpu>(journal);
      gpu = g.get();
      record->gpu = std::move(g);
      // The renderer is marked ready only alongside the window and GPU fakes.
      record->renderer_ready = true;
    }
  }

  // journal and loop are declared before record, so they are built before it and destroyed after
  // it. The fakes the record owns hold a reference to journal, which therefore stays valid while
  // they exist.
  Journal journal;
  FakeLoop loop;
  FakeController* controller = nullptr;
  FakeWindow* window = nullptr;
  FakeGpu* gpu = nullptr;
  FakeScene* scene = nullptr;
  std::unique_ptr<gr::GenericRuntimeWindow> record;
};

}  // namespace shell_test
