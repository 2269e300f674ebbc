// A probe widget that logs every event it gets and answers the routing
// queries as told, and a main window over a small tree of probes whose view
// the test can change between inputs.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/headless_runner.h"
#include "gui/element/element.h"
#include "gui/paint/plan.h"
#include "runtime/controller/window_controller.h"
#include "../application/runtime/runtime_test_support.h"
#include "../element_ids.h"

namespace input_test {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using corvane::gui::NodeId;
using corvane::gui::layout_core::Rect;

using Log = std::shared_ptr<std::vector<std::string>>;

struct ProbeSpec {
  std::string name;
  NodeId id = 0;
  float width = 100.0f;
  float height = 40.0f;
  wg::FocusMode focus = wg::FocusMode::NotFocusable;
  bool tracks_hover_while_pressed = true;
  bool wants_pointer_moves = true;
  bool light_hover = false;
  bool message_on_move = false;  // a move inside the probe maps to a message
  bool message_on_double = false;
  bool disabled = false;
  bool disable_on_press = false;  // the widget disables itself when pressed
  bool unclipped = false;
  std::uint8_t cursor = 12;
};

// "name:kind" per event; moves also give the position ("a:move@10,60").
class Probe : public wg::WidgetBase<Probe> {
 public:
  Probe(Log log, ProbeSpec spec) : log_(std::move(log)), spec_(std::move(spec)) {
    header_.size.natural_size = {spec_.width, spec_.height};
    header_.size.min_size = {spec_.width, spec_.height};
    header_.focus_mode = static_cast<std::uint8_t>(spec_.focus);
    header_.pointer_sensitive = true;
    header_.disabled = spec_.disabled ? 1 : 0;
    header_.unclipped = spec_.unclipped;
  }
  std::optional<wg::WidgetOutput> on_event(Rect rect, wg::WidgetEvent event) override {
    static const char* const kinds[] = {"move",  "modifiers", "press", "double", "release", "drop",
                                        "wheel", "focus",     "key",   "char",   "edit"};
    if (const auto* f = std::get_if<wg::FocusChangedEvent>(&event)) {
      log_->push_back(spec_.name + (f->gained ? ":gained" : ":lost"));
      return std::nullopt;
    }
    if (const auto* m = std::get_if<wg::PointerMoveEvent>(&event)) {
      char text[64];
      std::snprintf(text, sizeof text, "%s:move@%g,%g", spec_.name.c_str(), m->x, m->y);
      log_->push_back(text);
      const bool inside = m->x >= rect.x0 && m->x <= rect.x1 && m->y >= rect.y0 && m->y <= rect.y1;
      if (spec_.message_on_move && inside) return wg::WidgetOutput::make(1);
      return std::nullopt;
    }
    log_->push_back(spec_.name + ":" + kinds[event.index()]);
    if (spec_.disable_on_press && std::holds_alternative<wg::PointerPressEvent>(event)) header_.disabled = 1;
    if (spec_.message_on_double && std::holds_alternative<wg::PointerDoublePressEvent>(event)) {
      return wg::WidgetOutput::make(2);
    }
    return std::nullopt;
  }
  bool wants_pointer_moves() const override { return spec_.wants_pointer_moves; }
  bool tracks_hover_while_pressed() const override { return spec_.tracks_hover_while_pressed; }
  bool light_hover() const override { return spec_.light_hover; }
  std::uint8_t cursor_icon(Rect, float, float) const override { return spec_.cursor; }
  // A fill of the whole rectangle, owned by the probe.
  void paint_overlay(corvane::gui::paint::PaintPlan& plan, Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
                     const corvane::gui::theme::Theme&) const override {
    plan.items.emplace_back(corvane::gui::paint::item::FillRect{rect, header_.id, {}});
  }

 private:
  Log log_;
  ProbeSpec spec_;
};

struct Msg {
  int value = 0;
};
struct State {
  Log log = std::make_shared<std::vector<std::string>>();
  // The view; a test replaces it to shape its tree.
  std::function<el::Element(State&)> view;
  int messages = 0;
  int views = 0;  // calls of the view function
};

using corvane_test::with_id;

inline el::Element probe(const Log& log, ProbeSpec spec) {
  const NodeId id = spec.id;
  wg::MessageMapper mapper =
      wg::make_message_mapper<Msg>([](const wg::WidgetOutput&) -> std::optional<Msg> { return Msg{1}; });
  return with_id(el::wrap_widget_element(std::nullopt, std::make_unique<Probe>(log, std::move(spec)), mapper), id);
}

// A column of probes, top to bottom.
inline std::function<el::Element(State&)> column_of(std::vector<ProbeSpec> specs) {
  return [specs = std::move(specs)](State& s) {
    std::vector<el::Element> children;
    for (const ProbeSpec& spec : specs) children.push_back(probe(s.log, spec));
    return el::column(std::move(children), 0.0f);
  };
}

inline el::Element run_view(State& s) {
  ++s.views;
  return s.view(s);
}
inline void count_messages(State& s, Msg m, rt::UpdateContext<Msg>&) { s.messages += m.value; }

// The main window over `view`, 400 x 300.
struct Window {
  explicit Window(std::function<el::Element(State&)> view,
                  rt::RuntimeOptions<State, Msg> options = rt::RuntimeOptions<State, Msg>{})
      : runner(rt::build_app_runtime(State{}, std::move(options), corvane_test::environment(1))),
        controller(runner.runtime(), {count_messages, run_view_with(std::move(view))}, 400.0f, 300.0f) {
    runner.start();
    log()->clear();
  }
  ~Window() { runner.finish(); }

  // Installs the view before the controller's first build asks for it.
  std::function<el::Element(State&)> run_view_with(std::function<el::Element(State&)> view) {
    runner.runtime().state.view = std::move(view);
    return run_view;
  }
  State& state() { return runner.runtime().state; }
  ctl::WindowState& window() { return controller.window(); }
  Log log() { return state().log; }
  // The log since the last call.
  std::vector<std::string> take_log() { return std::exchange(*log(), {}); }

  rt::HeadlessRunner<State, Msg> runner;
  ctl::WindowController<State, Msg> controller;
};

}  // namespace input_test
