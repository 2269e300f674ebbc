// Stress tests for the lock-free primitives of the audio path. They also run
// in the ThreadSanitizer build, which checks that the threads never race.
#include "support/seqlock.h"
#include "support/spsc_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Several fields of different kinds that a writer always sets together, so a
// torn copy shows as fields that disagree.
struct Record {
  std::uint64_t serial = 0;
  float as_float = 0.0f;
  double as_double = 0.0;
  std::optional<std::uint32_t> maybe;
  bool odd = false;
};

Record record_for(std::uint64_t n) {
  Record r;
  r.serial = n;
  r.as_float = static_cast<float>(n % 1000003);
  r.as_double = static_cast<double>(n) * 0.5;
  if (n % 3 != 0) r.maybe = static_cast<std::uint32_t>(n * 7);
  r.odd = (n % 2) == 1;
  return r;
}

bool consistent(const Record& r) {
  const Record want = record_for(r.serial);
  return r.as_float == want.as_float && r.as_double == want.as_double && r.maybe == want.maybe && r.odd == want.odd;
}

TEST(LockFreeStress, SeqLockReaderNeverSeesATornValue) {
  constexpr std::uint64_t kWrites = 200000;
  support::SeqLock<Record> lock(record_for(0));
  std::atomic<bool> done{false};

  std::thread writer([&] {
    for (std::uint64_t n = 1; n <= kWrites; ++n) lock.store(record_for(n));
    done.store(true, std::memory_order_release);
  });

  std::uint64_t whole_reads = 0;
  std::uint64_t last_serial = 0;
  bool torn = false;
  bool backwards = false;
  Record copy = record_for(0);
  while (!done.load(std::memory_order_acquire) || whole_reads == 0) {
    const Record before = copy;
    if (lock.try_load(copy)) {
      ++whole_reads;
      torn |= !consistent(copy);
      backwards |= copy.serial < last_serial;
      last_serial = copy.serial;
    } else {
      // A failed read leaves the previous copy as it was.
      torn |= copy.serial != before.serial || !consistent(copy);
    }
  }
  writer.join();
  EXPECT_FALSE(torn);
  EXPECT_FALSE(backwards);
  EXPECT_EQ(lock.load().serial, kWrites);
  EXPECT_TRUE(consistent(lock.load()));
}

TEST(LockFreeStress, RingKeepsEveryItemInOrder) {
  constexpr std::uint64_t kItems = 300000;
  auto [tx, rx] = support::SpscRing<std::unique_ptr<std::uint64_t>>::create(64);

  std::thread producer([tx = std::move(tx)]() mutable {
    for (std::uint64_t n = 0; n < kItems; ++n) {
      auto item = std::make_unique<std::uint64_t>(n);
      while (tx.try_push(std::move(item)) != support::PushResult::pushed) std::this_thread::yield();
    }
    // Dropping the producer here tells the consumer no more will come.
  });

  std::uint64_t expected = 0;
  bool out_of_order = false;
  bool oversize = false;
  for (;;) {
    oversize |= rx.size() > rx.capacity();
    auto item = rx.try_pop();
    if (item) {
      out_of_order |= **item != expected;
      ++expected;
    } else if (item.error() == support::PopError::sender_gone) {
      break;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_FALSE(out_of_order);
  EXPECT_FALSE(oversize);
  EXPECT_EQ(expected, kItems);
}

TEST(LockFreeStress, ProducerStopsWhenReceiverLeaves) {
  auto [tx, rx] = support::SpscRing<float>::create(16);
  std::atomic<bool> saw_gone{false};
  std::thread producer([tx = std::move(tx), &saw_gone]() mutable {
    for (;;) {
      const auto r = tx.try_push(1.0f);
      if (r == support::PushResult::receiver_gone) break;
      if (r == support::PushResult::full) std::this_thread::yield();
    }
    saw_gone.store(true);
  });
  for (int i = 0; i < 1000; ++i) (void)rx.try_pop();
  { auto dropped = std::move(rx); }
  producer.join();
  EXPECT_TRUE(saw_gone.load());
}

}  // namespace
