// The per-window record of the native runtime, the window attributes built
// from a window's settings, and the creation of a window with its GPU surface
// and renderer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/runtime/waker.h"
#include "gui_runtime/native_plume/generic_runtime/input/state.h"
#include "gui_runtime/native_plume/generic_runtime/options.h"
#include "gui_runtime/native_plume/generic_runtime/pacing.h"
#include "gui_runtime/native_plume/generic_runtime/seams.h"
#include "gui_runtime/native_plume/startup/profile.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

inline constexpr std::string_view kWindowTarget = "gui_runtime::native_plume::generic_runtime::window";
inline constexpr std::string_view kSurfaceTarget = "gui_runtime::native_plume::generic_runtime::surface";
inline constexpr std::string_view kPresentTarget = "gui_runtime::native_plume::generic_runtime::present";
inline constexpr std::string_view kSceneTextureTarget = "gui_runtime::native_plume::generic_runtime::scene_texture";
inline constexpr std::string_view kLoopTarget = "gui_runtime::native_plume::generic_runtime";

// Packed RGBA, red in the lowest byte: the first colour of the palette,
// (24, 24, 24, 255).
inline constexpr std::uint32_t kBaseColor = 0xff181818u;

// What the window library is asked to create.
struct WindowAttributes {
  std::string title;
  bool visible = false;  // always created hidden; revealed after the first scene
  bool maximized = false;
  std::optional<LogicalPair> inner_size;
  std::optional<LogicalPair> position;
  std::optional<LogicalPair> min_inner_size;
  std::optional<WindowIcon> icon;  // only a valid RGBA8 image
  std::optional<NativeWindowHandle> owner;
  bool skip_taskbar = false;
  bool decorations = true;
  bool resizable = true;
  bool transparent = false;
  bool always_on_top = false;
  bool focus_on_show = true;
  bool drag_and_drop = false;
  // A popup: undecorated, transient for its owner, with a dialog hint.
  bool popup = false;
};

WindowAttributes build_window_attributes(const WindowSettings& settings);

struct SceneRenderState {
  std::uint32_t base_color = kBaseColor;
  float scaled_scene_scale = 1.0f;
  bool scaled_scene_dirty = true;
  bool composited_base_dirty = true;
  bool overlay_after_gpu_surfaces = false;
  bool base_scene_dirty = true;
  // A hover line of a GPU surface moved: the surfaces are drawn again.
  bool gpu_surface_layer_dirty = false;
};

// What the last present did; read by the render profile and the tests.
struct FrameReport {
  enum class Path : std::uint8_t { None, Direct, Composed };
  Path path = Path::None;
  bool base_scene_rendered = false;
  bool scaled_scene_built = false;
  bool composited_base_refreshed = false;
  bool composited_base_cache_hit = false;
  bool presented = false;
  std::size_t transient_overlays = 0;
  // What the GPU-surface stage did; zero on the direct way and when the
  // composited base frame was re-used.
  gpu_surface::GpuSurfaceStats gpu_surfaces;
  bool post_gpu_overlay_drawn = false;
};

// The stages other parts of the framework plug into a window. Absent stages
// are skipped.
struct WindowStages {
  std::unique_ptr<SceneBuilder> scene;
  std::unique_ptr<GpuSurfaceStage> gpu_surfaces;
  std::unique_ptr<PostGpuOverlay> post_gpu_overlay;
  std::unique_ptr<PopupHost> popups;
  std::unique_ptr<TextRendererSlot> text;
  // Drags files out of the window (main window only); absent: no drag-out.
  std::unique_ptr<input::ExternalDragLauncher> external_drag;
  std::shared_ptr<startup::ProfileSink> profile = startup::quiet_profile_sink();
};

// Everything the native runtime keeps for one window, main window and popups
// alike. It exists before its native window: that is created on resume.
struct GenericRuntimeWindow {
  GenericRuntimeWindow(NativeWindowOptions window_options, std::unique_ptr<WindowControllerPort> window_controller,
                       Instant now);
  GenericRuntimeWindow(const GenericRuntimeWindow&) = delete;
  GenericRuntimeWindow& operator=(const GenericRuntimeWindow&) = delete;
  ~GenericRuntimeWindow();

  bool is_popup() const { return options.settings.popup.has_value(); }
  bool has_window() const { return window != nullptr; }

  NativeWindowOptions options;
  std::unique_ptr<WindowControllerPort> controller;

  // Window block. The GPU objects are released before the window.
  std::optional<NativeWindowHandle> window_id;
  std::unique_ptr<NativeWindowPort> window;
  std::unique_ptr<GpuBackend> gpu;
  bool renderer_ready = false;
  std::optional<float> ui_scale_override;
  float os_scale_factor = 1.0f;
  float scale_factor = 1.0f;  // the override when set, else the OS factor

  SceneRenderState scene;
  WindowStages stages;
  input::InputRecord input;
  FrameReport last_frame;

  std::shared_ptr<application::runtime::CoalescingWaker> waker;

  // Timing block.
  Instant created;
  Instant last_present;
  Instant last_tick;
  Instant last_rebuild;  // one second before construction: the first rebuild is never held back
  startup::StartupProfile startup;
  std::optional<PhysicalSize> pending_surface_size;
  std::optional<LogicalSizeF> pending_viewport;
  bool redraw_pending = false;
  bool first_present_done = false;
  bool repaint_needed = false;
  bool rebuild_needed = false;
  bool rebuild_throttled = false;
  bool popup_sync_request = false;
  bool surface_resized_this_frame = false;
  std::uint8_t tick_decision = 2;  // 2: not decided this turn
};

// Creates native windows and the GPU objects of each, one step at a time.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::expected<std::unique_ptr<NativeWindowPort>, std::string> create_window(
      const WindowAttributes& attributes) = 0;
  // The presentation surface's GPU context.
  virtual std::expected<void, std::string> create_kiln_surface(NativeWindowPort& window) = 0;
  // False when no device can draw into the surface.
  virtual bool select_render_device(NativeWindowPort& window) = 0;
  virtual std::vector<PresentMode> supported_present_modes(NativeWindowPort& window) = 0;
  virtual std::expected<std::unique_ptr<GpuBackend>, std::string> create_render_surface(NativeWindowPort& window,
                                                                                      PhysicalSize size,
                                                                                      PresentMode mode) = 0;
  virtual std::expected<void, std::string> create_renderer(NativeWindowPort& window, GpuBackend& gpu) = 0;
};

// Creates the window, its surface, device, render surface and renderer, builds
// the first scene, reveals the window and asks for the first redraw. A failure
// is logged and ends the loop. A window that exists already is left alone.
void init_window_surface(GenericRuntimeWindow& record, WindowSystem& system, LoopControl& loop);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
