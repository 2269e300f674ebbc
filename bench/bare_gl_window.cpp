// The floor of a start-up: a GtkWindow with a GtkGLArea of 960 x 540 that
// clears once, prints a line at its first render and exits. The start-up
// benchmark compares the program's first frame with this one's.
#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace {

gboolean on_render(GtkGLArea*, GdkGLContext*, gpointer) {
  static bool first = true;
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (first) {
    first = false;
    std::fprintf(stderr, "bare_gl_window first frame\n");
    std::fflush(stderr);
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare GL window");
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 540);
  GtkWidget* area = gtk_gl_area_new();
  gtk_gl_area_set_required_version(GTK_GL_AREA(area), 3, 3);
  g_signal_connect(area, "render", G_CALLBACK(on_render), nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
