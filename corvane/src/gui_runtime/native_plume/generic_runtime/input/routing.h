// Window input routing: pointer, wheel, buttons, modifiers, keys and text of
// a window reach its runtime controller, with what the runtime does not see
// handled here: the cursor shape, the hover line of GPU surfaces, coalesced
// wheel steps, the text-edit shortcuts and the clipboard, and the drag of
// files out of the window when the pointer leaves. Main window and popups
// share these rules; the few differences follow from the record (a popup
// has no drag region step) and from its controller (no shortcut resolver).
#pragma once

#include <string_view>

#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "gui_runtime/native_plume/generic_runtime/input/events.h"
#include "gui_runtime/native_plume/generic_runtime/window.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

void handle_pointer_moved(GenericRuntimeWindow& window, LoopControl& loop, const input::PointerMoved& event);
void handle_pointer_left(GenericRuntimeWindow& window, LoopControl& loop);
void handle_mouse_button(GenericRuntimeWindow& window, LoopControl& loop, const input::MouseButton& event);
void handle_mouse_wheel(GenericRuntimeWindow& window, LoopControl& loop, const input::MouseWheel& event);
void handle_modifiers_changed(GenericRuntimeWindow& window, LoopControl& loop, const input::ModifiersChanged& event);
void handle_key_pressed(GenericRuntimeWindow& window, LoopControl& loop, const input::KeyPressed& event);
void handle_text_committed(GenericRuntimeWindow& window, LoopControl& loop, const input::TextCommitted& event);
void handle_clipboard_text(GenericRuntimeWindow& window, LoopControl& loop, const input::ClipboardText& event);
void handle_external_drag_finished(GenericRuntimeWindow& window, LoopControl& loop,
                                   const input::ExternalDragFinished& event);

// The pending coalesced wheel step, delivered once by the present; true when
// the frame must refresh its view and paint plan.
bool deliver_coalesced_wheel(GenericRuntimeWindow& window);

// Moves the GPU surfaces' hover line to the point; whether anything changed
// (the GPU-surface layer is then marked for redraw).
bool update_hover(GenericRuntimeWindow& window, input::LogicalPoint point);
// After the scene was rebuilt the new plan carries no hover lines: a pointer
// resting over a surface with a hover cursor gets its hover placed again,
// unless an element holds the pointer or a drag preview is shown.
void refresh_hover_after_scene_rebuild(GenericRuntimeWindow& window);
// Resolves the cursor at the pointer and gives it to the window when it changed.
void update_cursor(GenericRuntimeWindow& window);

// Types a text into the focused element, one character at a time, skipping
// control characters, until one is consumed: at most one character of a text
// reaches an element.
void type_text(input::WindowInputPort& port, std::string_view text, RuntimeEffects& effects);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
