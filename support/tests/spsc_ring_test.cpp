/*
 * Checks the single-producer single-consumer ring. create returns a sender and a receiver over
 * shared slots, and try_push answers pushed, full or receiver_gone while leaving a refused item
 * with the caller. try_pop yields items first in, first out, and reports sender_gone only after
 * the ring is drained. Items still queued when both ends are gone are destroyed with the ring.
 */
#include "support/spsc_ring.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using support::PopError;
using support::PushResult;
using support::SpscRing;

TEST(SpscRing, FillsToCapacityThenRefusesWithoutTakingTheItem) {
  auto [tx, rx] = SpscRing<std::unique_ptr<int>>::create(3);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(tx.try_push(std::make_unique<int>(i)), PushResult::pushed);
  EXPECT_EQ(rx.size(), 3u);

  auto extra = std::make_unique<int>(99);
  EXPECT_EQ(tx.try_push(std::move(extra)), PushResult::full);
  ASSERT_NE(extra, nullptr) << "a refused item stays with the caller";
  EXPECT_EQ(*extra, 99);

  // Popping one frees one slot; order is first in, first out across the wrap.
  ASSERT_EQ(*rx.try_pop().value(), 0);
  // The pop freed one slot, so 99 goes in and the write position wraps past the end of the three
  // slots.
  ASSERT_EQ(tx.try_push(std::move(extra)), PushResult::pushed);
  std::vector<int> seen;
  while (auto item = rx.try_pop()) seen.push_back(**item);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 99}));
  EXPECT_EQ(rx.try_pop().error(), PopError::empty);
  EXPECT_EQ(rx.size(), 0u);
}

// A requested capacity of 0 is raised to 1, so a single push fills the ring.
TEST(SpscRing, ZeroCapacityMeansOneSlot) {
  auto [tx, rx] = SpscRing<float>::create(0);
  EXPECT_EQ(rx.capacity(), 1u);
  EXPECT_EQ(tx.try_push(1.0f), PushResult::pushed);
  EXPECT_EQ(tx.try_push(2.0f), PushResult::full);
}

TEST(SpscRing, ConsumerDrainsEverythingBeforeSeeingSenderGone) {
  auto [tx, rx] = SpscRing<float>::create(4);
  ASSERT_EQ(tx.try_push(0.5f), PushResult::pushed);
  ASSERT_EQ(tx.try_push(-0.5f), PushResult::pushed);
  EXPECT_FALSE(rx.sender_gone());
  { auto dropped = std::move(tx); }
  EXPECT_TRUE(rx.sender_gone());
  EXPECT_EQ(rx.try_pop().value(), 0.5f);
  EXPECT_EQ(rx.try_pop().value(), -0.5f);
  EXPECT_EQ(rx.try_pop().error(), PopError::sender_gone);
}

TEST(SpscRing, ProducerSeesReceiverGoneAndKeepsItsItem) {
  auto [tx, rx] = SpscRing<std::unique_ptr<int>>::create(4);
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.receiver_gone());
  auto item = std::make_unique<int>(7);
  EXPECT_EQ(tx.try_push(std::move(item)), PushResult::receiver_gone);
  ASSERT_NE(item, nullptr);
}

TEST(SpscRing, ItemsLeftInTheRingAreDestroyedWithIt) {
  auto counter = std::make_shared<int>(0);
  {
    auto [tx, rx] = SpscRing<std::shared_ptr<int>>::create(4);
    ASSERT_EQ(tx.try_push(counter), PushResult::pushed);
    ASSERT_EQ(tx.try_push(counter), PushResult::pushed);
    // Three owners: counter itself and the two copies waiting in the ring.
    EXPECT_EQ(counter.use_count(), 3);
  }
  EXPECT_EQ(counter.use_count(), 1);
}

}  // namespace
