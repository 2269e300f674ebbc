/*
 * Drags files out of a GTK window and reports how the drag ended. start validates the offer,
 * encodes the paths as a text/uri-list and builds an optional preview bitmap. It then connects the
 * drag signals of the window's GL area and begins a GTK drag that allows copy or link; only one
 * drag is held at a time in drag_. The signal handlers set the icon, serve the URI list, record a
 * failure and, at drag-end, map the failure or chosen action to a result. Every outcome reaches
 * the window through finish_later, by the deliver callback when one is set or else by an idle
 * source posting an ExternalDragFinished event.
 */
#include "gui_runtime/native_plume/generic_runtime/external_drag/gtk_launcher.h"

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/external_drag/outcome.h"
#include "gui_runtime/native_plume/generic_runtime/file_uris.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag {

// One drag in flight: the id reported back, the URI bytes served on request, the optional icon,
// and the GTK failure recorded by drag-failed, which makes the end result a failure.
struct GtkExternalDragLauncher::Drag {
  std::uint64_t id = 0;
  std::string uri_list;
  std::optional<DragPreviewBitmap> preview;
  std::optional<GtkDragResult> failure;
};

namespace {

struct PendingFinish {
  NativeWindowHandle window = 0;
  input::ExternalDragFinished event;
};

gboolean deliver_finish(gpointer data) {
  // Takes back ownership of the record allocated in finish_later, so it is freed whether or not
  // the window still exists.
  std::unique_ptr<PendingFinish> pending(static_cast<PendingFinish*>(data));
  // The window may have gone meanwhile; then nobody is left to tell.
  if (GtkNativeWindow* w = GtkNativeWindow::find(pending->window)) {
    w->post_event(WindowEvent{std::move(pending->event)});
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkExternalDragLauncher::GtkExternalDragLauncher(GenericRuntimeWindow& record, Deliver deliver)
    : record_(record), deliver_(std::move(deliver)) {}

GtkExternalDragLauncher::~GtkExternalDragLauncher() {
  // The window may be gone before its stages: then so are the handlers.
  if (GtkNativeWindow* w = GtkNativeWindow::find(connected_window_)) {
    // Handlers are disconnected only if the window still shows the same widget; matching by this
    // as user data removes all four handlers at once.
    if (GTK_WIDGET(w->gl_area()) == connected_) g_signal_handlers_disconnect_by_data(connected_, this);
  }
}

void GtkExternalDragLauncher::finish_later(std::uint64_t drag, application::runtime::ExternalDragResult result) {
  // A record with no native window reports to handle 0.
  const NativeWindowHandle window = record_.window ? record_.window->handle() : 0;
  if (deliver_) {
    deliver_(window, input::ExternalDragFinished{drag, std::move(result)});
    return;
  }
  // Deferred to an idle callback, so the result arrives as a window event after the current call
  // or GTK signal returns rather than inside it.
  g_idle_add(deliver_finish, new PendingFinish{window, input::ExternalDragFinished{drag, std::move(result)}});
}

void GtkExternalDragLauncher::connect(GtkNativeWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.gl_area());
  // If this widget is already connected for this window, connecting again would deliver each
  // signal twice.
  if (connected_ == widget && connected_window_ == window.handle()) return;
  connected_ = widget;
  connected_window_ = window.handle();
  g_signal_connect(widget, "drag-begin", G_CALLBACK(on_begin), this);
  g_signal_connect(widget, "drag-data-get", G_CALLBACK(on_data_get), this);
  g_signal_connect(widget, "drag-failed", G_CALLBACK(on_failed), this);
  g_signal_connect(widget, "drag-end", G_CALLBACK(on_end), this);
}

void GtkExternalDragLauncher::start(input::ExternalDragOffer offer) {
  slog::info(kTarget, "corvane generic native plume: launching external drag",
             {{"path_count", offer.paths.size()}, {"preview", offer.label}});
  if (offer.paths.empty()) {
    finish_later(offer.drag, std::unexpected(std::string("No files to drag")));
    return;
  }
  auto* window = dynamic_cast<GtkNativeWindow*>(record_.window.get());
  // A drag already in flight, or a window that is not a GTK window, is rejected with the same
  // start failure.
  if (window == nullptr || drag_ != nullptr) {
    finish_later(offer.drag, std::unexpected(std::string("Drag failed: the drag could not start")));
    return;
  }
  std::vector<std::filesystem::path> paths;
  paths.reserve(offer.paths.size());
  for (const auto& p : offer.paths) paths.push_back(normalize_drag_path(p));
  auto uri_list = file_uris::encode_uri_list(paths);
  if (!uri_list) {
    finish_later(offer.drag, std::unexpected(fmt::format("Drag failed: {}", uri_list.error())));
    return;
  }
  auto drag = std::make_unique<Drag>();
  drag->id = offer.drag;
  drag->uri_list = std::move(*uri_list);
  // A preview that fails only logs; the drag goes on without an icon.
  if (auto preview = build_drag_preview_bitmap(offer.label)) {
    drag->preview = std::move(*preview);
  } else {
    slog::warn(kGtkTarget, "corvane generic native plume: external drag preview image could not be built",
               {{"error", preview.error()}});
  }

  GtkWidget* widget = GTK_WIDGET(window->gl_area());
  connect(*window);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
  // drag_ is set before the drag begins, because GTK can emit drag-begin, and even drag-end,
  // during the call, and the handlers read drag_.
  drag_ = std::move(drag);
  GdkEvent* trigger = gtk_get_current_event();
  GdkDragContext* context = gtk_drag_begin_with_coordinates(
      widget, targets, static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK), 1, trigger, -1, -1);
  if (trigger != nullptr) gdk_event_free(trigger);
  gtk_target_list_unref(targets);
  // A drag GTK ended inside the call has already reported its end.
  if (context == nullptr && drag_) {
    const std::uint64_t id = drag_->id;
    drag_.reset();
    finish_later(id, std::unexpected(std::string("Drag failed: the drag could not start")));
  }
}

void GtkExternalDragLauncher::on_begin(GtkWidget*, GdkDragContext* context, gpointer data) {
  auto* self = static_cast<GtkExternalDragLauncher*>(data);
  if (!self->drag_ || !self->drag_->preview) return;
  cairo_surface_t* surface = self->drag_->preview->surface.get();
  // A negative device offset of the hotspot puts that point under the pointer; for a hotspot of
  // (10, 4) the image is shifted 10 left and 4 up.
  cairo_surface_set_device_offset(surface, -self->drag_->preview->hotspot_x, -self->drag_->preview->hotspot_y);
  gtk_drag_set_icon_surface(context, surface);
}

void GtkExternalDragLauncher::on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint,
                                          gpointer data) {
  auto* self = static_cast<GtkExternalDragLauncher*>(data);
  if (!self->drag_) return;
  const std::string& bytes = self->drag_->uri_list;
  // Format 8 marks the data as plain bytes, the whole URI list.
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

gboolean GtkExternalDragLauncher::on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer data) {
  auto* self = static_cast<GtkExternalDragLauncher*>(data);
  // Only recorded here; the result is reported once, at drag-end.
  if (self->drag_) self->drag_->failure = result;
  return TRUE;  // no snap-back animation: the drag is over at once
}

void GtkExternalDragLauncher::on_end(GtkWidget*, GdkDragContext* context, gpointer data) {
  auto* self = static_cast<GtkExternalDragLauncher*>(data);
  if (!self->drag_) return;
  // drag_ is emptied before finish_later, so a start reached from a synchronous deliver callback
  // does not see a drag in flight.
  std::unique_ptr<Drag> drag = std::move(self->drag_);
  // A recorded failure forces an action of 0, whatever GTK selected, so map_drag_outcome reports
  // the failure.
  const GdkDragAction action = drag->failure ? static_cast<GdkDragAction>(0)
                                             : gdk_drag_context_get_selected_action(context);
  self->finish_later(drag->id, map_drag_outcome(drag->failure, action));
}

void install_gtk_external_drag(GenericRuntimeWindow& record) {
  record.stages.external_drag = std::make_unique<GtkExternalDragLauncher>(record);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag
