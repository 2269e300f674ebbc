// Presenting one frame of a window: pending resize, surface acquire, the
// deferred view and scene work, and the direct or the composed way of
// drawing it.
#pragma once

#include "gui_runtime/native_plume/generic_runtime/window.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

void present_frame(GenericRuntimeWindow& window, LoopControl& loop);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
