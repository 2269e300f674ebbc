/*
 * Builds each native window as a GTK toplevel holding one GL drawing area, and turns GTK signals
 * on them into runtime window events. The constructor applies the window attributes, connects the
 * delete, scale, render and size-allocate signals with the record as their data, realises both
 * widgets and registers the record in a process-wide set that owner lookups search. The destructor
 * undoes these before it destroys the widget. Events go through emit to a sink shared with
 * GtkWindowSystem. GtkWindowSystem creates a window first; later calls on that window check its GL
 * context, build the GL backend on the area's framebuffer and attach the scene renderer to that
 * backend.
 */
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/native_file_drop/gtk_drop_target.h"
#include "support/saturating.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

namespace {

// Windows are created and destroyed on the UI thread only.
std::set<GtkNativeWindow*>& live_windows() {
  // A function-local static exists before the first window registers. The constructor inserts into
  // it and the destructor erases from it, so find sees only registered records.
  static std::set<GtkNativeWindow*> windows;
  return windows;
}

// GTK sizes are ints, so a logical size is rounded up and kept at least 1: 799.2 gives 800, and
// 0.3 gives 1.
int logical_int(float v) { return std::max(1, support::saturating_cast<int>(std::ceil(v))); }

// Wraps the icon's RGBA pixels as an 8-bit pixbuf with alpha, whose rows are width × 4 bytes
// apart. The caller owns the returned pixbuf.
GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
  // g_bytes_new copied the pixels and the pixbuf keeps its own reference to the bytes, so
  // releasing ours leaves the pixbuf valid.
  g_bytes_unref(bytes);
  return pixbuf;
}

// The cast is unchecked: every port handed to GtkWindowSystem must come from its create_window.
GtkNativeWindow& gtk_of(NativeWindowPort& window) { return static_cast<GtkNativeWindow&>(window); }

}  // namespace

// Widgets are configured and handlers connected before realisation, and the record is registered
// only at the very end.
GtkNativeWindow::GtkNativeWindow(const WindowAttributes& a, SharedEventSink sink) : sink_(std::move(sink)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Takes a reference of our own beside GTK's toplevel one; the destructor drops it after
  // gtk_widget_destroy.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, a.title.c_str());
  if (a.inner_size) {
    // Kept so that inner_size can answer before the first allocation arrives.
    requested_size_ = *a.inner_size;
    gtk_window_set_default_size(window_, logical_int(a.inner_size->x), logical_int(a.inner_size->y));
  }
  if (a.position) gtk_window_move(window_, support::saturating_cast<int>(a.position->x),
                                  support::saturating_cast<int>(a.position->y));
  if (a.maximized) gtk_window_maximize(window_);
  if (a.icon) {
    if (GdkPixbuf* pixbuf = icon_pixbuf(*a.icon)) {
      gtk_window_set_icon(window_, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  if (a.owner) {
    // An owner handle that matches no live window is ignored, and the window gets no transient
    // parent.
    if (GtkNativeWindow* owner = find(*a.owner)) gtk_window_set_transient_for(window_, owner->window_);
  }
  gtk_window_set_skip_taskbar_hint(window_, a.skip_taskbar);
  gtk_window_set_decorated(window_, a.decorations);
  gtk_window_set_resizable(window_, a.resizable);
  gtk_window_set_keep_above(window_, a.always_on_top);
  gtk_window_set_focus_on_map(window_, a.focus_on_show);
  if (a.transparent) {
    // Without an RGBA visual on this screen the window keeps the default visual, but it is still
    // made app-paintable.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_window_get_screen(window_))) {
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  area_ = GTK_GL_AREA(gtk_gl_area_new());
  // select_render_device later also demands desktop GL 3.3 with a core profile.
  gtk_gl_area_set_required_version(area_, 3, 3);
  gtk_gl_area_set_has_alpha(area_, a.transparent);
  gtk_gl_area_set_has_depth_buffer(area_, FALSE);
  gtk_gl_area_set_has_stencil_buffer(area_, FALSE);
  // With auto-render off, GtkGLArea emits render only when request_redraw queues one (or on a
  // resize); otherwise it reuses the last frame.
  gtk_gl_area_set_auto_render(area_, FALSE);
  // The minimum inner size is a size request on the drawing area, so the
  // window's decorations stay outside it.
  if (a.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(area_), logical_int(a.min_inner_size->x), logical_int(a.min_inner_size->y));
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(area_));
  gtk_widget_show(GTK_WIDGET(area_));

  // Each handler gets this record as user data; the destructor disconnects them by that same
  // pointer.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_notify), this);
  g_signal_connect(area_, "render", G_CALLBACK(on_render), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(on_size_allocate), this);

  if (a.popup) gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);

  // Realising while the window is still hidden is what create_window verifies through realized().
  gtk_widget_realize(GTK_WIDGET(window_));
  gtk_widget_realize(GTK_WIDGET(area_));
  alive_ = std::make_shared<GtkNativeWindow*>(this);
  connect_input();
  if (a.drag_and_drop) {
    // The callback captures this, so the destructor resets the target before the widgets are
    // destroyed.
    drop_target_ = std::make_unique<native_file_drop::GtkDropTarget>(
        GTK_WIDGET(area_), [this](const WindowEvent& event) { emit(event); });
  }
  // Registered last, so owner lookups by later windows find this one only once it is fully built.
  live_windows().insert(this);
}

// Teardown order: unregister, clear the alive flag, drop the drop target, disconnect input and
// signal handlers, then destroy the widget and release our reference.
GtkNativeWindow::~GtkNativeWindow() {
  live_windows().erase(this);
  *alive_ = nullptr;
  drop_target_.reset();
  disconnect_input();
  // No signal of ours may reach a half-destroyed record.
  g_signal_handlers_disconnect_by_data(area_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  // Balances g_object_ref_sink in the constructor, since gtk_widget_destroy does not drop our own
  // reference.
  g_object_unref(window_);
}

// Linear search comparing GtkWindow addresses over the live set; returns nullptr when no live
// window has the handle.
GtkNativeWindow* GtkNativeWindow::find(NativeWindowHandle handle) {
  for (GtkNativeWindow* w : live_windows()) {
    if (w->handle() == handle) return w;
  }
  return nullptr;
}

bool GtkNativeWindow::realized() const {
  return gtk_widget_get_realized(GTK_WIDGET(window_)) && gtk_widget_get_realized(GTK_WIDGET(area_));
}

// The pointer value is the handle that find and owner attributes compare.
NativeWindowHandle GtkNativeWindow::handle() const { return reinterpret_cast<std::uintptr_t>(window_); }

// Only schedules a render; the frame arrives as RedrawRequested from on_render.
void GtkNativeWindow::request_redraw() { gtk_gl_area_queue_render(area_); }

// Converts physical to logical pixels by integer division by the scale, after clamping each side
// to 2^30, and keeps at least 1. For example, 1920×1080 at scale 2 asks for 960×540, and 1×1 at
// scale 2 gives 1×1.
std::optional<PhysicalSize> GtkNativeWindow::request_inner_size(PhysicalSize size) {
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
  const int w = std::max(1, static_cast<int>(std::min<std::uint32_t>(size.width, 1u << 30) / scale));
  const int h = std::max(1, static_cast<int>(std::min<std::uint32_t>(size.height, 1u << 30) / scale));
  requested_size_ = {static_cast<float>(w), static_cast<float>(h)};
  gtk_window_resize(window_, w, h);
  return std::nullopt;  // granted later, through a size allocation
}

// Logical allocation times the integer scale, so 960×540 at scale 2 reports 1920×1080. Before any
// allocation, the requested size is scaled and rounded up instead.
PhysicalSize GtkNativeWindow::inner_size() const {
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(area_)));
  if (!allocated_) {
    // Before the first allocation: the requested size at the window's scale.
    return {support::saturating_cast<std::uint32_t>(std::ceil(requested_size_.x * static_cast<float>(scale))),
            support::saturating_cast<std::uint32_t>(std::ceil(requested_size_.y * static_cast<float>(scale)))};
  }
  return {static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_width(GTK_WIDGET(area_)) * scale)),
          static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_height(GTK_WIDGET(area_)) * scale))};
}

// GDK's scale is an int, so this is always a whole number such as 1.0 or 2.0.
double GtkNativeWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

void GtkNativeWindow::set_visible(bool visible) {
  if (visible) {
    gtk_widget_show(GTK_WIDGET(window_));
  } else {
    gtk_widget_hide(GTK_WIDGET(window_));
  }
}

// Drops the event when the sink pointer is null or the shared function has been emptied.
void GtkNativeWindow::emit(const WindowEvent& event) {
  if (sink_ && *sink_) (*sink_)(handle(), event);
}

// TRUE stops GTK's default handler from destroying the window.
gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->emit(WindowEvent{WindowEvent::CloseRequested{}});
  return TRUE;  // the runtime decides; the window is destroyed with its record
}

// TRUE stops further render handlers; this window draws only through the event it emits.
gboolean GtkNativeWindow::on_render(GtkGLArea*, GdkGLContext*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->emit(WindowEvent{WindowEvent::RedrawRequested{}});
  return TRUE;
}

void GtkNativeWindow::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  // Set before inner_size is read, so the event carries the real allocation rather than the
  // requested size.
  w->allocated_ = true;
  w->emit(WindowEvent{WindowEvent::Resized{w->inner_size()}});
}

void GtkNativeWindow::on_scale_notify(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  // Reports the new integer scale read back from the window.
  w->emit(WindowEvent{WindowEvent::ScaleFactorChanged{w->scale_factor()}});
}

std::expected<std::unique_ptr<NativeWindowPort>, std::string> GtkWindowSystem::create_window(
    const WindowAttributes& attributes) {
  auto window = std::make_unique<GtkNativeWindow>(attributes, sink_);
  // On this path the unique_ptr destroys the unrealised window on return.
  if (!window->realized()) return std::unexpected(std::string("the window could not be realised"));
  return window;
}

std::expected<void, std::string> GtkWindowSystem::create_kiln_surface(NativeWindowPort& port) {
  GtkGLArea* area = gtk_of(port).gl_area();
  // Makes the area create its context if it has none; a failure shows up only through
  // gtk_gl_area_get_error.
  gtk_gl_area_make_current(area);
  if (const GError* error = gtk_gl_area_get_error(area)) return std::unexpected(std::string(error->message));
  if (gtk_gl_area_get_context(area) == nullptr) return std::unexpected(std::string("no GL context"));
  return {};
}

bool GtkWindowSystem::select_render_device(NativeWindowPort& port) {
  GtkGLArea* area = gtk_of(port).gl_area();
  gtk_gl_area_make_current(area);
  GdkGLContext* context = gtk_gl_area_get_context(area);
  // Requires desktop GL of at least 3.3 with the core profile bit set. Epoxy reports 3.3 as 33 and
  // 4.6 as 46, so a 3.0 context (30) or any GLES context is rejected.
  if (context == nullptr || gdk_gl_context_get_use_es(context)) return false;
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) return false;
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  return (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

std::vector<PresentMode> GtkWindowSystem::supported_present_modes(NativeWindowPort&) {
  // GTK presents the GL area with the display's frame clock: vsync only.
  return {PresentMode::Fifo};
}

// The present mode argument is unused, since Fifo is the only mode offered.
std::expected<std::unique_ptr<GpuBackend>, std::string> GtkWindowSystem::create_render_surface(NativeWindowPort& port,
                                                                                             PhysicalSize size,
                                                                                             PresentMode) {
  GtkGLArea* area = gtk_of(port).gl_area();
  gtk_gl_area_make_current(area);
  // Binds the area's framebuffer so that the queries below read its colour attachment.
  gtk_gl_area_attach_buffers(area);
  // The surface must store colour as 8-bit unorm without sRGB encoding.
  GLint encoding = 0;
  GLint red_bits = 0;
  GLint component = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING,
                                        &encoding);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                        &red_bits);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &component);
  // An sRGB-encoded or 10-bit colour attachment fails here, before any backend is built.
  if (encoding != GL_LINEAR || red_bits != 8 || component != GL_UNSIGNED_NORMALIZED) {
    return std::unexpected(std::string("the window's framebuffer is not an RGBA8 or BGRA8 unorm format"));
  }
  auto backend = GlGpuBackend::create(area, size);
  if (!backend) return std::unexpected(backend.error());
  return std::unique_ptr<GpuBackend>(std::move(*backend));
}

// gpu must be the GlGpuBackend returned by create_render_surface, because it is cast without a
// check.
std::expected<void, std::string> GtkWindowSystem::create_renderer(NativeWindowPort& window, GpuBackend& gpu) {
  // Without a 2D renderer plugged in, a frame is the base colour alone.
  if (!renderer_factory_ && !window_renderer_factory_) return {};
  auto& backend = static_cast<GlGpuBackend&>(gpu);
  if (!backend.make_current()) return std::unexpected(std::string("the window's GL context is not available"));
  // When both factories are set, the per-window one wins.
  auto renderer = window_renderer_factory_ ? window_renderer_factory_(window.handle()) : renderer_factory_();
  if (!renderer) return std::unexpected(renderer.error());
  backend.set_scene_renderer(std::move(*renderer));
  return {};
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
