/*
 * Makes a GTK widget a drag destination for uri-list drags and turns GTK's drag signals into
 * window events passed to the emit callback. On the first motion of a given drag context, motion
 * reports the position in physical pixels and asks for the drag's data, so hover paths arrive
 * before any drop. A drop sets dropping_ and asks for the data again. on_data then finishes the
 * drag and emits FilesDropped, or emits FileDragData for the hovering context. Leaves wait in an
 * idle source, so that the leave GTK sends just before a drop can be cancelled by on_drop.
 */
#include "gui_runtime/native_plume/generic_runtime/native_file_drop/gtk_drop_target.h"

#include <string_view>

#include "gui_runtime/native_plume/generic_runtime/file_uris.h"
#include "gui_runtime/native_plume/generic_runtime/input/pointer.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop {

namespace {

// The only target registered, and the one both data requests ask for.
GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A copy when the source allows it (the application copies dropped files),
// else what the source suggests.
GdkDragAction chosen_action(GdkDragContext* context) {
  // If COPY is offered alongside others, COPY wins: for example, offered COPY|MOVE gives COPY.
  // Offered MOVE alone gives whatever GTK suggests.
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  if ((offered & GDK_ACTION_COPY) != 0) return GDK_ACTION_COPY;
  return gdk_drag_context_get_suggested_action(context);
}

std::vector<std::filesystem::path> accepted_paths(GtkSelectionData* data) {
  // A missing selection, or a length of zero or less, yields no paths. The drop branch then
  // finishes the drag as not accepted.
  if (data == nullptr || gtk_selection_data_get_length(data) <= 0) return {};
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  return file_uris::decode_uri_list(
      std::string_view(bytes, static_cast<std::size_t>(gtk_selection_data_get_length(data))));
}

}  // namespace

GtkDropTarget::GtkDropTarget(GtkWidget* widget, Emit emit) : widget_(widget), emit_(std::move(emit)) {
  // No default handling: motion, drop and data are answered here.
  gtk_drag_dest_set(widget_, static_cast<GtkDestDefaults>(0), nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  // The widget keeps its own reference to the list, so the local reference is released right after
  // setting it.
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(targets, uri_list_atom(), 0, 0);
  gtk_drag_dest_set_target_list(widget_, targets);
  gtk_target_list_unref(targets);
  // Every handler receives this as user data, so the object must keep its address while connected.
  // Copying is deleted, and no move is declared.
  g_signal_connect(widget_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(widget_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(widget_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(widget_, "drag-data-received", G_CALLBACK(on_data), this);
}

GtkDropTarget::~GtkDropTarget() {
  // The pending idle leave is removed first, so on_leave_settled never runs on a destroyed object.
  // Only then are the handlers disconnected.
  if (leave_source_ != 0) g_source_remove(leave_source_);
  g_signal_handlers_disconnect_by_data(widget_, this);
  gtk_drag_dest_unset(widget_);
}

void GtkDropTarget::report_motion(gint x, gint y) {
  // Converts GTK's widget coordinates to the physical pixels FileDragMoved carries, using the
  // widget's integer scale factor.
  const int scale = gtk_widget_get_scale_factor(widget_);
  emit_(WindowEvent{FileDragMoved{input::physical_coordinate(x, scale), input::physical_coordinate(y, scale)}});
}

gboolean GtkDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<GtkDropTarget*>(data);
  // A drag that offers no uri-list is refused with action 0 and emits no event.
  if (gtk_drag_dest_find_target(self->widget_, context, nullptr) == GDK_NONE) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return FALSE;
  }
  // A new drag over the window after a leave that was not a drop: the
  // leave stands.
  if (self->leave_source_ != 0) on_leave_settled(self);
  self->report_motion(x, y);
  // Data is requested once per drag context. Later motions of the same drag only report the
  // position.
  if (self->hovering_ != context) {
    self->hovering_ = context;
    gtk_drag_get_data(self->widget_, context, uri_list_atom(), time);
  }
  // A status reply is sent on every accepted motion, with the action picked by chosen_action.
  gdk_drag_status(context, chosen_action(context), time);
  return TRUE;
}

void GtkDropTarget::on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<GtkDropTarget*>(data);
  // GTK also leaves just before a drop: only a leave that no drop follows
  // within this turn of the loop is reported.
  if (self->leave_source_ == 0) self->leave_source_ = g_idle_add(on_leave_settled, self);
}

gboolean GtkDropTarget::on_leave_settled(gpointer data) {
  auto* self = static_cast<GtkDropTarget*>(data);
  // This function is also called directly from on_motion while the idle is still pending. Removing
  // the source there prevents a second FileDragLeft. Clearing leave_source_ lets the next leave
  // schedule a new idle.
  if (self->leave_source_ != 0) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  // Forgetting the context makes late data for it be ignored, and a drag that re-enters asks for
  // its data again.
  self->hovering_ = nullptr;
  self->emit_(WindowEvent{FileDragLeft{}});
  return G_SOURCE_REMOVE;
}

gboolean GtkDropTarget::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<GtkDropTarget*>(data);
  // Cancels the leave GTK sent just before this drop, so no FileDragLeft reaches the runtime for a
  // drag that was dropped.
  if (self->leave_source_ != 0) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  if (gtk_drag_dest_find_target(self->widget_, context, nullptr) == GDK_NONE) return FALSE;
  self->report_motion(x, y);
  // dropping_ sends the next on_data down the drop branch, whatever context it carries.
  self->dropping_ = true;
  gtk_drag_get_data(self->widget_, context, uri_list_atom(), time);
  return TRUE;
}

void GtkDropTarget::on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                            guint time, gpointer data) {
  auto* self = static_cast<GtkDropTarget*>(data);
  std::vector<std::filesystem::path> paths = accepted_paths(selection);
  if (self->dropping_) {
    self->dropping_ = false;
    self->hovering_ = nullptr;
    // An empty or unreadable list finishes the drag as failed but still emits FilesDropped with no
    // paths. The routing turns that into a cancelled hover.
    const bool accepted = !paths.empty();
    // Nothing is deleted at the source: the application copies what it takes.
    gtk_drag_finish(context, accepted, FALSE, time);
    self->emit_(WindowEvent{FilesDropped{std::move(paths)}});
    return;
  }
  if (context != self->hovering_) return;  // an answer for a drag that already left
  self->emit_(WindowEvent{FileDragData{std::move(paths)}});
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop
