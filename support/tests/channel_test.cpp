/*
 * Tests the unbounded channel for ordering and draining after the last sender goes, for getting
 * the value back when the receiver is gone, for the two error kinds of a timed receive, for waking
 * a blocked receiver, and for delivery with many producers and consumers. Every copy of a sender
 * counts as a live sender. Each test therefore ends the sender side by moving every copy into a
 * scope that destroys it.
 */
#include "support/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using support::RecvTimeoutError;

TEST(Channel, DeliversInOrderAndDrainsWhatIsLeftAfterTheLastSenderGoes) {
  auto [tx, rx] = support::unbounded_channel<int>();
  auto tx2 = tx;
  // Alternating between the two copies checks that both send into one queue and that order holds
  // across them.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE((i % 2 ? tx2 : tx).send(i).has_value());
  tx2 = tx;  // copy-assignment releases the old copy and keeps the count right
  { auto gone = std::move(tx); }
  { auto gone = std::move(tx2); }
  // Values queued before the last sender went are still delivered in order; recv reports nullopt
  // only once the queue is empty.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rx.recv(), i);
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, SendHandsTheValueBackOnceTheReceiverIsGone) {
  auto [tx, rx] = support::unbounded_channel<std::unique_ptr<int>>();
  // A shared_ptr payload makes the queued copy visible through use_count: 2 while it waits in the
  // queue, and 1 once the receiver is destroyed.
  auto queued = std::make_shared<int>(7);
  auto [tx_shared, rx_shared] = support::unbounded_channel<std::shared_ptr<int>>();
  ASSERT_TRUE(tx_shared.send(queued).has_value());
  EXPECT_EQ(queued.use_count(), 2);
  { auto gone = std::move(rx_shared); }
  EXPECT_EQ(queued.use_count(), 1) << "values still queued are released with the receiver";

  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.receiver_alive());
  // With no receiver, send fails and its error holds the value that was passed in, so a move-only
  // payload comes back to the caller.
  auto back = tx.send(std::make_unique<int>(3));
  ASSERT_FALSE(back.has_value());
  ASSERT_NE(back.error(), nullptr);
  EXPECT_EQ(*back.error(), 3);
}

TEST(Channel, TimedReceiveTellsTimeoutFromDisconnection) {
  struct Case {
    const char* name;
    bool queue_value;
    bool drop_senders;
    std::optional<RecvTimeoutError> error;  // nullopt: the value arrives
  };
  const Case cases[] = {
      {"empty with a live sender", false, false, RecvTimeoutError::Timeout},
      {"empty without senders", false, true, RecvTimeoutError::Disconnected},
      {"value with a live sender", true, false, std::nullopt},
      {"value left after the senders went", true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto [tx, rx] = support::unbounded_channel<int>();
    if (c.queue_value) {
      ASSERT_TRUE(tx.send(42).has_value());
    }
    // In the live-sender cases the sender is moved into keep, which lasts to the end of the loop
    // body and so past the receive.
    std::optional<support::Sender<int>> keep;
    if (c.drop_senders) {
      auto gone = std::move(tx);
    } else {
      keep.emplace(std::move(tx));
    }
    // A zero timeout makes each case decide at once, with no waiting.
    const auto got = rx.recv_timeout(0ns);
    if (c.error) {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, 42) << c.name;
    }
  }
}

TEST(Channel, BlockedReceiverWakesWhenTheLastSenderIsDropped) {
  auto [tx, rx] = support::unbounded_channel<int>();
  // Both start as 1, so the checks below pass only if the waiter really overwrote them.
  std::optional<int> got = 1;
  std::expected<int, RecvTimeoutError> timed = 1;
  std::thread waiter([&] {
    got = rx.recv();
    timed = rx.recv_timeout(std::chrono::hours(1));
  });
  { auto gone = std::move(tx); }
  waiter.join();
  EXPECT_EQ(got, std::nullopt);
  ASSERT_FALSE(timed.has_value());
  EXPECT_EQ(timed.error(), RecvTimeoutError::Disconnected);
}

TEST(Channel, ManyProducersAndASharedReceiverDeliverEveryValueOnceInPerProducerOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  constexpr int kConsumers = 3;
  auto [tx, rx_owned] = support::unbounded_channel<std::pair<int, int>>();
  // The receiver is shared through a shared_ptr so that all three consumer threads call recv on
  // the same receiver.
  auto rx = std::make_shared<support::Receiver<std::pair<int, int>>>(std::move(rx_owned));

  std::vector<std::vector<std::pair<int, int>>> received(kConsumers);
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([rx, &out = received[c]] {
      while (auto v = rx->recv()) out.push_back(*v);
    });
  }
  {
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      // Each producer captures its own copy of tx, which is destroyed when that thread's lambda is
      // destroyed.
      producers.emplace_back([sender = tx, p] {
        for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(sender.send({p, i}).has_value());
      });
    }
    for (auto& t : producers) t.join();
    // The last sender is dropped only after every producer has joined, and that ends each
    // consumer's recv loop.
    auto gone = std::move(tx);
  }
  for (auto& t : consumers) t.join();

  std::vector<int> counts(kProducers, 0);
  for (const auto& list : received) {
    // Each consumer sees every producer's values in increasing order.
    std::vector<int> last(kProducers, -1);
    // One producer's values may be split across consumers, but within any one consumer's list they
    // must rise. The counts summed over all lists must come to kPerProducer for each producer.
    for (const auto& [p, i] : list) {
      EXPECT_GT(i, last[p]);
      last[p] = i;
      ++counts[p];
    }
  }
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(counts[p], kPerProducer);
}

}  // namespace
