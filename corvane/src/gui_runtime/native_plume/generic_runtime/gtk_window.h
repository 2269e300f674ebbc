// Native windows on GTK 3: one GtkWindow holding one GtkGLArea. The window is
// realised hidden, so that its GL context exists before it is shown.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "gui_runtime/native_plume/generic_runtime/input/key_repeat.h"

#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/window.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop {
class GtkDropTarget;
}

namespace corvane::gui_runtime::native_plume::generic_runtime {

using WindowEventSink = std::function<void(NativeWindowHandle, const WindowEvent&)>;
// Shared by the window system and its windows; emptied when the loop ends,
// so a late signal reaches nobody.
using SharedEventSink = std::shared_ptr<WindowEventSink>;

class GtkNativeWindow final : public NativeWindowPort {
 public:
  GtkNativeWindow(const WindowAttributes& attributes, SharedEventSink sink);
  ~GtkNativeWindow() override;
  GtkNativeWindow(const GtkNativeWindow&) = delete;
  GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

  // The GtkWindow's address: what owner handles refer to.
  NativeWindowHandle handle() const override;
  void request_redraw() override;
  std::optional<PhysicalSize> request_inner_size(PhysicalSize size) override;
  PhysicalSize inner_size() const override;
  double scale_factor() const override;
  void set_visible(bool visible) override;

  bool has_clipboard() const override { return true; }
  bool set_clipboard_text(const std::string& text) override;
  void request_clipboard_text(std::uint64_t ticket) override;
  void set_cursor(std::uint8_t kind) override;
  std::expected<void, std::string> begin_move_drag() override;
  std::optional<PhysicalRect> outer_rect() const override;
  bool minimized() const override;
  bool in_front() const override;
  void bring_to_front() override;

  GtkWindow* gtk_window() const { return window_; }
  // Reports a window event of this window to the runtime (UI thread).
  void post_event(const WindowEvent& event) { emit(event); }
  GtkGLArea* gl_area() const { return area_; }
  bool realized() const;

  // The live window with this handle, if any.
  static GtkNativeWindow* find(NativeWindowHandle handle);

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_render(GtkGLArea*, GdkGLContext*, gpointer self);
  static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self);
  static void on_scale_notify(GObject*, GParamSpec*, gpointer self);
  void emit(const WindowEvent& event);

  // Input (gtk_input.cpp).
  void connect_input();
  void disconnect_input();
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll*, gpointer self);
  static gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
  static void on_commit(GtkIMContext*, const gchar* text, gpointer self);
  // Position of an event in physical pixels of the drawing area.
  std::pair<double, double> area_position(double x_root, double y_root) const;
  void report_modifiers(std::uint32_t bits);

  GtkWindow* window_ = nullptr;
  GtkGLArea* area_ = nullptr;
  SharedEventSink sink_;
  LogicalPair requested_size_{1.0f, 1.0f};
  bool allocated_ = false;

  // Input state.
  GtkIMContext* im_ = nullptr;
  bool capturing_commit_ = false;
  std::string commit_;
  input::HeldKeys held_;
  std::uint32_t reported_modifiers_ = 0;
  struct LastPress {
    std::uint32_t button = 0;
    double x_root = 0.0;
    double y_root = 0.0;
    std::uint32_t time = 0;
  };
  std::optional<LastPress> last_press_;
  // Cleared when the window goes, so a late clipboard answer reaches nobody.
  std::shared_ptr<GtkNativeWindow*> alive_;
  // Files dropped from other programs (main windows that accept them).
  std::unique_ptr<native_file_drop::GtkDropTarget> drop_target_;
};

// Creates GTK windows and their OpenGL objects step by step.
class GtkWindowSystem final : public WindowSystem {
 public:
  void set_event_sink(WindowEventSink sink) { *sink_ = std::move(sink); }
  // Builds the window's 2D renderer (its shaders compiled) with the window's
  // context current.
  void set_renderer_factory(GlRendererFactory factory) { renderer_factory_ = std::move(factory); }
  // The same, for the window with this handle; takes the place of the one above.
  using WindowRendererFactory = std::function<std::expected<GlSceneRenderer, std::string>(NativeWindowHandle)>;
  void set_window_renderer_factory(WindowRendererFactory factory) { window_renderer_factory_ = std::move(factory); }

  std::expected<std::unique_ptr<NativeWindowPort>, std::string> create_window(
      const WindowAttributes& attributes) override;
  std::expected<void, std::string> create_kiln_surface(NativeWindowPort& window) override;
  bool select_render_device(NativeWindowPort& window) override;
  std::vector<PresentMode> supported_present_modes(NativeWindowPort& window) override;
  std::expected<std::unique_ptr<GpuBackend>, std::string> create_render_surface(NativeWindowPort& window,
                                                                              PhysicalSize size,
                                                                              PresentMode mode) override;
  std::expected<void, std::string> create_renderer(NativeWindowPort& window, GpuBackend& gpu) override;

 private:
  SharedEventSink sink_ = std::make_shared<WindowEventSink>();
  GlRendererFactory renderer_factory_;
  WindowRendererFactory window_renderer_factory_;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
