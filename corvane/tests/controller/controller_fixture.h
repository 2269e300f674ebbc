// A small application for the window controller tests: a counter message,
// a view whose shape follows the state, and widgets that log what reaches
// them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "application/runtime/headless_runner.h"
#include "gui/element/element.h"
#include "runtime/controller/window_controller.h"
#include "../application/runtime/runtime_test_support.h"
#include "../element_ids.h"

namespace controller_test {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using corvane::gui::NodeId;
using corvane::gui::layout_core::Size;

struct Msg {
  enum class Kind { Add, AddTwice, SetShape, Tasks, Keep } kind = Kind::Add;
  int value = 0;
};

using Log = std::shared_ptr<std::vector<std::string>>;

struct CounterState {
  int count = 0;
  int shape = 0;
  int rows = 100;
  int views = 0;  // calls of the view function
  std::vector<int> applied;  // values of Add messages, in order
  Log log = std::make_shared<std::vector<std::string>>();
  // Tasks pushed by the next Tasks message.
  std::vector<rt::Task<Msg>> queued;
};

// Logs focus changes and presses; carries a memory that `retain_state`
// takes over from the widget of the previous frame.
class LogWidget : public wg::WidgetBase<LogWidget> {
 public:
  LogWidget(Log log, std::string name, Size natural, wg::FocusMode mode, bool emits)
      : log_(std::move(log)), name_(std::move(name)), emits_(emits) {
    header_.size.natural_size = natural;
    header_.size.min_size = natural;
    header_.focus_mode = static_cast<std::uint8_t>(mode);
  }

  int memory = 0;  // set by presses, kept across rebuilds

  std::optional<wg::WidgetOutput> on_event(corvane::gui::layout_core::Rect, wg::WidgetEvent event) override {
    if (const auto* f = std::get_if<wg::FocusChangedEvent>(&event)) {
      log_->push_back(name_ + (f->gained ? ":gained" : ":lost"));
      header_.focused = f->gained ? 1 : 0;
      return std::nullopt;
    }
    if (std::holds_alternative<wg::PointerPressEvent>(event)) {
      ++memory;
      header_.pressed = 1;
      log_->push_back(name_ + ":press");
      if (emits_) return wg::WidgetOutput::make(1);
    }
    return std::nullopt;
  }
  void retain_state(const wg::Widget& previous) override {
    if (const auto* p = wg::widget_cast<LogWidget>(previous)) memory = p->memory;
    log_->push_back(name_ + ":retain");
  }
  bool exposes_text() const override { return name_ == "input"; }
  std::optional<std::string_view> copy_text() const override {
    if (name_ != "input") return std::nullopt;
    return std::string_view("typed");
  }

 private:
  Log log_;
  std::string name_;
  bool emits_;
};

using corvane_test::with_id;

inline el::Element log_widget(const Log& log, std::string name, std::uint64_t id, Size natural = {80, 22},
                              wg::FocusMode mode = wg::FocusMode::TabStop, std::optional<Msg> message = {}) {
  auto w = std::make_unique<LogWidget>(log, std::move(name), natural, mode, true);
  wg::MessageMapper mapper;
  if (message) {
    mapper = wg::make_message_mapper<Msg>([m = *message](const wg::WidgetOutput&) -> std::optional<Msg> { return m; });
  }
  return with_id(el::wrap_widget_element(std::nullopt, std::move(w), mapper), id);
}

inline constexpr NodeId kScroll = 50;
inline constexpr NodeId kInput = 10;
inline constexpr NodeId kButton = 20;  // stateful, moves with shape 1
inline constexpr NodeId kPlain = 30;   // output without a mapper
inline constexpr float kRowHeight = 22.0f;

// Shape 0: scroll(rows) 300 high, input, button, plain. Shape 1: the input
// is gone and the button sits inside a row before the scroll container.
inline el::Element counter_view(CounterState& s) {
  ++s.views;
  std::vector<el::Element> rows;
  for (int i = 0; i < s.rows; ++i)
    rows.push_back(log_widget(s.log, "row", 1000 + i, {200, kRowHeight}, wg::FocusMode::NotFocusable));
  el::Element list = with_id(el::scroll(el::column(std::move(rows), 0.0f)), kScroll);
  list.height = el::Length::fixed(300.0f);
  auto button = log_widget(s.log, "button", kButton, {80, 22}, wg::FocusMode::TabStop, Msg{Msg::Kind::Add, 1});
  auto plain = log_widget(s.log, "plain", kPlain, {80, 22}, wg::FocusMode::Focusable);
  std::vector<el::Element> children;
  if (s.shape == 0) {
    children.push_back(std::move(list));
    children.push_back(log_widget(s.log, "input", kInput));
    children.push_back(std::move(button));
  } else {
    std::vector<el::Element> top;
    top.push_back(std::move(button));
    children.push_back(el::row(std::move(top), 0.0f));
    children.push_back(std::move(list));
  }
  children.push_back(std::move(plain));
  return el::column(std::move(children), 4.0f);
}

inline void counter_update(CounterState& s, Msg m, rt::UpdateContext<Msg>& ctx) {
  switch (m.kind) {
    case Msg::Kind::Add:
      s.count += m.value;
      s.applied.push_back(m.value);
      break;
    case Msg::Kind::AddTwice:
      s.count += m.value;
      ctx.push_message(Msg{Msg::Kind::Add, m.value});
      break;
    case Msg::Kind::SetShape:
      s.shape = m.value;
      break;
    case Msg::Kind::Tasks:
      for (auto& t : s.queued) ctx.push(std::move(t));
      s.queued.clear();
      break;
    case Msg::Kind::Keep:
      ctx.push(rt::Task<Msg>::KeepView{});
      break;
  }
}

using Controller = ctl::WindowController<CounterState, Msg>;
using Runner = rt::HeadlessRunner<CounterState, Msg>;

inline rt::RuntimeOptions<CounterState, Msg> no_options() { return {}; }

// A runner (one business worker) and the main window's controller at 800 x 600.
struct MainWindow {
  explicit MainWindow(rt::RuntimeOptions<CounterState, Msg> options = {}, CounterState state = {})
      : runner(rt::build_app_runtime(std::move(state), std::move(options), corvane_test::environment(1))),
        controller(runner.runtime(), {counter_update, counter_view}, 800.0f, 600.0f) {
    runner.start();
  }
  ~MainWindow() { runner.finish(); }

  CounterState& state() { return runner.runtime().state; }
  ctl::WindowState& window() { return controller.window(); }
  Log log() { return state().log; }

  Runner runner;
  Controller controller;
};

}  // namespace controller_test
