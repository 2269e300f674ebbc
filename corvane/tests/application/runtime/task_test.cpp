/*
 * Tests the runtime's task tree with int messages: folding a list into one task, the emptiness and
 * keep-view queries, and the budgeted flattening that chooses which leaf tasks run in one drain.
 * Small builders make trees briefly, and describe prints a tree as text such as "[m1,redraw]" so
 * that each case compares one string. flatten_task_batches fills a run list from the end, so
 * run_order reverses it into execution order before printing, while the tasks left in the source
 * are printed as they stand.
 */
#include "application/runtime/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace rt = corvane::application::runtime;
using T = rt::Task<int>;
using Tasks = std::vector<T>;

// A message leaf; describe prints it as "m" followed by the number.
T m(int n) { return T::message(n); }
// A default task is None, which folding and flattening drop.
T none() { return T(); }
template <class... Ts>
T batch(Ts&&... ts) {
  return T::batch(std::forward<Ts>(ts)...);
}
T redraw() { return T::Redraw{}; }
T keep() { return T::KeepView{}; }
T focus(std::uint64_t id) { return T::Focus{id}; }
// The job is never run by these tests; only its presence in the tree matters.
T perform() {
  return T::Perform{"gui-test-job", [] { return 0; }};
}

template <class... Ts>
Tasks list(Ts&&... ts) {
  Tasks out;
  (out.push_back(std::forward<Ts>(ts)), ...);
  return out;
}

// Kinds without their own case print as "#" and their number, e.g. "#18" for Exit, so an
// unexpected kind still shows up in a failed comparison.
std::string describe(const T& task) {
  switch (task.kind()) {
    case rt::TaskKind::None:
      return "none";
    case rt::TaskKind::Message:
      return "m" + std::to_string(task.get_if<T::Message>()->message);
    case rt::TaskKind::Batch: {
      std::string out = "[";
      // out starts as "[" (size 1), so a comma goes before every child but the first.
      for (const auto& child : task.get_if<T::Batch>()->tasks) out += (out.size() > 1 ? "," : "") + describe(child);
      return out + "]";
    }
    case rt::TaskKind::Redraw:
      return "redraw";
    case rt::TaskKind::KeepView:
      return "keep";
    case rt::TaskKind::Focus:
      return "focus" + std::to_string(task.get_if<T::Focus>()->target);
    default:
      return "#" + std::to_string(static_cast<int>(task.kind()));
  }
}

std::string describe(const Tasks& tasks) {
  std::string out;
  for (const auto& t : tasks) out += (out.empty() ? "" : " ") + describe(t);
  return out;
}

// Pins the variant indices: reordering or inserting alternatives changes these numbers; there are
// 19 alternatives, with Exit last at index 18.
TEST(Task, VariantNumbersAreStable) {
  EXPECT_EQ(T().kind(), rt::TaskKind::None);
  EXPECT_EQ(static_cast<int>(T(T::ScrollByItems{}).kind()), 12);
  EXPECT_EQ(static_cast<int>(T(T::SetDragPreview{"Move kick", 92, 20, 1, 2}).kind()), 14);
  EXPECT_EQ(static_cast<int>(T(T::Exit{}).kind()), 18);
  EXPECT_EQ(std::variant_size_v<T::Variant>, 19u);
}

TEST(Task, FoldFlattensIntoOneTask) {
  struct Case {
    const char* name;
    std::function<Tasks()> input;
    const char* folded;
  };
  // Per these cases, folding drops nones and empty batches, returns a single remaining leaf
  // unwrapped, and puts several leaves in one flat batch in their original order.
  const Case cases[] = {
      {"empty list", [] { return Tasks{}; }, "none"},
      {"two nones", [] { return list(none(), none()); }, "none"},
      {"a lone redraw is itself", [] { return list(redraw()); }, "redraw"},
      {"nested batches and nones flatten in order",
       [] { return list(batch(batch(m(1), none()), m(2)), m(3)); }, "[m1,m2,m3]"},
      {"an empty batch beside one task", [] { return list(batch(), focus(7)); }, "focus7"},
      {"deep nesting of one message", [] { return list(batch(batch(batch(m(5))))); }, "m5"},
      {"leaves keep their order", [] { return list(m(1), batch(redraw(), keep()), m(2)); },
       "[m1,redraw,keep,m2]"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(rt::fold_tasks(c.input())), c.folded) << c.name;
}

TEST(Task, EmptinessAndKeepsViewTests) {
  struct Case {
    const char* name;
    std::function<T()> task;
    bool empty;
    std::optional<bool> keeps_view;
  };
  // Per these cases, a redraw, ui scale or resize anywhere in the tree gives false, keep views
  // with none of these give true, and a tree with neither gives no answer; focus and perform leave
  // it unchanged.
  const Case cases[] = {
      {"none", none, true, std::nullopt},
      {"empty batch", [] { return batch(); }, true, std::nullopt},
      {"batch of none and an empty batch", [] { return batch(none(), batch()); }, true, std::nullopt},
      {"batch of none and redraw", [] { return batch(none(), redraw()); }, false, false},
      {"message", [] { return m(1); }, false, std::nullopt},
      {"keep view", keep, false, true},
      {"ui scale", [] { return T(T::SetUiScale{2.0f}); }, false, false},
      {"resize", [] { return T(T::ResizeWindow{640, 360}); }, false, false},
      {"keep view and redraw", [] { return batch(keep(), redraw()); }, false, false},
      {"keep view and focus", [] { return batch(keep(), focus(3)); }, false, true},
      {"focus and perform", [] { return batch(focus(3), perform()); }, false, std::nullopt},
      {"nested keep views", [] { return batch(batch(keep()), keep()); }, false, true},
      {"nested redraw under keep", [] { return batch(batch(redraw()), keep()); }, false, false},
  };
  for (const auto& c : cases) {
    const T task = c.task();
    EXPECT_EQ(rt::is_empty_command(task), c.empty) << c.name;
    EXPECT_EQ(rt::task_tree_keeps_view(task), c.keeps_view) << c.name;
  }
}

// Builds m0 through m(count - 1), so a message's number is also its position in the queue.
Tasks leaves(int count) {
  Tasks out;
  for (int i = 0; i < count; ++i) out.push_back(m(i));
  return out;
}

// The tasks chosen, in the order the caller runs them (popping from the end).
std::string run_order(Tasks& run) {
  Tasks order;
  while (!run.empty()) {
    order.push_back(std::move(run.back()));
    run.pop_back();
  }
  return describe(order);
}

TEST(Task, BudgetedTakeRunsInQueueOrderAndLeavesTheRestInOrder) {
  struct Case {
    const char* name;
    std::function<Tasks()> source;
    std::size_t budget;
    const char* runs;
    const char* left;
  };
  // A batch is split only when part of it fits: with budget 2, m1 and m2 use it up, so the batch
  // after them stays whole; with budget 3 the second batch gives up m3 and leaves m4 as a bare
  // leaf.
  const Case cases[] = {
      {"8 of 20 leaves", [] { return leaves(20); }, 8, "m0 m1 m2 m3 m4 m5 m6 m7",
       "m8 m9 m10 m11 m12 m13 m14 m15 m16 m17 m18 m19"},
      {"budget 0 counts as 1", [] { return leaves(3); }, 0, "m0", "m1 m2"},
      {"everything fits", [] { return leaves(2); }, 64, "m0 m1", ""},
      {"a batch is split in order", [] { return list(batch(m(1), m(2), m(3), m(4)), m(5)); }, 3, "m1 m2 m3",
       "m4 m5"},
      {"a nested batch is split child by child", [] { return list(batch(m(1), batch(m(2), m(3))), m(4)); }, 2,
       "m1 m2", "m3 m4"},
      {"a batch that finds no room waits whole", [] { return list(m(1), m(2), batch(m(3), m(4))); }, 2, "m1 m2",
       "[m3,m4]"},
      {"nones are dropped while there is room", [] { return list(none(), m(1), batch(none(), m(2))); }, 5,
       "m1 m2", ""},
      {"second batch split at the budget", [] { return list(batch(m(1), m(2)), batch(m(3), m(4))); }, 3,
       "m1 m2 m3", "m4"},
  };
  for (const auto& c : cases) {
    Tasks source = c.source();
    Tasks run;
    // Takes leaves from the front of source up to the budget, leaving whatever did not run in
    // source in its original order.
    rt::flatten_task_batches(source, run, c.budget);
    EXPECT_EQ(run_order(run), c.runs) << c.name;
    EXPECT_EQ(describe(source), c.left) << c.name;
  }
}

// Twenty leaves at budget 8 take three drains of 8, 8 and 4; the loop ends when nothing is left in
// source.
TEST(Task, BatchOfTwentyRunsOverThreeDrainsInItsOwnOrder) {
  Tasks source;
  {
    Tasks children = leaves(20);
    source.push_back(T(T::Batch{std::move(children)}));
  }
  std::vector<std::string> drains;
  while (!source.empty()) {
    Tasks run;
    rt::flatten_task_batches(source, run, 8);
    drains.push_back(run_order(run));
  }
  ASSERT_EQ(drains.size(), 3u);
  EXPECT_EQ(drains[0], "m0 m1 m2 m3 m4 m5 m6 m7");
  EXPECT_EQ(drains[1], "m8 m9 m10 m11 m12 m13 m14 m15");
  EXPECT_EQ(drains[2], "m16 m17 m18 m19");
}

TEST(Task, DroppingAPerformTaskDropsItsJobUnrun) {
  auto token = std::make_shared<int>(0);
  rt::UpdateContext<int> context;
  context.push(focus(1));
  // Appends a Perform task after the focus, wrapping the job under the given name.
  rt::push_task(context, "gui-sample-load", [token] {
    ++*token;
    return 1;
  });
  ASSERT_EQ(context.size(), 2u);
  const auto* perform = context.tasks()[1].get_if<T::Perform>();
  ASSERT_NE(perform, nullptr);
  EXPECT_EQ(perform->name.view(), "gui-sample-load");
  // Two owners: the local token and the copy captured by the job.
  EXPECT_EQ(token.use_count(), 2);
  { auto dropped = rt::fold_tasks(context.take_tasks()); }
  EXPECT_EQ(token.use_count(), 1);
  // Still zero, so the job was released without ever being called.
  EXPECT_EQ(*token, 0);
}

}  // namespace
