// Popup windows: secondary windows the application lists after every main
// view pass, one per distinct key. A popup has its own controller over a
// stored tree and never runs the application's update: what its widgets
// produce waits in its outbox, and every event of its window hands the
// outbox to the main window, which applies the messages in order.
//
// The native window of a popup is reached through `PopupNativeWindow`; the
// native shell supplies it (tests supply a recording one).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gui/tree/view_node.h"
#include "gui/widget/widget.h"
#include "runtime/controller/outcome.h"
#include "runtime/controller/window_controller.h"

namespace corvane::runtime::controller {

// The settings the popup logic reads; a native shell may use its own record
// with these members.
struct PopupWindowSettings {
  std::string title;
  std::optional<LogicalSize> inner_size;
  bool debug_layout = false;
  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> font_data;  // in-memory fonts
  std::vector<std::filesystem::path> font_files;
};

template <class Settings, class Msg>
struct PopupSpec {
  Settings settings;
  std::string key;  // equal keys name the same popup across view passes
  std::optional<Msg> close_message;
  std::shared_ptr<const ViewNode> tree;
};

// What the popup logic asks of a popup's native window.
class PopupNativeWindow {
 public:
  virtual ~PopupNativeWindow() = default;
  virtual void set_visible(bool visible) = 0;
  virtual bool visible() const = 0;
  virtual bool minimised() const = 0;
  virtual bool foreground() const = 0;
  virtual void bring_to_foreground() = 0;
  virtual void request_redraw() = 0;
};

struct PhysicalExtent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalExtent&, const PhysicalExtent&) = default;
};

// A region of the popup that scrolls (its wheel steps are coalesced into one
// per frame when mainly vertical).
struct ScrollRegion {
  Rect rect;
  bool scrollable = false;
};

struct PendingWheel {
  float x = 0.0f;
  float y = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  gui::widget::ModifiersEvent modifiers;
};

// The events of a popup's native window, in logical pixels where a position
// is given.
namespace popup_event {
struct Resized {
  std::uint32_t width = 0;  // physical
  std::uint32_t height = 0;
};
struct CloseRequested {};
// A key press as the native key mapping made it: a text-edit command for a
// focused text widget, else a navigation code.
struct Key {
  std::optional<gui::widget::TextEditCommand> command;
  gui::widget::NavigationKey code = gui::widget::NavigationKey::None;
};
struct ModifiersChanged {
  gui::widget::ModifiersEvent modifiers;
};
struct PointerMoved {
  float x = 0.0f;
  float y = 0.0f;
};
struct PointerLeft {};
struct Wheel {
  bool lines = false;  // a line delta, else a pixel delta
  float x = 0.0f;      // as the window library gives it
  float y = 0.0f;
};
struct MouseButton {
  bool pressed = false;
  std::uint8_t button = 0;  // 0 left, 1 right, 2 middle; others are not handled
};
struct ScaleFactorChanged {
  double scale = 1.0;
};
struct RedrawRequested {};
struct Other {};
}  // namespace popup_event

using PopupWindowEvent =
    std::variant<popup_event::Resized, popup_event::CloseRequested, popup_event::Key, popup_event::ModifiersChanged,
                 popup_event::PointerMoved, popup_event::PointerLeft, popup_event::Wheel, popup_event::MouseButton,
                 popup_event::ScaleFactorChanged, popup_event::RedrawRequested, popup_event::Other>;

template <class Msg>
struct PopupEventResult {
  std::vector<Msg> messages;  // for the main window to apply, oldest first
  bool close = false;         // the popup is to be destroyed
  RuntimeOutcome effects;     // for the native window to apply to the popup
  bool present = false;       // present the popup's frame now
};

template <class State, class Msg, class Settings = PopupWindowSettings>
struct PopupWindow {
  Settings settings;
  std::unique_ptr<WindowController<State, Msg>> controller;
  std::string key;
  std::optional<Msg> close_message;
  bool visible = false;
  std::unique_ptr<PopupNativeWindow> native;  // none until the shell opens it
  bool redraw_pending = false;
  std::optional<PhysicalExtent> pending_resize;
  gui::widget::ModifiersEvent modifiers;
  std::optional<std::pair<float, float>> pointer;  // logical; none before the first move
  std::vector<ScrollRegion> scroll_regions;
  std::optional<PendingWheel> pending_wheel;
  double scale_factor = 1.0;
  std::optional<double> ui_scale_override;

  double effective_scale() const { return ui_scale_override.value_or(scale_factor); }

  void request_redraw() {
    if (redraw_pending) return;
    redraw_pending = true;
    if (native) native->request_redraw();
  }
};

inline constexpr float kDefaultPopupWidth = 1280.0f;
inline constexpr float kDefaultPopupHeight = 720.0f;

// The given inner size, at least 1 x 1, else 1280 x 720.
LogicalSize popup_initial_size(const std::optional<LogicalSize>& inner_size);
// A popup wheel delta in logical pixels (a positive value moves toward larger
// offsets): a line is 40 px; pixels are divided by the scale; a component
// that is not finite gives 0.
std::pair<float, float> popup_wheel_delta(const popup_event::Wheel& wheel, double scale);
// A scale factor that is not finite or not positive counts as 1.
double sanitize_scale_factor(double scale);

template <class State, class Msg, class Settings>
PopupWindow<State, Msg, Settings> create_popup_runtime(PopupSpec<Settings, Msg> spec, const Settings& main_settings) {
  PopupWindow<State, Msg, Settings> popup;
  const LogicalSize size = popup_initial_size(spec.settings.inner_size);
  popup.settings = std::move(spec.settings);
  popup.settings.debug_layout = popup.settings.debug_layout || main_settings.debug_layout;
  if (popup.settings.font_data.empty() && popup.settings.font_files.empty()) {
    popup.settings.font_data = main_settings.font_data;
    popup.settings.font_files = main_settings.font_files;
  }
  popup.controller = std::make_unique<WindowController<State, Msg>>(std::move(spec.tree), size.width, size.height,
                                                                    popup.settings.debug_layout);
  popup.key = std::move(spec.key);
  popup.close_message = std::move(spec.close_message);
  popup.visible = true;
  return popup;
}

// A popup listed again: new close message and tree, rebuilt, shown and
// brought to the front unless minimised.
template <class State, class Msg, class Settings>
void show_popup_window(PopupWindow<State, Msg, Settings>& popup, PopupSpec<Settings, Msg> spec) {
  popup.close_message = std::move(spec.close_message);
  popup.controller->popup_view()->tree = std::move(spec.tree);
  popup.controller->rebuild_view();
  popup.visible = true;
  if (popup.native) {
    popup.native->set_visible(true);
    if (popup.native->visible() && !popup.native->minimised() && !popup.native->foreground()) {
      popup.native->bring_to_foreground();
    }
    popup.request_redraw();
  }
}

// Keeps one popup per listed key: a known key is shown again, a new one is
// created and handed to `open` for its native window; popups whose key is
// not listed are hidden, never destroyed here.
template <class State, class Msg, class Settings, class Open>
void sync_popup_windows(std::vector<PopupWindow<State, Msg, Settings>>& popups,
                        std::vector<PopupSpec<Settings, Msg>> specs, const Settings& main_settings, Open&& open) {
  std::vector<std::string> listed;
  for (PopupSpec<Settings, Msg>& spec : specs) {
    listed.push_back(spec.key);
    auto it = std::find_if(popups.begin(), popups.end(), [&](const auto& p) { return p.key == spec.key; });
    if (it != popups.end()) {
      show_popup_window(*it, std::move(spec));
      continue;
    }
    popups.push_back(create_popup_runtime<State, Msg, Settings>(std::move(spec), main_settings));
    open(popups.back());
  }
  for (auto& p : popups) {
    if (std::find(listed.begin(), listed.end(), p.key) != listed.end()) continue;
    p.visible = false;
    if (p.native) p.native->set_visible(false);
  }
}

template <class State, class Msg, class Settings>
PopupEventResult<Msg> handle_popup_window_event(PopupWindow<State, Msg, Settings>& popup, PopupWindowEvent event) {
  namespace ev = popup_event;
  PopupEventResult<Msg> result;
  WindowController<State, Msg>& c = *popup.controller;
  if (std::holds_alternative<ev::CloseRequested>(event)) {
    if (std::optional<Msg> message = std::exchange(popup.close_message, std::nullopt)) {
      result.messages.push_back(std::move(*message));
    }
    result.close = true;
    return result;
  }
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::Resized>) {
          // A minimised window reports a zero size: nothing to lay out.
          if (e.width == 0 || e.height == 0) return;
          popup.pending_resize = PhysicalExtent{e.width, e.height};
          popup.request_redraw();
        } else if constexpr (std::is_same_v<E, ev::Key>) {
          if (e.command) {
            result.effects = c.dispatch_text_input(std::move(*e.command));
          } else {
            const FocusStep step = c.dispatch_navigation_key(e.code);
            result.effects = c.collect_outcome(step.found);
          }
        } else if constexpr (std::is_same_v<E, ev::ModifiersChanged>) {
          popup.modifiers = e.modifiers;
          result.effects = c.dispatch_modifiers_changed(e.modifiers);
        } else if constexpr (std::is_same_v<E, ev::PointerMoved>) {
          if (!std::isfinite(e.x) || !std::isfinite(e.y)) {
            popup.pointer.reset();
            return;
          }
          popup.pointer = std::pair{e.x, e.y};
          result.effects = c.dispatch_pointer_moved(e.x, e.y);
        } else if constexpr (std::is_same_v<E, ev::PointerLeft>) {
          // The runtime hears nothing: hover stays until the next move.
          popup.pointer.reset();
        } else if constexpr (std::is_same_v<E, ev::Wheel>) {
          if (!popup.pointer) return;
          const auto [x, y] = *popup.pointer;
          const auto [dx, dy] = popup_wheel_delta(e, popup.effective_scale());
          constexpr float kEpsilon = 1.1920929e-7f;
          bool in_region = false;
          for (const ScrollRegion& r : popup.scroll_regions) {
            in_region = in_region || (r.scrollable && rect_contains(r.rect, x, y));
          }
          if (std::fabs(dy) > kEpsilon && std::fabs(dx) <= std::fabs(dy) && in_region) {
            PendingWheel& pending = popup.pending_wheel ? *popup.pending_wheel : popup.pending_wheel.emplace();
            pending.x = x;
            pending.y = y;
            pending.dx += dx;
            pending.dy += dy;
            pending.modifiers = popup.modifiers;
            popup.request_redraw();
            return;
          }
          const bool inside = (std::fabs(dx) <= kEpsilon || std::fabs(dx) <= std::fabs(dy)) && in_region;
          result.effects = c.dispatch_wheel(x, y, dx, dy, popup.modifiers, !inside);
        } else if constexpr (std::is_same_v<E, ev::MouseButton>) {
          if (!popup.pointer || e.button > 2) return;
          const auto [x, y] = *popup.pointer;
          result.effects = e.pressed ? c.dispatch_pointer_press(x, y, e.button, popup.modifiers)
                                     : c.dispatch_pointer_release(x, y, e.button, popup.modifiers);
        } else if constexpr (std::is_same_v<E, ev::ScaleFactorChanged>) {
          popup.scale_factor = sanitize_scale_factor(e.scale);
          popup.request_redraw();
        } else if constexpr (std::is_same_v<E, ev::RedrawRequested>) {
          popup.redraw_pending = false;
          result.present = true;
        }
      },
      event);
  result.messages = std::exchange(c.popup_view()->outbox, {});
  return result;
}

// The main window applies what a popup's window handed over, one message at
// a time in order; the outcomes are merged.
template <class State, class Msg>
ExecutionOutcome apply_popup_messages(WindowController<State, Msg>& main, std::vector<Msg> messages) {
  ExecutionOutcome merged;
  for (Msg& message : messages) merge_execution_outcome(merged, main.apply_message_now(std::move(message)));
  return merged;
}

}  // namespace corvane::runtime::controller
