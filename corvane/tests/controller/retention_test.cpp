// Widget state retention across a rebuild: the walk that pairs the new tree
// with the old one must call retain_state exactly as the path-map algorithm
// does (same widgets, same previous widgets, same order) for lists that stay,
// move, shrink, grow at the front and change containers, with passive and
// interactive layers; and trees that register an id twice go through the
// path-map algorithm in a real rebuild.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui/tree/conversion.h"
#include "gui/tree/layout_pass.h"
#include "runtime/controller/window_controller.h"

namespace {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace tree = corvane::gui::tree;
namespace wg = corvane::gui::widget;
using corvane::gui::NodeId;

using Log = std::shared_ptr<std::vector<std::string>>;

// Remembers a tag; retain_state logs "<id>:<own tag><-<previous tag>".
class Keeper : public wg::WidgetBase<Keeper> {
 public:
  Keeper(int tag, Log log) : tag_(tag), log_(std::move(log)) { header_.size.natural_size = {40, 20}; }
  void retain_state(const wg::Widget& previous) override {
    const auto* p = wg::widget_cast<Keeper>(previous);
    log_->push_back(std::to_string(header_.id) + ":" + std::to_string(tag_) + "<-" +
                    (p ? std::to_string(p->tag_) : std::string("?")));
  }

 private:
  int tag_;
  Log log_;
};

// A widget of another type and one that keeps no state.
class Stranger : public wg::WidgetBase<Stranger> {};
class Stateless : public wg::WidgetBase<Stateless> {
 public:
  bool is_stateful() const override { return false; }
};

struct Row {
  NodeId id;
  char where = 'l';  // l: the list, t: the toolbar, i: an interactive layer, p: a passive layer
  char type = 'k';   // k: Keeper, s: Stranger, n: Stateless
};

el::Element widget_element(const Row& r, int tag, const Log& log) {
  std::unique_ptr<wg::Widget> w;
  if (r.type == 's') {
    w = std::make_unique<Stranger>();
  } else if (r.type == 'n') {
    w = std::make_unique<Stateless>();
  } else {
    w = std::make_unique<Keeper>(tag, log);
  }
  el::Element e = el::wrap_widget_element(std::nullopt, std::move(w), nullptr);
  e.numeric_id = r.id;
  e.explicit_id = true;
  return e;
}

// A toolbar row, a scrolled list column and two layers; tags count from `base`.
el::Element view_of(const std::vector<Row>& rows, int base, const Log& log) {
  std::vector<el::Element> toolbar, list, interactive, passive;
  int tag = base;
  for (const Row& r : rows) {
    auto& target = r.where == 't' ? toolbar : r.where == 'i' ? interactive : r.where == 'p' ? passive : list;
    target.push_back(widget_element(r, tag++, log));
  }
  std::vector<el::Element> root;
  root.push_back(el::row(std::move(toolbar), 2.0f));
  root.push_back(el::scroll(el::column(std::move(list), 0.0f)));
  root.push_back(el::layer(el::column(std::move(interactive), 0.0f), 0, 0, 100, 100, true));
  root.push_back(el::layer(el::column(std::move(passive), 0.0f), 0, 0, 100, 100, false));
  return el::column(std::move(root), 4.0f);
}

TEST(Retention, SideBySideWalkRetainsLikeThePathMaps) {
  struct Case {
    const char* name;
    std::vector<Row> before;
    std::vector<Row> after;
  };
  const std::vector<Row> six{{1}, {2}, {3}, {4}, {5}, {6}};
  const std::vector<Case> cases = {
      {"unchanged", six, six},
      {"reversed", six, {{6}, {5}, {4}, {3}, {2}, {1}}},
      {"grown at the front", six, {{10}, {1}, {2}, {3}, {4}, {5}, {6}}},
      {"shrunk in the middle", six, {{1}, {2}, {5}, {6}}},
      {"moved to the toolbar and a layer", six, {{3, 't'}, {1}, {2}, {4, 'i'}, {5}, {6}}},
      {"into and out of a passive layer", {{1}, {2, 'p'}, {3}}, {{1, 'p'}, {2}, {3}}},
      {"another type or no state at the same place", six, {{1, 'l', 's'}, {2, 'l', 'n'}, {3}, {4}, {5}, {6}}},
      {"new ids only", {{1}, {2}}, {{7}, {8}}},
  };
  for (const Case& c : cases) {
    const Log log = std::make_shared<std::vector<std::string>>();
    tree::ViewNode old_tree = tree::build_element_tree(view_of(c.before, 100, log));
    const tree::RetainedLayout old_layout = tree::layout_retained_tree(old_tree);

    tree::ViewNode by_paths = tree::build_element_tree(view_of(c.after, 200, log));
    const tree::RetainedLayout new_layout = tree::layout_retained_tree(by_paths);
    ASSERT_EQ(new_layout.index.id_paths.size(), new_layout.index.all_ids.size()) << c.name;
    ctl::retain_widget_states(by_paths, new_layout.index.stateful_ids, new_layout.index.id_paths, old_tree,
                              old_layout.index.id_paths);
    const std::vector<std::string> expected = *log;
    log->clear();

    tree::ViewNode side_by_side = tree::build_element_tree(view_of(c.after, 200, log));
    ctl::retain_widget_states_side_by_side(side_by_side, old_tree, old_layout.index.id_paths);
    EXPECT_EQ(*log, expected) << c.name;
  }
}

// The walk spelled out for two cases, so that the equivalence above is not
// an agreement on nothing.
TEST(Retention, SideBySideWalkPairsMovedWidgetsByTheirIds) {
  const Log log = std::make_shared<std::vector<std::string>>();
  tree::ViewNode old_tree = tree::build_element_tree(view_of({{1}, {2}, {3, 'p'}}, 100, log));
  const tree::RetainedLayout old_layout = tree::layout_retained_tree(old_tree);
  tree::ViewNode new_tree = tree::build_element_tree(view_of({{9}, {2}, {1, 't'}, {3}}, 200, log));
  ctl::retain_widget_states_side_by_side(new_tree, old_tree, old_layout.index.id_paths);
  // Registration order: the toolbar's 1, then the list's 9, 2 and 3; 9 is new
  // and 3 was in a passive layer, so neither retains anything.
  EXPECT_EQ(*log, (std::vector<std::string>{"1:202<-100", "2:201<-101"}));
}

struct State {
  std::vector<Row> rows;
  int base = 100;
  Log log = std::make_shared<std::vector<std::string>>();
};
struct Msg {};

el::Element app_view(State& s) {
  el::Element e = view_of(s.rows, s.base, s.log);
  s.base += 100;
  return e;
}
void app_update(State&, Msg, rt::UpdateContext<Msg>&) {}

// An id registered twice: every stateful registration asks the first widget
// of that id to retain from the first old widget of that id, in order.
TEST(Retention, RepeatedIdsRetainThroughThePathMaps) {
  struct Case {
    const char* name;
    std::vector<Row> before;
    std::vector<Row> after;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"repeated in the new view", {{1}, {2}}, {{1}, {2}, {1}}, {"1:200<-100", "2:201<-101", "1:200<-100"}},
      {"repeated in the old view", {{1}, {2}, {1}}, {{2}, {1}}, {"2:200<-101", "1:201<-100"}},
  };
  for (const Case& c : cases) {
    rt::AppRuntime<State, Msg> runtime = rt::build_app_runtime(State{c.before}, rt::RuntimeOptions<State, Msg>{});
    ctl::WindowController<State, Msg> controller(runtime, {app_update, app_view}, 400.0f, 300.0f);
    runtime.state.rows = c.after;
    runtime.state.log->clear();
    controller.rebuild_view();
    EXPECT_EQ(*runtime.state.log, c.expected) << c.name;
  }
}

}  // namespace
