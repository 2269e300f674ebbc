// Files dragged out of the main window through GTK: a drag source offering
// `text/uri-list` of the normalized paths, copy or link only (a drop target
// never moves the library's files away), the label image under the cursor.
// The drag runs asynchronously in GTK's own event handling; its end comes
// back as exactly one `ExternalDragFinished` window event.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui_runtime/native_plume/generic_runtime/external_drag/preview.h"
#include "gui_runtime/native_plume/generic_runtime/input/events.h"
#include "gui_runtime/native_plume/generic_runtime/input/port.h"
#include "gui_runtime/native_plume/generic_runtime/window.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {
class GtkNativeWindow;
}

namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag {

class GtkExternalDragLauncher final : public input::ExternalDragLauncher {
 public:
  // The record's native window is looked up at each start: it is created
  // after the stages are plugged in.
  // Where a finished drag is reported; by default the window's own event
  // sink, from an idle callback (never inside the call that launched).
  using Deliver = std::function<void(NativeWindowHandle, input::ExternalDragFinished)>;
  explicit GtkExternalDragLauncher(GenericRuntimeWindow& record, Deliver deliver = {});
  ~GtkExternalDragLauncher() override;

  void start(input::ExternalDragOffer offer) override;

 private:
  struct Drag;
  static void on_begin(GtkWidget*, GdkDragContext*, gpointer self);
  static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint info, guint time, gpointer self);
  static gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer self);
  static void on_end(GtkWidget*, GdkDragContext*, gpointer self);
  void connect(GtkNativeWindow& window);
  void finish_later(std::uint64_t drag, application::runtime::ExternalDragResult result);

  GenericRuntimeWindow& record_;
  Deliver deliver_;
  GtkWidget* connected_ = nullptr;  // the drawing area whose drag signals are ours
  NativeWindowHandle connected_window_ = 0;
  std::unique_ptr<Drag> drag_;  // the running drag
};

// Plugs the GTK launcher into a main window's record.
void install_gtk_external_drag(GenericRuntimeWindow& record);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag
