// What the window's input handling needs of its runtime controller: the
// runtime's input entry points, each returning the collected outcome, and
// the few queries the keyboard, cursor, hover and drag-out rules make. The
// main window's controller and a popup's implement it alike; where they
// differ (shortcuts, where messages go) the controller knows which it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "application/runtime/external_drag.h"
#include "application/runtime/file_drop.h"
#include "gui/widget/widget.h"
#include "gui_runtime/native_plume/generic_runtime/input/keys.h"
#include "runtime/controller/input_record.h"
#include "runtime/controller/outcome.h"

namespace corvane::gui::paint {
struct PaintPlan;
}

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

using runtime::controller::KeyBinding;
using runtime::controller::PackedModifiers;
using runtime::controller::RuntimeOutcome;

// Files offered for dragging out of the window.
struct ExternalDragOffer {
  std::uint64_t drag = 0;  // names the drag in its `ExternalDragFinished` event
  std::vector<std::filesystem::path> paths;
  std::string label;
};

// Starts the platform's drag of files out of the window. The drag runs
// asynchronously: its end arrives later as an `ExternalDragFinished` window
// event with the offer's id.
class ExternalDragLauncher {
 public:
  virtual ~ExternalDragLauncher() = default;
  virtual void start(ExternalDragOffer offer) = 0;
};

class WindowInputPort {
 public:
  virtual ~WindowInputPort() = default;

  virtual RuntimeOutcome pointer_moved(float x, float y) = 0;
  // Classified against the previous press (double clicks) by the runtime.
  virtual RuntimeOutcome pointer_press(float x, float y, std::uint8_t button, PackedModifiers modifiers) = 0;
  virtual RuntimeOutcome pointer_release(float x, float y, std::uint8_t button, PackedModifiers modifiers) = 0;
  virtual RuntimeOutcome modifiers_changed(ModifierBytes modifiers) = 0;
  // The widget under the pointer first, else the scroll container under it;
  // `routed` says whether either took the step. Without `rebuild_now` a view
  // change is only recorded in the outcome.
  virtual RuntimeOutcome wheel(float x, float y, float dx, float dy, ModifierBytes modifiers, bool rebuild_now) = 0;
  // A text-edit command for the focused element; dropped unless it takes text.
  virtual RuntimeOutcome text_edit(gui::widget::TextEditCommand command) = 0;
  // One typed character for the focused element.
  virtual RuntimeOutcome character(char32_t code_point) = 0;
  // A navigation key for the focused element.
  virtual RuntimeOutcome navigation_key(gui::widget::NavigationKey code) = 0;
  // A key press for the shortcut resolver first, then the navigation key for
  // the focused element; a popup has no resolver.
  virtual RuntimeOutcome shortcut_key(KeyBinding key, gui::widget::NavigationKey code) = 0;

  // The copy text of the focused element when its widget exposes text.
  virtual std::optional<std::string> focused_text_value() = 0;
  virtual bool focus_exposes_text() const = 0;
  virtual std::optional<std::uint64_t> focused_node() const = 0;
  // The cursor kind at the point (0..11).
  virtual std::uint8_t resolve_cursor(float x, float y) = 0;

  // Hides the drag preview and marks the runtime dirty; false when none was shown.
  virtual bool hide_drag_preview() = 0;
  virtual bool has_external_drag_payload() const = 0;
  // Hands the application's drag payload to the launcher; the effects of
  // starting the drag. Empty effects without a payload or a launcher.
  virtual RuntimeOutcome launch_external_drag(ExternalDragLauncher* launcher) = 0;
  // A drag the launcher started has ended: the application hears its result.
  virtual RuntimeOutcome finish_external_drag(std::uint64_t drag, application::runtime::ExternalDragResult result) = 0;

  // The topmost pointer target at the logical point; none when nothing is hit.
  virtual std::optional<std::uint64_t> element_at(float x, float y) const {
    (void)x;
    (void)y;
    return std::nullopt;
  }
  // A file dragged over or dropped on the window for the application's
  // file-drop hook; empty effects without a hook.
  virtual RuntimeOutcome file_drop(const application::runtime::NativeFileDropEvent& event) {
    (void)event;
    return {};
  }

  // The paint plan whose GPU-surface hover lines the pointer moves; null
  // when the controller paints none.
  virtual gui::paint::PaintPlan* hover_plan() = 0;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
