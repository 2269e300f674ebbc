/*
 * Keeps the one process-wide observer in a function-local static. The notify calls forward only to
 * a callback that is set, and installed checks the frame callback alone.
 */
#include "runtime/controller/layout_observer.h"

#include <utility>

namespace corvane::runtime::controller {

namespace {
LayoutObserver& observer() {
  static LayoutObserver installed;
  return installed;
}
}  // namespace

void set_layout_observer(LayoutObserver o) { observer() = std::move(o); }

bool layout_observer_installed() { return static_cast<bool>(observer().frame); }

void notify_laid_out_frame(const LaidOutFrame& frame) {
  if (observer().frame) observer().frame(frame);
}

void notify_window_closed(std::string_view window_key) {
  if (observer().window_closed) observer().window_closed(window_key);
}

}  // namespace corvane::runtime::controller
