/*
 * Turns the window's file-drag events into NativeFileDropEvent calls on the controller's input
 * port. Between events it keeps the drag's paths, whether they have arrived, and the element last
 * hovered. The drag position is stored as the window's pointer, so deliver reads position and
 * target from the same field that pointer moves use. Hovers are sent once per path when data
 * arrives, and again whenever the element under the drag changes. A drop sends one event per path.
 * A leave or an empty drop sends one cancelled hover and forgets the pointer.
 */
#include "gui_runtime/native_plume/generic_runtime/native_file_drop/routing.h"

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "support/slog.h"
#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop {

namespace {

using application::runtime::NativeFileDropEvent;
using Kind = NativeFileDropEvent::Kind;

// An absent position is logged as none, otherwise as "(x, y)".
std::string position_text(const std::optional<NativeFileDropEvent::Position>& p) {
  return p ? fmt::format("({}, {})", p->x, p->y) : std::string("none");
}

std::string target_text(const std::optional<std::uint64_t>& t) { return t ? std::to_string(*t) : std::string("none"); }

// Logs the event, hands it to the application's hook and applies what its
// tasks did.
void deliver(GenericRuntimeWindow& w, LoopControl& loop, Kind kind, const std::filesystem::path* path) {
  // The position comes from the remembered pointer, not from the event. The target is looked up
  // only when both a port and a position exist.
  NativeFileDropEvent event;
  event.kind = kind;
  if (w.input.pointer) event.position = NativeFileDropEvent::Position{w.input.pointer->x, w.input.pointer->y};
  input::WindowInputPort* port = w.controller ? w.controller->input() : nullptr;
  if (port != nullptr && event.position) event.target = port->element_at(event.position->x, event.position->y);
  if (path != nullptr) event.path = *path;
  const std::string where = position_text(event.position);
  const std::string target = target_text(event.target);
  switch (kind) {
    // Only the Hovered and Dropped cases dereference path, and every caller passes a path for
    // those kinds.
    case Kind::Hovered:
      slog::info(kTarget, "corvane generic native plume: native file hover",
                 {{"path", slog::Quoted{support::utf8::lossy(path->native())}}, {"position", where},
                  {"target_widget", target}});
      break;
    case Kind::HoverCancelled:
      slog::info(kTarget, "corvane generic native plume: native file hover cancelled",
                 {{"position", where}, {"target_widget", target}});
      break;
    case Kind::Dropped:
      slog::info(kTarget, "corvane generic native plume: native file dropped",
                 {{"path", slog::Quoted{support::utf8::lossy(path->native())}}, {"position", where},
                  {"target_widget", target}});
      break;
  }
  // Without a controller port the event is still logged, but it goes nowhere.
  if (port == nullptr) return;
  apply_runtime_effects(w, loop, port->file_drop(event));
}

// After this, a new drag has no target and no position until its first move.
void forget(GenericRuntimeWindow& w) {
  w.input.file_drag = FileDragState{};
  w.input.pointer.reset();
}

}  // namespace

void handle_file_drag_moved(GenericRuntimeWindow& w, LoopControl& loop, const FileDragMoved& event) {
  // When logical_position gives no point, the pointer is cleared and the target becomes nullopt.
  const std::optional<input::LogicalPoint> at = input::logical_position(event.x, event.y, w.scale_factor);
  w.input.pointer = at;
  input::WindowInputPort* port = w.controller ? w.controller->input() : nullptr;
  const std::optional<std::uint64_t> target = port != nullptr && at ? port->element_at(at->x, at->y) : std::nullopt;
  FileDragState& drag = w.input.file_drag;
  // Before data arrives, moves only update the pointer. After that, a hover is sent only when the
  // target changes, including changes to or from no element. For example, targets 7 then 7 send
  // nothing, while 7 then none sends every path again.
  if (!drag.data_arrived || target == drag.target) return;
  drag.target = target;
  // A copy: the hook's tasks may run an event loop turn that changes the state.
  const std::vector<std::filesystem::path> paths = drag.paths;
  for (const auto& p : paths) deliver(w, loop, Kind::Hovered, &p);
}

void handle_file_drag_data(GenericRuntimeWindow& w, LoopControl& loop, const FileDragData& event) {
  FileDragState& drag = w.input.file_drag;
  // The target is taken at the pointer set by the last move, so the next move compares against the
  // element where the data arrived.
  drag.paths = event.paths;
  drag.data_arrived = true;
  input::WindowInputPort* port = w.controller ? w.controller->input() : nullptr;
  drag.target = port != nullptr && w.input.pointer ? port->element_at(w.input.pointer->x, w.input.pointer->y)
                                                   : std::nullopt;
  // This loop iterates the event's own paths, so changes a hook makes to drag.paths do not affect
  // it.
  for (const auto& p : event.paths) deliver(w, loop, Kind::Hovered, &p);
}

void handle_files_dropped(GenericRuntimeWindow& w, LoopControl& loop, const FilesDropped& event) {
  // The drag state ends here whether or not any path is delivered. Only an empty drop also forgets
  // the pointer.
  w.input.file_drag = FileDragState{};
  if (event.paths.empty()) {
    deliver(w, loop, Kind::HoverCancelled, nullptr);
    forget(w);
    return;
  }
  for (const auto& p : event.paths) deliver(w, loop, Kind::Dropped, &p);
}

void handle_file_drag_left(GenericRuntimeWindow& w, LoopControl& loop) {
  // The cancelled hover still carries the last position and target, because forget runs after
  // deliver.
  deliver(w, loop, Kind::HoverCancelled, nullptr);
  forget(w);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop
