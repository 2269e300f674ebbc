/*
 * Asks the desktop to show a file or a folder, either through a synchronous call to the
 * FileManager1 service on the D-Bus session bus or by running xdg-open. Both paths stop waiting
 * after kTimeoutMs. The D-Bus path returns D-Bus's error text, while xdg_open tells a failed
 * launch apart from a failed or non-zero exit.
 */
#include "gui_app/platform/file_manager.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// Passed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;

namespace ombrel::gui_app::platform {

namespace {

constexpr int kTimeoutMs = 2000;

std::expected<void, std::string> call_file_manager(const char* method, const std::string& uri) {
  GError* error = nullptr;
  // Each call takes its own reference to the session connection and releases it right after the
  // call, whatever the outcome.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return std::unexpected(std::move(text));
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  // The builder and the floating tuple from g_variant_new are consumed by the call, so only the
  // reply needs unreffing; the tuple is the one-element URI array and an empty string.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", method,
                                                g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    std::string text = error != nullptr ? error->message : "the call failed";
    g_clear_error(&error);
    return std::unexpected(std::move(text));
  }
  g_variant_unref(reply);
  return {};
}

}  // namespace

std::expected<void, std::string> file_manager_show_items(const std::string& uri) {
  return call_file_manager("ShowItems", uri);
}

std::expected<void, std::string> file_manager_show_folders(const std::string& uri) {
  return call_file_manager("ShowFolders", uri);
}

std::expected<void, OpenFailure> xdg_open(const std::string& uri) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin and stdout of the child go to /dev/null, while stderr is inherited.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  // argv needs mutable char pointers, so the program name and the URI are copied into local
  // strings that outlive the spawn.
  std::string argument = uri;
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno, so that number is what
  // strerror gets.
  if (rc != 0) return std::unexpected(OpenFailure{OpenFailure::Kind::Launch, std::strerror(rc)});

  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  for (;;) {
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs; the loop polls every 5 ms until
    // kTimeoutMs has passed.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      // A non-zero exit and death by a signal both come back as Exit with no error text.
      return std::unexpected(OpenFailure{OpenFailure::Kind::Exit, {}});
    }
    // An interrupted wait is simply retried on the next pass.
    if (done < 0 && errno != EINTR) return std::unexpected(OpenFailure{OpenFailure::Kind::Exit, {}});
    if (std::chrono::steady_clock::now() >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Some openers stay until the file manager they started ends: the request
  // went out, and the child is reaped whenever it exits.
  std::thread([pid] {
    int status = 0;
    // This is a blocking wait, retried on EINTR, that runs until the child exits.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace ombrel::gui_app::platform
