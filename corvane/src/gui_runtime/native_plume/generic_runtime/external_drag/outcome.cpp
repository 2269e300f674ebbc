/*
 * Produces the paths handed to a drop target and the application's result for a finished GTK drag.
 * Path normalization only queries the filesystem, and the outcome mapping depends only on its two
 * arguments.
 */
#include "gui_runtime/native_plume/generic_runtime/external_drag/outcome.h"

#include <system_error>

namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag {

using application::runtime::ExternalDragOutcome;

std::filesystem::path normalize_drag_path(const std::filesystem::path& path) {
  std::error_code ec;
  // canonical fails when the path does not exist, which leaves absolute as the fallback. The same
  // error code is reused, so the second call overwrites the first result.
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (!ec) return canonical;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (!ec) return absolute;
  return path;
}

application::runtime::ExternalDragResult map_drag_outcome(std::optional<GtkDragResult> failure,
                                                          GdkDragAction action) {
  // A reported failure wins over the action. A failure of GTK_DRAG_RESULT_SUCCESS breaks out of
  // the switch and falls through to the action check.
  if (failure) {
    switch (*failure) {
      case GTK_DRAG_RESULT_SUCCESS:
        break;
      case GTK_DRAG_RESULT_NO_TARGET:
      case GTK_DRAG_RESULT_USER_CANCELLED:
        return ExternalDragOutcome::Cancelled;
      case GTK_DRAG_RESULT_TIMEOUT_EXPIRED:
        return std::unexpected(std::string("Drag failed: timeout expired"));
      case GTK_DRAG_RESULT_GRAB_BROKEN:
        return std::unexpected(std::string("Drag failed: grab broken"));
      case GTK_DRAG_RESULT_ERROR:
      default:
        return std::unexpected(std::string("Drag failed: error"));
    }
  }
  // The bits are tested in the order move, copy, link, so a combined action reports the first
  // match: MOVE|COPY gives Moved. An action of 0 gives Cancelled.
  if ((action & GDK_ACTION_MOVE) != 0) return ExternalDragOutcome::Moved;
  if ((action & GDK_ACTION_COPY) != 0) return ExternalDragOutcome::Copied;
  if ((action & GDK_ACTION_LINK) != 0) return ExternalDragOutcome::Linked;
  return ExternalDragOutcome::Cancelled;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag
