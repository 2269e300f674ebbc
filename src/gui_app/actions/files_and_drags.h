// Samples leaving and entering the application as files: the selected files
// on the clipboard, a WAV file dropped on the waveform from outside copied
// into the selected folder and loaded, and the bookkeeping of internal drags
// (the preview, the drag-out offer, moves onto folder rows, the end of a drag
// out of the window, the end of an extracted range's drag).
//
// UI thread only; copies are synchronous and never overwrite a file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "application/runtime/external_drag.h"
#include "gui_app/folder_browser/file_ops.h"
#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::actions {

// The waveform canvas's node: files dropped anywhere else are ignored.
inline constexpr std::uint64_t kWaveformCanvasNode = 12;
inline constexpr float kDragPreviewHeight = 20.0f;

void copy_selected_files(GuiApp& app);

void import_dropped_files(GuiApp& app, const messages::NativeFileDropEvent& event, UpdateContext& context,
                          folder_browser::FileOps& ops = folder_browser::real_file_ops());

// Phase 0 starts the drag of the pressed row (or of the selection it belongs
// to), 1 follows the pointer, anything else ends it.
void begin_row_drag(GuiApp& app, std::string path, std::uint32_t phase, float x, float y, UpdateContext& context);
// The drag preview at the drag's position and the offer to carry the payload
// out of the window.
void begin_sample_drag(GuiApp& app, UpdateContext& context);
void apply_external_drag_outcome(GuiApp& app, const corvane::application::runtime::ExternalDragResult& outcome,
                                 UpdateContext& context);
// The internal drag released on the folder row `target`.
void move_dragged_samples(GuiApp& app, std::string_view target, UpdateContext& context,
                          folder_browser::FileOps& ops = folder_browser::real_file_ops());
// Ends the drag of an extracted range and shows the new file; any other drag
// is left alone.
void finish_internal_drag(GuiApp& app, UpdateContext& context);

// The preview chip's width: 28 + 7 per character, 96 to 280.
float drag_preview_width(std::string_view label);

// Copies `source` to a free name for `wanted` (the name itself, else the next
// "_copy" candidate), creating the destination exclusively: an existing file
// is never replaced, and a name taken at the last moment moves on to the next
// candidate. A failed copy leaves no partial file. The copy's path, or
// "failed to copy {} to {}: {}".
std::expected<std::filesystem::path, std::string> copy_to_free_name(const std::filesystem::path& source,
                                                                    const std::filesystem::path& wanted,
                                                                    folder_browser::FileOps& ops);

}  // namespace ombrel::gui_app::actions
