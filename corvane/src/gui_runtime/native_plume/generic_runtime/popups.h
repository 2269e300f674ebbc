// Popup windows: secondary native windows that the application declares from
// its state. On every synchronisation the application's popups hook lists
// the popups that should be open; each key keeps one popup (its own window,
// GPU surface, renderer and controller over the request's element tree),
// shown, refreshed and hidden to match the list. A popup never runs the
// application's update: its widgets' messages wait in its outbox and are
// applied through the main window's controller after each of its events.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/controller_port.h"
#include "gui_runtime/native_plume/generic_runtime/effects.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/popup_geometry.h"
#include "runtime/controller/popup_window.h"
#include "runtime/controller/window_controller.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

template <class Msg>
struct PopupRequest {
  NativeWindowOptions options;  // used only when the popup is created
  std::string key;              // compared byte for byte
  std::optional<Msg> close_message;
  std::shared_ptr<const gui::tree::ViewNode> view;  // the converted element tree shown
  // The keyed elements of `view` (`build_element_tree_recorded`); only the
  // layout observer reads them.
  std::shared_ptr<const gui::tree::KeyRecord> keys;
};

template <class State, class Msg>
using PopupsHook = std::function<std::vector<PopupRequest<Msg>>(State&)>;

template <class State, class Msg>
struct PopupRecord {
  std::string key;
  std::optional<Msg> close_message;
  bool visible = true;
  ControllerPortAdapter<State, Msg>* controller = nullptr;  // owned by the window record
  std::unique_ptr<GenericRuntimeWindow> window;
};

template <class State, class Msg>
class PopupWindows final : public PopupHost {
 public:
  using MainController = ControllerPortAdapter<State, Msg>;

  PopupWindows(GenericRuntimeWindow& main, MainController& main_controller, PopupsHook<State, Msg> hook)
      : main_(main), main_controller_(main_controller), hook_(std::move(hook)) {}

  void attach(PopupEnvironment environment) override { env_ = std::move(environment); }

  const std::vector<PopupRecord<State, Msg>>& popups() const { return popups_; }

  void sync() override {
    main_.popup_sync_request = false;
    std::vector<PopupRequest<Msg>> requests;
    if (hook_ && main_controller_.controller().runtime()) {
      requests = hook_(main_controller_.controller().runtime()->state);
    }
    std::vector<std::string> keys;
    for (PopupRequest<Msg>& request : requests) {
      keys.push_back(request.key);
      if (PopupRecord<State, Msg>* existing = find_by_key(request.key)) {
        show_popup_window(*existing, std::move(request));
      } else {
        create_popup(std::move(request));
      }
    }
    for (PopupRecord<State, Msg>& popup : popups_) {
      if (std::find(keys.begin(), keys.end(), popup.key) != keys.end()) continue;
      if (popup.visible) runtime::controller::notify_window_closed(popup.key);
      popup.visible = false;
      if (popup.window->window) popup.window->window->set_visible(false);
    }
  }

  void handle_window_event(LoopControl& loop, NativeWindowHandle id, const WindowEvent& event) override {
    const auto it = std::find_if(popups_.begin(), popups_.end(), [id](const PopupRecord<State, Msg>& p) {
      return p.window->window && p.window->window_id == id;
    });
    if (it == popups_.end()) return;  // no popup owns that window
    std::vector<Msg> messages;
    bool close = false;
    PopupRecord<State, Msg>& popup = *it;
    GenericRuntimeWindow& w = *popup.window;
    if (std::holds_alternative<WindowEvent::CloseRequested>(event.kind)) {
      if (auto message = std::exchange(popup.close_message, std::nullopt)) messages.push_back(std::move(*message));
      close = true;
    } else {
      if (!route_input_event(w, loop, event)) route_frame_event(w, loop, event);
      if (auto* view = popup.controller->controller().popup_view()) messages = std::exchange(view->outbox, {});
    }
    if (close) {
      // The iterator may be stale after the routing above; find the popup again.
      const std::string key = popup.key;
      std::erase_if(popups_, [&key](const PopupRecord<State, Msg>& p) { return p.key == key; });
      runtime::controller::notify_window_closed(key);
    }
    if (messages.empty()) return;
    apply_popup_messages(loop, std::move(messages));
  }

 private:
  PopupRecord<State, Msg>* find_by_key(const std::string& key) {
    for (auto& p : popups_) {
      if (p.key == key) return &p;
    }
    return nullptr;
  }

  void show_popup_window(PopupRecord<State, Msg>& popup, PopupRequest<Msg> request) {
    popup.close_message = std::move(request.close_message);
    if (auto* view = popup.controller->controller().popup_view()) {
      view->tree = std::move(request.view);
      view->keys = std::move(request.keys);
    }
    GenericRuntimeWindow& w = *popup.window;
    w.controller->rebuild_view();
    rebuild_scene(w);
    popup.visible = true;
    if (w.window) {
      w.window->set_visible(true);
      if (!w.window->minimized() && !w.window->in_front()) w.window->bring_to_front();
      request_redraw_once(w);
    }
  }

  void create_popup(PopupRequest<Msg> request) {
    NativeWindowOptions options = popup_window_options(request.options, main_.options);
    WindowSettings& settings = options.settings;
    if (!settings.owner_window && main_.window_id) settings.owner_window = main_.window_id;
    const bool positioned = settings.position || (settings.popup && settings.popup->popup_position);
    if (!positioned && main_.window) {
      if (const std::optional<PhysicalRect> outer = main_.window->outer_rect()) {
        settings.position = centred_popup_position(*outer, main_.window->scale_factor(), settings.inner_size);
      }
    }
    const LogicalPair initial = initial_logical_size(settings);
    auto controller = std::make_unique<runtime::controller::WindowController<State, Msg>>(
        request.view, initial.x, initial.y, options.debug_layout != 0, std::move(request.keys));
    auto adapter = std::make_unique<MainController>(std::move(controller));
    adapter->set_window_key(request.key);
    MainController* adapter_ptr = adapter.get();
    const Instant now = env_.loop ? env_.loop->now() : Clock::now();
    auto record = std::make_unique<GenericRuntimeWindow>(std::move(options), std::move(adapter), now);
    if (env_.configure_window) env_.configure_window(*record);
    popups_.push_back(PopupRecord<State, Msg>{std::move(request.key), std::move(request.close_message), true,
                                              adapter_ptr, std::move(record)});
    if (env_.system && env_.loop) init_window_surface(*popups_.back().window, *env_.system, *env_.loop);
  }

  // Each message is applied through the main window's controller in the
  // order the popup's widgets produced it; the outcomes make one set of
  // effects for the main window, and then the popups follow the new state.
  void apply_popup_messages(LoopControl& loop, std::vector<Msg> messages) {
    auto& controller = main_controller_.controller();
    runtime::controller::merge_execution_outcome(
        controller.window().outcome, runtime::controller::apply_popup_messages(controller, std::move(messages)));
    const RuntimeEffects effects = controller.collect_outcome(true);
    // Effects that rebuild the scene synchronise the popups themselves.
    const bool synced = !effects.throttle_redraw && (effects.redraw_requested || effects.repaint_requested);
    apply_runtime_effects(main_, loop, effects);
    if (!synced && !loop.exiting()) sync();
  }

  GenericRuntimeWindow& main_;
  MainController& main_controller_;
  PopupsHook<State, Msg> hook_;
  PopupEnvironment env_;
  std::vector<PopupRecord<State, Msg>> popups_;
};

// Plugs the popups of the application's hook into the main window's record.
template <class State, class Msg>
void install_popups(GenericRuntimeWindow& main, PopupsHook<State, Msg> hook) {
  auto* controller = dynamic_cast<ControllerPortAdapter<State, Msg>*>(main.controller.get());
  if (controller == nullptr) return;
  main.stages.popups = std::make_unique<PopupWindows<State, Msg>>(main, *controller, std::move(hook));
}

// A run whose main window keeps the popups of `hook`.
template <class State, class Msg>
void use_popups(NativeRunnerConfig& config, PopupsHook<State, Msg> hook) {
  config.configure_window = [hook = std::move(hook),
                             previous = std::move(config.configure_window)](GenericRuntimeWindow& main) {
    if (previous) previous(main);
    install_popups<State, Msg>(main, hook);
  };
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
