/*
 * Runs GTK's native file chooser for one folder at a time. pick_folder creates the dialog and
 * stores the answer. The response handler reads the choice, clears the picker's state and then
 * calls the answer. The destructor tears down a dialog that is still open without calling its
 * answer.
 */
#include "gui_runtime/native_plume/generic_runtime/folder_picker.h"

#include <gtk/gtk.h>

#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::folder_picker {

GtkFolderPicker::~GtkFolderPicker() {
  if (dialog_ == nullptr) return;
  auto* dialog = GTK_NATIVE_DIALOG(dialog_);
  // Handlers are disconnected first so that no response reaches this object during or after
  // teardown. The unref then drops the reference taken at creation.
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  dialog_ = nullptr;
}

bool GtkFolderPicker::pick_folder(std::string title, FolderAnswer answer) {
  if (dialog_ != nullptr) return false;
  GtkWindow* parent = nullptr;
  // The parent window is looked up by its handle on every call. If no window is found, the dialog
  // opens without a parent.
  if (GtkNativeWindow* w = GtkNativeWindow::find(parent_)) parent = w->gtk_window();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent,
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (parent != nullptr) gtk_native_dialog_set_transient_for(GTK_NATIVE_DIALOG(dialog), parent);
  // dialog_ is set before the dialog is shown, so is_open reports true from this point on.
  dialog_ = dialog;
  answer_ = std::move(answer);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return true;
}

void GtkFolderPicker::on_response(void* dialog_ptr, int response, void* data) {
  auto* self = static_cast<GtkFolderPicker*>(data);
  auto* dialog = GTK_FILE_CHOOSER_NATIVE(dialog_ptr);
  std::optional<std::filesystem::path> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    // get_filename can return null, for example when the choice has no local path; the answer then
    // receives none.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = std::filesystem::path(name);
      g_free(name);
    }
  }
  // The state is cleared before the answer runs, so the answer may itself start a new pick.
  g_signal_handlers_disconnect_by_data(dialog, self);
  self->dialog_ = nullptr;
  FolderAnswer answer = std::move(self->answer_);
  self->answer_ = nullptr;
  // GTK still holds the dialog inside this signal: drop ours afterwards.
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  // The last reference is dropped from an idle callback, after this signal handler has returned.
  g_idle_add(
      [](gpointer d) -> gboolean {
        g_object_unref(d);
        return G_SOURCE_REMOVE;
      },
      dialog);
  if (answer) answer(std::move(folder));
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::folder_picker
