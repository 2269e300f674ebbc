// The layout observer: a process-wide hook told about every laid-out and
// painted frame of every window, with the window's key ("main" or the popup's
// key), the keyed elements of its tree in pre-order, their rectangles and the
// paint plan. Off unless one is installed; while one is installed the
// windows record their element keys at every rebuild. Driving and checking
// a running program from outside (the layout dump) is built on it.
//
// UI thread only.
#pragma once

#include <functional>
#include <string_view>

#include "gui/layout_core/engine/output.h"
#include "gui/paint/plan.h"
#include "gui/tree/key_record.h"

namespace corvane::runtime::controller {

struct LaidOutFrame {
  std::string_view window_key;
  const gui::tree::KeyRecord& keys;
  const gui::layout_core::engine::LayoutOutput& layout;
  const gui::paint::PaintPlan& plan;
};

struct LayoutObserver {
  std::function<void(const LaidOutFrame&)> frame;
  // The window is hidden or gone: it shows nothing until its next frame.
  std::function<void(std::string_view window_key)> window_closed;
};

// Installs (or, with an empty observer, removes) the process's observer.
void set_layout_observer(LayoutObserver observer);
bool layout_observer_installed();
void notify_laid_out_frame(const LaidOutFrame& frame);
void notify_window_closed(std::string_view window_key);

inline constexpr std::string_view kMainWindowKey = "main";

}  // namespace corvane::runtime::controller
