// Native windows on GTK 3: one GtkWindow holding one GtkGLArea. The window is
// realised hidden, so that its GL context exists before it is shown.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "gui_runtime/native_plume/generic_runtime/gl_surface.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/window.h"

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

  GtkWindow* gtk_window() const { return window_; }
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

  GtkWindow* window_ = nullptr;
  GtkGLArea* area_ = nullptr;
  SharedEventSink sink_;
  LogicalPair requested_size_{1.0f, 1.0f};
  bool allocated_ = false;
};

// Creates GTK windows and their OpenGL objects step by step.
class GtkWindowSystem final : public WindowSystem {
 public:
  void set_event_sink(WindowEventSink sink) { *sink_ = std::move(sink); }
  // Builds the window's 2D renderer (its shaders compiled) with the window's
  // context current.
  void set_renderer_factory(GlRendererFactory factory) { renderer_factory_ = std::move(factory); }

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
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
