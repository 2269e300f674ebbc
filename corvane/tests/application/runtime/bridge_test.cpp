/*
 * Tests RuntimeBridge queues of (producer, sequence) pairs and the CoalescingWaker. They check
 * that a closed bridge refuses posts and drops what was queued, that tasks carrying nothing are
 * refused, and that the waker is called outside the bridge's locks. They also check that each
 * producer's order survives concurrent drains, and that a single frame tick stays marked until
 * frame_tick_done. The waker test checks that wakes from many threads send one user event per
 * drain, and that a failed send leaves no mark behind.
 */
#include "application/runtime/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "application/runtime/waker.h"
#include "runtime_test_support.h"

namespace {

namespace rt = corvane::application::runtime;
using corvane_test::environment;

using Pair = std::pair<int, int>;  // (producer, sequence)
using Bridge = rt::RuntimeBridge<Pair>;
using T = rt::Task<Pair>;

std::shared_ptr<Bridge> make_bridge() {
  return std::make_shared<Bridge>(rt::BusinessWorkerPool{}, environment(1));
}

// Counts how often it is called.
struct CountingWaker {
  // The counter is shared so every copy of the waker function and the test itself see the same
  // count.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  rt::Waker waker() const {
    return std::make_shared<const std::function<void()>>([calls = calls] { ++*calls; });
  }
};

TEST(RuntimeBridge, ClosedBridgeRefusesPostsAndWakesNothing) {
  auto bridge = make_bridge();
  CountingWaker counter;
  bridge->set_bridge_waker(counter.waker());
  ASSERT_TRUE(bridge->post_message({0, 1}));
  ASSERT_TRUE(bridge->post_task(T::Redraw{}));
  // Setting the tick mark directly wakes nothing, so the count stays at the two posts.
  ASSERT_FALSE(bridge->exchange_tick_queued(true));
  EXPECT_EQ(*counter.calls, 2);

  bridge->close_runtime_bridge();
  EXPECT_FALSE(bridge->is_open());
  EXPECT_FALSE(bridge->tick_queued());
  EXPECT_FALSE(bridge->post_message({0, 2}));
  EXPECT_FALSE(bridge->post_task(T::Redraw{}));
  // Refused posts send no wake either.
  EXPECT_EQ(*counter.calls, 2);

  std::vector<Pair> messages;
  std::vector<T> tasks;
  bridge->take_pending_messages(messages);
  bridge->take_pending_tasks(tasks);
  EXPECT_TRUE(messages.empty()) << "close drops what was queued";
  EXPECT_TRUE(tasks.empty());
}

TEST(RuntimeBridge, EmptyTasksAreRefused) {
  struct Case {
    const char* name;
    std::function<T()> task;
    bool accepted;
  };
  // Only tasks that still carry something after flattening are accepted: None, and batches made
  // only of None or of empty batches, are refused, while a batch holding one Redraw is kept.
  const Case cases[] = {
      {"none", [] { return T(); }, false},
      {"empty batch", [] { return T::batch(); }, false},
      {"batch of nones", [] { return T::batch(T(), T()); }, false},
      {"batch of an empty batch", [] { return T::batch(T::batch()); }, false},
      {"batch of one redraw", [] { return T::batch(T::Redraw{}); }, true},
      {"message", [] { return T::message({0, 0}); }, true},
  };
  for (const auto& c : cases) {
    auto bridge = make_bridge();
    CountingWaker counter;
    bridge->set_bridge_waker(counter.waker());
    // A refused task is neither queued nor wakes the loop.
    EXPECT_EQ(bridge->post_task(c.task()), c.accepted) << c.name;
    std::vector<T> tasks;
    bridge->take_pending_tasks(tasks);
    EXPECT_EQ(tasks.size(), c.accepted ? 1u : 0u) << c.name;
    EXPECT_EQ(*counter.calls, c.accepted ? 1 : 0) << c.name;
  }
}

TEST(RuntimeBridge, WakerThatPostsIsCalledOutsideTheLocks) {
  auto bridge = make_bridge();
  std::weak_ptr<Bridge> weak = bridge;
  bool posted_from_waker = false;
  bridge->set_bridge_waker(std::make_shared<const std::function<void()>>([weak, &posted_from_waker] {
    // The waker's own posts call it again while it is still set; the flag makes every later call
    // return at once.
    if (posted_from_waker) return;
    posted_from_waker = true;
    auto b = weak.lock();
    // Both queues and the waker slot are free again here: posting and even
    // replacing the running waker must not deadlock.
    b->post_message({1, 0});
    b->post_task(T::KeepView{});
    b->set_bridge_waker(nullptr);
  }));
  ASSERT_TRUE(bridge->post_message({0, 0}));
  std::vector<Pair> messages;
  bridge->take_pending_messages(messages);
  // The message posted from inside the waker lands behind the one that triggered it.
  EXPECT_EQ(messages, (std::vector<Pair>{{0, 0}, {1, 0}}));
  std::vector<T> tasks;
  bridge->take_pending_tasks(tasks);
  EXPECT_EQ(tasks.size(), 1u);
}

TEST(RuntimeBridge, MessagesOfEachProducerKeepTheirOrder) {
  auto bridge = make_bridge();
  constexpr int kEach = 20000;
  std::vector<Pair> drained;
  std::atomic<int> finished{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < 2; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(bridge->post_message({p, i}));
      ++finished;
    });
  }
  // Drain while the producers run, as the UI thread would.
  while (finished < 2) bridge->take_pending_messages(drained);
  for (auto& t : producers) t.join();
  bridge->take_pending_messages(drained);

  ASSERT_EQ(drained.size(), 2u * kEach);
  int next[2] = {0, 0};
  // Producers interleave freely; only each producer's own sequence must run 0, 1, 2 and so on
  // without a gap.
  for (const auto& [p, i] : drained) {
    ASSERT_EQ(i, next[p]) << "producer " << p;
    ++next[p];
  }
}

TEST(RuntimeBridge, TheTickMarkStaysUntilTheTakenTickIsDoneAndPostsQueueWithoutAWaker) {
  auto bridge = make_bridge();
  ASSERT_TRUE(bridge->post_message({0, 6}));
  // No waker is set, yet the posts still queue and succeed.
  EXPECT_TRUE(bridge->post_frame_tick({1, 1}));
  EXPECT_FALSE(bridge->post_frame_tick({1, 2})) << "a second tick is not queued";
  ASSERT_TRUE(bridge->post_message({0, 7}));
  std::vector<Pair> messages = {{9, 9}};
  // The answer is the tick's index in the whole vector: {9,9} at 0 and {0,6} at 1 put {1,1} at 2.
  EXPECT_EQ(bridge->take_pending_messages(messages), std::optional<std::size_t>(2)) << "the tick's place";
  EXPECT_EQ(messages, (std::vector<Pair>{{9, 9}, {0, 6}, {1, 1}, {0, 7}})) << "appended behind what the caller holds";
  // Taken but not yet applied: still no second tick.
  EXPECT_TRUE(bridge->tick_queued());
  EXPECT_FALSE(bridge->post_frame_tick({1, 3}));
  // nullopt because the messages taken this time hold no tick.
  EXPECT_EQ(bridge->take_pending_messages(messages), std::nullopt);
  bridge->frame_tick_done();
  EXPECT_FALSE(bridge->tick_queued());
  EXPECT_TRUE(bridge->post_frame_tick({1, 4})) << "a new tick may be queued";
  std::vector<Pair> next;
  // The tick is the first entry appended to an empty vector, so its place is 0.
  EXPECT_EQ(bridge->take_pending_messages(next), std::optional<std::size_t>(0));
  EXPECT_EQ(next, (std::vector<Pair>{{1, 4}}));
}

TEST(CoalescingWaker, OneUserEventBetweenTwoDrains) {
  std::atomic<int> sent{0};
  std::atomic<bool> loop_alive{true};
  // The send function counts its calls and answers whether the loop accepted the event.
  rt::CoalescingWaker waker([&] {
    ++sent;
    return loop_alive.load();
  });

  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) waker.wake();
    });
  }
  for (auto& t : posters) t.join();
  // 4000 wakes from four threads send one event, because it stays pending until it is cleared.
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(waker.pending());

  waker.clear_pending();  // the loop handles its user event
  waker.wake();
  waker.wake();
  // After clear_pending the first wake sends and the second finds the event pending.
  EXPECT_EQ(sent, 2);

  // A send that fails leaves no mark behind, so the next wake tries again.
  waker.clear_pending();
  loop_alive = false;
  waker.wake();
  EXPECT_FALSE(waker.pending());
  waker.wake();
  // The failed send was the third; it left pending false, so the next wake sends again, making 4.
  EXPECT_EQ(sent, 4);
}

}  // namespace
