// A stand-in for the desktop's file manager on the session bus: it owns
// org.freedesktop.FileManager1, answers ShowItems, ShowFolders and
// ShowItemProperties, and appends "<method> <uri> <startup id>" for each URI
// of each call to the file named by its one argument. Prints "ready" once
// the name is owned.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

std::string g_log_path;
GDBusNodeInfo* g_info = nullptr;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const gchar* startup = nullptr;
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  if (FILE* f = std::fopen(g_log_path.c_str(), "a")) {
    const gchar* uri = nullptr;
    while (g_variant_iter_loop(uris, "&s", &uri)) std::fprintf(f, "%s %s '%s'\n", method, uri, startup);
    std::fclose(f);
  }
  g_variant_iter_free(uris);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVtable = {on_call, nullptr, nullptr, {}};

void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
  g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", g_info->interfaces[0], &kVtable,
                                    nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_lost(GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_log_path = argv[1];
  g_info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_lost, loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
