/*
 * Publishes file lists and text on GTK's CLIPBOARD selection by handing GTK a heap Content record
 * together with a target list. GTK then calls serve for each paste request, passing the info
 * number of the requested target. It calls release once our ownership ends. write_files and
 * write_text each build their content and targets, then pass both to take_ownership, which gives
 * the record to GTK only if the ownership succeeds. g_owned follows that ownership so that
 * store_at_exit asks for a store only while this process still holds the selection.
 */
#include "gui_runtime/native_plume/generic_runtime/clipboard.h"

#include <gtk/gtk.h>

#include <memory>

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/file_uris.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::clipboard {

namespace {

// These are the info numbers registered with each target and handed back to serve.
// gtk_target_list_add_text_targets gives every text target the one info Text, so all of them reach
// serve's default branch.
enum Target : guint { UriList = 0, GnomeCopiedFiles = 1, PlainText = 2, Text = 3 };

// What one ownership serves; freed by GTK's clear callback when another
// owner takes the selection or ours is replaced.
struct Content {
  std::string uri_list;
  std::string gnome_copied_files;
  std::string text;  // the plain list of a file list, or the copied text
};

// Set by a successful take_ownership and cleared by release; read only by store_at_exit.
bool g_owned = false;

void serve(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  const auto* content = static_cast<const Content*>(user);
  const auto set_bytes = [data](const std::string& bytes) {
    // Format 8 sends the string as raw bytes, and reusing the requested target makes the reply
    // match the type that was asked for.
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
  };
  switch (info) {
    case UriList: set_bytes(content->uri_list); break;
    case GnomeCopiedFiles: set_bytes(content->gnome_copied_files); break;
    case PlainText: set_bytes(content->text); break;
    default:
      // Covers every target added by gtk_target_list_add_text_targets. GTK converts the UTF-8 text
      // into whichever of those text types the requester named.
      gtk_selection_data_set_text(data, content->text.data(), static_cast<gint>(content->text.size()));
      break;
  }
}

void release(GtkClipboard*, gpointer user) {
  // Runs when another owner takes the selection, or when our own next gtk_clipboard_set_with_data
  // replaces this one. After a successful hand-off this is the only place the record is freed.
  delete static_cast<Content*>(user);
  g_owned = false;
}

std::expected<GtkClipboard*, std::string> open_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::unexpected(std::string("Clipboard open failed: no display"));
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// Offers the list's targets with this content; GTK owns the content from a
// successful call on (and frees it through `release`). Takes the list.
bool take_ownership(GtkClipboard* clipboard, GtkTargetList* list, std::unique_ptr<Content> content) {
  gint count = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
  // The entry table is already built from the list, so the list can be dropped before ownership is
  // attempted.
  gtk_target_list_unref(list);
  // The clear callback of an earlier ownership of ours runs inside this call.
  const gboolean ok =
      gtk_clipboard_set_with_data(clipboard, table, static_cast<guint>(count), serve, release, content.get());
  // GTK copies the target entries during the set call, so the table is not needed past this point.
  gtk_target_table_free(table, count);
  // On failure the unique_ptr still owns the content and deletes it on return; release is never
  // called for it.
  if (!ok) return false;
  // Ownership of the record has passed to GTK, which frees it through release, so the pointer is
  // only dropped here.
  content.release();
  // Set after the call because the previous ownership's release, which runs inside it, clears the
  // flag.
  g_owned = true;
  // Passing no targets marks every target as storable, so a clipboard manager may keep all of them
  // when store_at_exit runs.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return true;
}

}  // namespace

// Both encodings are done before ownership is touched, so a bad path fails the write and leaves
// the current clipboard as it is.
std::expected<void, std::string> GtkClipboardWriter::write_files(std::span<const std::filesystem::path> paths) {
  auto clipboard = open_clipboard();
  if (!clipboard) return std::unexpected(clipboard.error());
  auto uri_list = file_uris::encode_uri_list(paths);
  auto gnome = file_uris::encode_gnome_copied_files(paths);
  if (!uri_list || !gnome) {
    // When both encodings fail, only the uri-list error is reported.
    return std::unexpected(fmt::format("Clipboard write failed: {}", uri_list ? gnome.error() : uri_list.error()));
  }
  auto content = std::make_unique<Content>();
  content->uri_list = std::move(*uri_list);
  content->gnome_copied_files = std::move(*gnome);
  content->text = file_uris::plain_path_list(paths);
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, UriList);
  gtk_target_list_add(list, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, GnomeCopiedFiles);
  gtk_target_list_add(list, gdk_atom_intern_static_string("UTF8_STRING"), 0, PlainText);
  if (!take_ownership(*clipboard, list, std::move(content))) {
    return std::unexpected(std::string("Clipboard write failed: the selection could not be owned"));
  }
  return {};
}

std::expected<void, std::string> GtkClipboardWriter::write_text(std::string_view text) {
  auto clipboard = open_clipboard();
  if (!clipboard) return std::unexpected(clipboard.error());
  auto content = std::make_unique<Content>();
  content->text = std::string(text);
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  // An empty string is still offered; the selection then serves zero-length text.
  gtk_target_list_add_text_targets(list, Text);
  if (!take_ownership(*clipboard, list, std::move(content))) {
    return std::unexpected(std::string("Clipboard write failed (text): the selection could not be owned"));
  }
  return {};
}

ClipboardWriter& gtk_clipboard_writer() {
  // A function-local static: built on the first call and returned to every caller after that.
  static GtkClipboardWriter writer;
  return writer;
}

void store_at_exit() {
  // Skips the store when nothing was written or another owner has since taken the selection.
  if (!g_owned) return;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  // Asks a running clipboard manager to copy the data that serve provides, so the content outlives
  // the process.
  gtk_clipboard_store(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD));
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::clipboard
