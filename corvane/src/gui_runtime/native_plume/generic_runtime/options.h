// The options of one native window, their defaults and their validation, and
// the errors of the native runner.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::gui_runtime::native_plume::generic_runtime {

struct LogicalPair {
  float x = 0.0f;  // width, or horizontal position
  float y = 0.0f;  // height, or vertical position
  friend bool operator==(const LogicalPair&, const LogicalPair&) = default;
};

struct WindowIcon {
  std::vector<std::uint8_t> rgba;  // RGBA8, rows top first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PopupSettings {
  std::optional<LogicalPair> popup_position;
  std::optional<float> drag_region_height;
  bool transparent = false;
  bool always_on_top = false;
  bool resizable = false;
  bool focus_on_show = false;
  bool skip_taskbar = false;
  bool show_on_create = false;
  bool hide_after_first_present = false;
};

// A native window handle: the value `NativeWindow::handle` reports.
using NativeWindowHandle = std::uint64_t;

struct WindowSettings {
  std::optional<NativeWindowHandle> owner_window;
  std::optional<PopupSettings> popup;
  bool maximized = false;
  bool decorations = true;
  bool file_drop = true;
  bool skip_taskbar = false;
  std::string title = "Corvane";
  std::optional<WindowIcon> icon;
  std::optional<LogicalPair> inner_size;
  std::optional<LogicalPair> position;
  std::optional<LogicalPair> min_inner_size;
};

WindowSettings default_window_settings();

// Fonts handed to the window's text renderer, in order: in-memory font files
// first, then font files on disk.
struct FontConfig {
  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> font_data;
  std::vector<std::filesystem::path> font_paths;
};

// The graphics APIs a window's GPU instance may use. On this platform every
// value draws through OpenGL; the set is kept for the callers that pass it.
enum class GraphicsApiSet : std::uint8_t {
  Default = 0,
  Primary = 1,
  Vulkan = 2,
  Dx12 = 3,
  Metal = 4,
  Gl = 5,
  BrowserWebGpu = 6,
};

struct NativeWindowOptions {
  WindowSettings settings;
  FontConfig fonts;
  std::uint64_t retained_surface_capacity = 64;
  std::uint32_t target_frame_rate = 120;
  std::uint8_t debug_layout = 0;
  std::uint8_t graphics_apis = 0;  // a `GraphicsApiSet` value; unknown values act as Default
};

// A window's settings that cannot describe a window.
struct NativePopupGeometryError {
  enum class Kind : std::uint8_t { InvalidSize, InvalidPosition, InvalidDragRegionHeight };
  Kind kind = Kind::InvalidSize;
  std::string field;  // "inner_size", "min_inner_size" or "popup_position"
  float a = 0.0f;     // width or x, or the drag-region height
  float b = 0.0f;     // height or y

  std::string display() const;
};

std::expected<void, NativePopupGeometryError> validate_window_options(const WindowSettings& settings);

struct NativeRuntimeError {
  enum class Kind : std::uint8_t { InvalidWindowOptions, CreateEventLoop, EventLoop };
  Kind kind = Kind::EventLoop;
  std::optional<NativePopupGeometryError> geometry;  // InvalidWindowOptions
  std::string text;                                  // the window library's error text

  std::string display() const;
};

// The logical size the main window's first view is built at: `inner_size`
// with each side raised to at least 1, or 1280 x 720 without one.
LogicalPair initial_logical_size(const WindowSettings& settings);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
