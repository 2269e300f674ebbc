// The main window's view: the top bar (volume slider, audio engine pill),
// the main row (sources pane, the tag library panel while it is open over a
// focused file, the splitter handle, the workspace of transport buttons,
// waveform pane and sample list), the status bar, and over them the job
// popover and the context menu when they are shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gui/element/element.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::layout {

using corvane::gui::element::Element;

enum class TransportButtonKind : std::uint8_t { List = 0, Loop = 1, Play = 2, Stop = 3 };

inline constexpr std::uint64_t kVolumeSliderId = 31000;
inline constexpr std::uint64_t kAudioEnginePillId = 31100;
inline constexpr std::uint64_t kTransportListId = 32100;
inline constexpr std::uint64_t kTransportLoopId = 32101;
inline constexpr std::uint64_t kTransportPlayId = 32102;
inline constexpr std::uint64_t kTransportStopId = 32103;

// The icon colour: "#ffa052" enabled and active, "#eeeeee" enabled, "#919191" disabled.
std::string_view transport_icon_colour(bool enabled, bool active);
// The kind's 16 x 16 SVG document with every shape filled in `colour`.
std::string transport_icon_svg(TransportButtonKind kind, std::string_view colour);

// One transport button, 28 x 24: the icon button when its SVG parses (each
// of the twelve icon texts is parsed once per thread and kept), else a text
// button without text; either way every press sends the kind's message.
Element build_transport_icon_button(std::uint64_t id, TransportButtonKind kind, bool enabled, bool active);

// Whether a sample is loaded: its file contents and its path are both non-empty.
bool sample_loaded(const GuiApp& app);

// The whole main window. Reading the sample list's window stores the
// browser's clamped list offset back, the only change it makes.
Element root_view(GuiApp& app);

}  // namespace ombrel::gui_app::layout
