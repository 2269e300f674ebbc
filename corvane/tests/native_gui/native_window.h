// The window scenarios' handles on a running window: its GtkWindow, its X11
// window id for xdotool, and xdotool itself (an argument list, never a shell).
// Include it after every other header: GDK's X11 header defines macros (None,
// Bool) that clash with names in the framework's headers.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/run_app.h"
#include "support/spawn.h"

#include <gdk/gdkx.h>

namespace gui_test {

inline GtkWindow* gtk_window_of(corvane::gui_runtime::native_plume::generic_runtime::GenericRuntimeWindow& w) {
  return static_cast<corvane::gui_runtime::native_plume::generic_runtime::GtkNativeWindow*>(w.window.get())
      ->gtk_window();
}

inline std::string xid_of(corvane::gui_runtime::native_plume::generic_runtime::GenericRuntimeWindow& w) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gtk_window_of(w)))));
}

// True when xdotool ran and exited 0.
inline bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return support::run_and_wait(args) == 0;
}

}  // namespace gui_test
