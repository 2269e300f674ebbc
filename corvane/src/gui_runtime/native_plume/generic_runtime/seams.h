// The interfaces through which the native shell reaches what other parts of
// the framework provide: the window's runtime controller, the native window,
// the GPU back end, the scene builder, the GPU-surface stage, the post-GPU
// overlay, the popup host and the text renderer. The shell's own logic (effects,
// pacing, present) is written against these, so it runs the same over GTK and
// OpenGL as over the recording fakes of the tests.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/blit_params.h"
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/request.h"
#include "gui_runtime/native_plume/generic_runtime/input/port.h"
#include "gui_runtime/native_plume/generic_runtime/options.h"
#include "gui_runtime/native_plume/generic_runtime/pacing.h"
#include "gui_runtime/native_plume/generic_runtime/popup_geometry.h"
#include "gui_runtime/native_plume/generic_runtime/scene/counters.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"
#include "runtime/controller/outcome.h"


namespace corvane::gui_runtime::native_plume::generic_runtime {

using runtime::controller::FrameStepRequest;
using runtime::controller::RuntimeOutcome;

// A window's runtime controller as the native shell uses it. The main
// window's controller runs the application (update, view, hooks); a popup's
// clones a stored element tree.
class WindowControllerPort {
 public:
  virtual ~WindowControllerPort() = default;

  // A wake: drain the runtime queues (all pending tasks, then a bounded
  // batch of messages) and report the drain's outcome.
  virtual RuntimeOutcome drain() = 0;
  // The frame step: posts the frame-tick message when asked, then drains.
  virtual RuntimeOutcome tick_and_drain(FrameStepRequest request, bool element_ticks) = 0;
  // The logical viewport; true when it changed (and the tree was laid out).
  virtual bool resize_viewport(float width, float height) = 0;
  virtual void rebuild_view() = 0;
  // Paints the laid-out tree into the window's paint plan.
  virtual void paint_frame_display_list() = 0;

  // The application's animating hook; false without one.
  virtual bool animating() = 0;
  virtual bool has_frame_message() const = 0;
  // The animating answer of this turn, reused once by the next frame step.
  virtual void cache_tick_wish(bool wish) = 0;
  // The application's frame-request hook; absent gives an inactive request.
  virtual std::optional<FrameRequest> frame_request() = 0;
  // An element has the keyboard focus and its widget exposes text.
  virtual bool focus_wants_ticks() const = 0;
  // An element holds the pointer since a press.
  virtual bool pointer_held() const = 0;
  virtual bool drag_preview_shown() const = 0;
  // A hovered element, a pressed element or a visible drag preview.
  virtual bool has_interaction_overlays() const = 0;
  // Appends the hover and press highlights and the drag preview to `out`.
  virtual void paint_interaction_overlays(gui::paint::PaintPlan& out) { (void)out; }
  // The close-requested hook: whether the window may close; absent is true.
  virtual bool close_requested() = 0;
  // What the last paint produced; null for a controller without a view.
  virtual const gui::paint::PaintPlan* painted_plan() const { return nullptr; }
  // The runtime's input entry points; null for a controller that takes no input.
  virtual input::WindowInputPort* input() { return nullptr; }
};

// A native window as the shell's logic uses it.
class NativeWindowPort {
 public:
  virtual ~NativeWindowPort() = default;
  virtual NativeWindowHandle handle() const = 0;
  virtual void request_redraw() = 0;
  // Asks the OS for this physical inner size; the size when granted at once.
  virtual std::optional<PhysicalSize> request_inner_size(PhysicalSize size) = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual double scale_factor() const = 0;
  virtual void set_visible(bool visible) = 0;

  // The platform text clipboard; without one, copy and cut skip the
  // clipboard step and paste reads nothing.
  virtual bool has_clipboard() const { return false; }
  // True when the clipboard took the text.
  virtual bool set_clipboard_text(const std::string& text) {
    (void)text;
    return false;
  }
  // Reads asynchronously: the answer arrives as a `ClipboardText` window
  // event with this ticket.
  virtual void request_clipboard_text(std::uint64_t ticket) { (void)ticket; }
  // Shows the cursor of a `CursorKind` (0..11).
  virtual void set_cursor(std::uint8_t kind) { (void)kind; }
  // Lets the OS move the window by the pointer from the current press.
  virtual std::expected<void, std::string> begin_move_drag() {
    return std::unexpected(std::string("window moves are not supported"));
  }
  // The outer rectangle (decorations included) in physical pixels; none
  // when the platform does not tell.
  virtual std::optional<PhysicalRect> outer_rect() const { return std::nullopt; }
  virtual bool minimized() const { return false; }
  // Whether the window is the active (foreground) one.
  virtual bool in_front() const { return false; }
  virtual void bring_to_front() {}
};

// The event loop as the window logic may steer it.
class LoopControl {
 public:
  virtual ~LoopControl() = default;
  // Ends the loop after the current notification; later dispatches of this
  // iteration do nothing.
  virtual void request_exit() = 0;
  // A fatal failure, already logged: ends the loop, and the run reports it.
  virtual void fail(std::string message) {
    (void)message;
    request_exit();
  }
  virtual bool exiting() const = 0;
  // Wakes the loop once more (through the window's coalescing waker).
  virtual void wake() = 0;
  virtual Instant now() const = 0;
};

// The result of asking for the frame's surface.
struct AcquireResult {
  enum class Kind : std::uint8_t { Acquired, Outdated, Lost, OutOfMemory, Timeout, Other };
  Kind kind = Kind::Acquired;
  std::string error;  // Timeout and Other
};

// Where a scene is rendered.
enum class SceneTarget : std::uint8_t { Surface, TargetTexture };

// The GPU side of one window's frame: its presentation surface, the
// intermediate target texture the scene is rendered into, the composited base
// frame and the blitter.
class GpuBackend {
 public:
  virtual ~GpuBackend() = default;
  virtual PhysicalSize configured_size() const = 0;
  // Also recreates the target texture at that size.
  virtual void reconfigure(PhysicalSize size) = 0;
  virtual AcquireResult acquire() = 0;
  // Renders the window's scene (the base one at scale 1.0, else the scaled
  // one) cleared to the base colour.
  virtual std::expected<void, std::string> render_scene(SceneTarget target, PhysicalSize size,
                                                        std::uint32_t base_rgba) = 0;
  // True when the composited base frame had to be (re)created for this size.
  virtual bool ensure_composited_base_frame(PhysicalSize size) = 0;
  // The target texture copied into the composited base frame.
  virtual void copy_target_into_base_frame() = 0;
  virtual void blit_base_frame_to_surface() = 0;
  virtual void blit_target_to_surface() = 0;
  // The framebuffers the GPU surfaces and the overlay draw into; 0 where the
  // back end has none (the fakes).
  virtual std::uint32_t surface_framebuffer() const { return 0; }
  virtual std::uint32_t base_frame_framebuffer() const { return 0; }
  // Finishes the frame's GPU work and shows the surface.
  virtual void present() = 0;
  // Drops the acquired surface without showing it.
  virtual void discard() = 0;
};

// Builds the window's 2D scene from its paint plan.
class SceneBuilder {
 public:
  virtual ~SceneBuilder() = default;
  // Encodes the window's paint plan into the base scene.
  virtual void encode_scene() = 0;
  // Rebuilds the scaled scene: the base scene under a scale transform.
  virtual void build_scaled_scene(float scale) = 0;
  // Paints the transient interaction overlays; the number of items painted.
  virtual std::size_t paint_transient_overlays() = 0;
  // What the last `paint_transient_overlays` painted.
  virtual std::span<const gui::paint::PaintPrimitive> transient_overlays() const { return {}; }
  // The counters of the last scene encoding.
  virtual scene::SceneCounters scene_counters() const { return {}; }
  // Whether the last encoded scene holds GPU surface items.
  virtual bool has_gpu_surfaces() const = 0;
  // The hover targets of the GPU surfaces of the last encoded scene, one per
  // visible piece.
  virtual std::span<const gpu_surface::SurfaceHoverTarget> hover_targets() const { return {}; }
  // Replaces the hover targets with the visible pieces of the current plan's
  // surfaces (hover lines may have moved since the scene was encoded).
  virtual void refresh_hover_targets() {}
};

// A framebuffer object the GPU surfaces or the overlay are drawn into, its
// size in pixels and the scale factor from logical pixels.
struct FrameTarget {
  std::uint32_t framebuffer = 0;
  PhysicalSize size;
  float scale = 1.0f;
};

// Draws GPU surfaces (the waveform signal surface, custom shader surfaces)
// over the 2D scene.
class GpuSurfaceStage {
 public:
  virtual ~GpuSurfaceStage() = default;
  // After a paint-plan refresh: where the post-GPU overlay starts, visible pieces.
  virtual void prepare_frame() = 0;
  // Items after the last surface that the overlay must redraw.
  virtual bool overlay_after_surfaces() const = 0;
  virtual std::size_t visible_pieces() const = 0;
  // The items painted after the last surface and the visible pieces of all
  // surfaces, as `prepare_frame` found them.
  virtual std::span<const gui::paint::PaintPrimitive> primitives_after_surfaces() const { return {}; }
  virtual std::span<const gui::layout_core::Rect> clip_pieces() const { return {}; }
  // Draws the plan's GPU surfaces onto the target (the composited base frame,
  // or the frame's surface) over the scene already copied there.
  virtual gpu_surface::GpuSurfaceStats render_surfaces(const FrameTarget& target) = 0;
};

// Redraws what is painted after the last GPU surface (inside the surfaces'
// visible pieces), and the transient overlays, over the frame.
class PostGpuOverlay {
 public:
  virtual ~PostGpuOverlay() = default;
  virtual void draw(const FrameTarget& target, float logical_width, float logical_height,
                    std::span<const gui::paint::PaintPrimitive> clipped,
                    std::span<const gui::layout_core::Rect> clip_pieces,
                    std::span<const gui::paint::PaintPrimitive> transient) = 0;
};

// Keeps the popup windows in step with the application (main window only).
struct WindowEvent;
struct GenericRuntimeWindow;
class WindowSystem;

// What the popups need of the running event loop to open their windows.
struct PopupEnvironment {
  WindowSystem* system = nullptr;
  LoopControl* loop = nullptr;
  // Plugs a popup window's stages (scene builder, text) into its record
  // before its window is created.
  std::function<void(GenericRuntimeWindow&)> configure_window;
};

class PopupHost {
 public:
  virtual ~PopupHost() = default;
  virtual void sync() = 0;
  // Called when the event loop starts, and with an empty environment when it ends.
  virtual void attach(PopupEnvironment environment) { (void)environment; }
  // An event of a window other than the main window: the popup owning that
  // window routes it; without one it is dropped.
  virtual void handle_window_event(LoopControl& loop, NativeWindowHandle window, const WindowEvent& event) {
    (void)loop;
    (void)window;
    (void)event;
  }
};

// The window's text renderer; the counters it hands to the render profile.
class TextRendererSlot {
 public:
  virtual ~TextRendererSlot() = default;
  virtual void reset_frame_counters() = 0;
  // The counters since the last present, handed over and reset.
  virtual text_renderer::TextCounters take_frame_counters() {
    reset_frame_counters();
    return {};
  }
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
