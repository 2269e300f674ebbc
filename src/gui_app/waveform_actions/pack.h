// The edit selection in the fixed-point form the waveform canvas draws and
// hit-tests from: positions in millionths and thousandths of the file.
#pragma once

#include <optional>

#include "gui_app/waveform/state.h"

namespace ombrel::gui_app::waveform_actions {

// No selection gives `present` false and every other field zero or absent.
// The span is sorted; a start or end above 1 packs as the whole file.
waveform::PackedEditSelection pack_waveform_view_state(const std::optional<waveform::EditSelection>& selection);

}  // namespace ombrel::gui_app::waveform_actions
