// Another desktop program for the drag tests, in its own process.
//   ombrel_drag_peer target copy|move   a drop target titled "drag peer target"
//       that takes copies (copy) or only moves (move) of `text/uri-list`
//       drags and prints "uri <line>" for each line it got, then
//       "action copy|move|link".
//   ombrel_drag_peer source URI...      a window titled "drag peer source"
//       whose left-button drags offer those URIs (copy only).
// Both print "ready" once their window is mapped, at (700, 100), 300 x 300.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set from the command line in target mode: true means only copies are accepted, false only moves.
bool g_copy_mode = true;
std::string g_uri_list;

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// Syncing before printing means that "ready" is written only once the window exists on the server;
// the flush is needed because stdout is a pipe read line by line.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  gdk_display_sync(gdk_display_get_default());
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

// Refuses the drag by answering status 0 when the source has no `text/uri-list` target or does not
// offer the wanted action; a copy-only source over a target in move mode is refused here.
gboolean on_motion(GtkWidget* w, GdkDragContext* context, gint, gint, guint time, gpointer) {
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  const GdkDragAction wanted = g_copy_mode ? GDK_ACTION_COPY : GDK_ACTION_MOVE;
  if (gtk_drag_dest_find_target(w, context, nullptr) == GDK_NONE || (offered & wanted) == 0) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  gdk_drag_status(context, wanted, time);
  return TRUE;
}

// A drop without the wanted action fails at once; otherwise data is requested and the drag is
// finished later in `on_data`.
gboolean on_drop(GtkWidget* w, GdkDragContext* context, gint, gint, guint time, gpointer) {
  const GdkDragAction wanted = g_copy_mode ? GDK_ACTION_COPY : GDK_ACTION_MOVE;
  if ((gdk_drag_context_get_actions(context) & wanted) == 0) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  gtk_drag_get_data(w, context, uri_list(), time);
  return TRUE;
}

// Lines are split on CRLF; "a\r\nb\r\n" prints "uri a" and "uri b" and no empty line, because
// `start` then equals the size. An empty selection prints no uri lines but still prints the
// action.
void on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time, gpointer) {
  const gint length = gtk_selection_data_get_length(data);
  std::string text;
  if (length > 0) text.assign(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), length);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::printf("uri %s\n", text.substr(start, end - start).c_str());
    start = end + 2;
  }
  const GdkDragAction action = gdk_drag_context_get_selected_action(context);
  std::printf("action %s\n", action == GDK_ACTION_COPY ? "copy" : action == GDK_ACTION_MOVE ? "move" : "link");
  std::fflush(stdout);
  gtk_drag_finish(context, TRUE, FALSE, time);
}

// The list is sent as 8-bit data, in the CRLF-joined form built in `main`.
void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gtk_selection_data_set(data, uri_list(), 8, reinterpret_cast<const guchar*>(g_uri_list.data()),
                         static_cast<gint>(g_uri_list.size()));
}

}  // namespace

// Exits with 2 on a missing or unknown mode; target mode also requires exactly one argument after
// it.
int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  gtk_window_move(GTK_WINDOW(window), 700, 100);
  GtkTargetEntry entry{const_cast<gchar*>("text/uri-list"), 0, 0};
  if (mode == "target" && argc == 3) {
    g_copy_mode = std::strcmp(argv[2], "copy") == 0;
    gtk_window_set_title(GTK_WINDOW(window), "drag peer target");
    // With no default behaviour, the three handlers below decide everything; listing all three
    // actions leaves the choice to `on_motion`.
    gtk_drag_dest_set(window, static_cast<GtkDestDefaults>(0), &entry, 1,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(window, "drag-drop", G_CALLBACK(on_drop), nullptr);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(on_data), nullptr);
  } else if (mode == "source") {
    // The URIs are joined with CRLF, so "a" and "b" become "a\r\nb", with no trailing separator.
    for (int i = 2; i < argc; ++i) {
      if (i > 2) g_uri_list += "\r\n";
      g_uri_list += argv[i];
    }
    gtk_window_set_title(GTK_WINDOW(window), "drag peer source");
    gtk_drag_source_set(window, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  } else {
    return 2;
  }
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The structure mask is what delivers the map-event that prints "ready".
  gtk_widget_add_events(window, GDK_STRUCTURE_MASK);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
