/*
 * Turns a window's settings into the attributes the window library creates it from, then brings a
 * runtime window record up through window, kiln surface, render device, render surface and
 * renderer, in that order. init_window_surface stops at the first step that fails, logs it and
 * ends the loop; the record then keeps whatever window it got, but its gpu stays empty and
 * renderer_ready stays false. Popups take their look from their popup settings and never accept
 * file drops. The destructor reports the startup profile, then releases the GPU objects before the
 * window.
 */
#include "gui_runtime/native_plume/generic_runtime/window.h"

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "gui_runtime/native_plume/startup/summary.h"
#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

using startup::StartupMark;

namespace {

// An icon counts only when its buffer holds exactly four bytes per pixel; the product is taken in
// 64 bits so that large sizes cannot wrap around.
bool valid_icon(const WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0) return false;
  const std::uint64_t bytes = std::uint64_t{icon.width} * icon.height * 4;
  return icon.rgba.size() == bytes;
}

}  // namespace

WindowAttributes build_window_attributes(const WindowSettings& settings) {
  WindowAttributes a;
  a.title = settings.title;
  a.visible = false;
  a.maximized = settings.maximized;
  a.inner_size = settings.inner_size;
  a.min_inner_size = settings.min_inner_size;
  if (settings.popup && settings.popup->popup_position) a.position = settings.popup->popup_position;
  // Assigned after the popup's own position, so an explicit position wins when both are set.
  if (settings.position) a.position = settings.position;
  if (settings.icon && valid_icon(*settings.icon)) a.icon = settings.icon;
  a.owner = settings.owner_window;
  // Either the window's flag or the popup's flag hides it from the taskbar.
  a.skip_taskbar = settings.skip_taskbar || (settings.popup && settings.popup->skip_taskbar);
  a.popup = settings.popup.has_value();
  if (settings.popup) {
    a.decorations = false;
    a.transparent = settings.popup->transparent;
    a.always_on_top = settings.popup->always_on_top;
    a.resizable = settings.popup->resizable;
    a.focus_on_show = settings.popup->focus_on_show;
  } else {
    a.decorations = settings.decorations;
    a.resizable = true;
    a.transparent = false;
    a.always_on_top = false;
    a.focus_on_show = true;
  }
  // Popups never get file drops, whatever file_drop requests.
  a.drag_and_drop = !settings.popup && settings.file_drop;
  slog::info(kWindowTarget, "corvane generic native plume: configuring native file drag-and-drop",
             {{"drag_and_drop_enabled", a.drag_and_drop},
              {"requested", settings.file_drop},
              {"popup", settings.popup.has_value()}});
  return a;
}

GenericRuntimeWindow::GenericRuntimeWindow(NativeWindowOptions window_options,
                                           std::unique_ptr<WindowControllerPort> window_controller, Instant now)
    : options(std::move(window_options)),
      controller(std::move(window_controller)),
      created(now),
      last_present(now),
      last_tick(now),
      last_rebuild(add_or(now, -std::chrono::seconds(1), now)) {
  startup.enabled = startup::read_env_flag(startup::kStartupProfileVariable);
}

GenericRuntimeWindow::~GenericRuntimeWindow() {
  // The profile learns whether a frame was ever presented before the window went away.
  if (stages.profile) stages.profile->window_ended(startup, first_present_done);
  // GPU objects need their window's context; release them first.
  gpu.reset();
  window.reset();
}

namespace {

constexpr std::string_view kPrefix = "corvane generic native plume: ";

void fail(LoopControl& loop, std::string_view target, const std::string& message) {
  slog::error(target, message);
  // Every caller passes a message starting with kPrefix, which is cut off so the loop receives
  // only the reason.
  loop.fail(message.substr(kPrefix.size()));
}

}  // namespace

void init_window_surface(GenericRuntimeWindow& record, WindowSystem& system, LoopControl& loop) {
  // A popup goes through even when it already has a window: its GPU objects and window are
  // replaced.
  if (!record.is_popup() && record.window) return;  // a repeated resume creates nothing
  slog::info(kWindowTarget, "corvane generic native plume: initializing runtime window and surface");
  record.startup.mark(StartupMark::WindowCreationStarted, loop.now());

  auto created = system.create_window(build_window_attributes(record.options.settings));
  if (!created) {
    fail(loop, kWindowTarget, fmt::format("corvane generic native plume: failed to create window: {}", created.error()));
    return;
  }
  std::unique_ptr<NativeWindowPort> window = std::move(*created);
  record.startup.mark(StartupMark::WindowCreated, loop.now());
  record.window_id = window->handle();
  record.os_scale_factor = sanitize_scale_factor(window->scale_factor());
  // The override wins over the OS value; for example, an override of 1.5 on a 2.0 display gives
  // 1.5.
  record.scale_factor = record.ui_scale_override.value_or(record.os_scale_factor);
  // The old GPU objects are dropped before the old window is replaced, keeping the release order
  // the destructor relies on.
  record.gpu.reset();
  record.renderer_ready = false;
  record.window = std::move(window);
  NativeWindowPort& win = *record.window;

  const PhysicalSize inner = win.inner_size();
  const LogicalSizeF viewport = logical_size(inner.width, inner.height, record.scale_factor);
  record.controller->resize_viewport(viewport.width, viewport.height);

  if (auto kiln = system.create_kiln_surface(win); !kiln) {
    fail(loop, kSurfaceTarget, fmt::format("corvane generic native plume: failed to create kiln surface: {}", kiln.error()));
    return;
  }
  record.startup.mark(StartupMark::KilnSurfaceCreated, loop.now());
  if (!system.select_render_device(win)) {
    fail(loop, kSurfaceTarget, "corvane generic native plume: no compatible render device found");
    return;
  }
  record.startup.mark(StartupMark::KilnDeviceReady, loop.now());
  const auto modes = system.supported_present_modes(win);
  const PresentMode mode = choose_present_mode(record.options.target_frame_rate, modes);

  // A zero-sized window still gets a surface at least one pixel wide and high, so 0 by 600 becomes
  // 1 by 600.
  const PhysicalSize surface_size{std::max<std::uint32_t>(inner.width, 1), std::max<std::uint32_t>(inner.height, 1)};
  auto surface = system.create_render_surface(win, surface_size, mode);
  if (!surface) {
    fail(loop, kSurfaceTarget,
         fmt::format("corvane generic native plume: failed to create render surface: {}", surface.error()));
    return;
  }
  record.startup.mark(StartupMark::SurfaceReady, loop.now());
  // mark_first keeps only the first time, so recreating a popup does not move the renderer build
  // start.
  record.startup.mark_first(StartupMark::RendererBuildStarted, loop.now());
  if (auto renderer = system.create_renderer(win, **surface); !renderer) {
    fail(loop, kSurfaceTarget, fmt::format("corvane generic native plume: failed to create renderer: {}", renderer.error()));
    return;
  }
  record.startup.mark(StartupMark::RendererReady, loop.now());
  // The surface is stored only once the renderer exists, so any failure above leaves gpu empty.
  record.gpu = std::move(*surface);
  record.renderer_ready = true;

  rebuild_scene(record);
  record.startup.mark(StartupMark::FirstSceneReady, loop.now());

  // The window was created hidden and is shown only now that the first scene is built; a popup
  // appears only when show_on_create asks for it.
  if (!record.is_popup() || record.options.settings.popup->show_on_create) {
    win.set_visible(true);
    record.startup.mark_first(StartupMark::WindowRevealed, loop.now());
  }
  // Frame timing counts from this point rather than from construction.
  record.last_present = loop.now();
  request_redraw_once(record);
  if (!record.is_popup()) {
    // Popups are synced only from the main window, once it exists.
    if (record.stages.popups) record.stages.popups->sync();
  }
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
