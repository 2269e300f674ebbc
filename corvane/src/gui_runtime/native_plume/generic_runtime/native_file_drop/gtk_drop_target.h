// The GTK drag destination of a main window whose settings accept dropped
// files: it takes `text/uri-list` drags, reads their files as soon as a drag
// hovers and reports motion, hover data, drop and leave as window events.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop {

class GtkDropTarget {
 public:
  using Emit = std::function<void(const WindowEvent&)>;
  GtkDropTarget(GtkWidget* widget, Emit emit);
  ~GtkDropTarget();
  GtkDropTarget(const GtkDropTarget&) = delete;
  GtkDropTarget& operator=(const GtkDropTarget&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                      gpointer self);
  static gboolean on_leave_settled(gpointer self);
  void report_motion(gint x, gint y);

  GtkWidget* widget_;
  Emit emit_;
  GdkDragContext* hovering_ = nullptr;  // the drag whose data was asked for (not owned)
  bool dropping_ = false;
  guint leave_source_ = 0;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop
