#include "support/page_warmer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A private anonymous mapping: its pages are not there until touched.
struct Mapping {
  std::size_t bytes;
  std::byte* data;
  explicit Mapping(std::size_t n)
      : bytes(n),
        data(static_cast<std::byte*>(::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~Mapping() { ::munmap(data, bytes); }
  std::vector<bool> resident() const {
    std::vector<unsigned char> v(bytes / kPage);
    EXPECT_EQ(::mincore(data, bytes, v.data()), 0);
    std::vector<bool> out;
    for (unsigned char c : v) out.push_back((c & 1) != 0);
    return out;
  }
};

std::size_t count(const std::vector<bool>& v) {
  std::size_t n = 0;
  for (bool b : v) n += b ? 1 : 0;
  return n;
}

// Only whole pages inside the range are faulted in, and nothing is changed:
// the pages at the edges may belong to someone else.
TEST(PageWarmer, PopulatesOnlyTheWholePagesInsideAndChangesNothing) {
  Mapping m(8 * kPage);
  ASSERT_NE(m.data, MAP_FAILED);
  std::memset(m.data + 6 * kPage, 0x5a, kPage);  // one page already written
  ASSERT_TRUE(support::populate_for_write(m.data + kPage / 2, 6 * kPage + 1));
  const auto r = m.resident();
  EXPECT_FALSE(r[0]) << "the page the range starts inside";
  for (std::size_t p = 1; p <= 6; ++p) EXPECT_TRUE(r[p]) << p;
  EXPECT_FALSE(r[7]) << "the page the range ends inside";
  for (std::size_t i = 0; i < 6 * kPage; ++i) ASSERT_EQ(m.data[i], std::byte{0}) << i;
  for (std::size_t i = 6 * kPage; i < 7 * kPage; ++i) ASSERT_EQ(m.data[i], std::byte{0x5a}) << i;

  // Empty and sub-page ranges are nothing to do.
  EXPECT_TRUE(support::populate_for_write(nullptr, 100));
  EXPECT_TRUE(support::populate_for_write(m.data + 7 * kPage + 1, 10));
  EXPECT_FALSE(m.resident()[7]);
}

// A warmer faults in every range in full on its own thread, while the
// owner writes the same memory: every byte the owner wrote stays written.
TEST(PageWarmer, WarmsEveryRangeWhileTheOwnerWritesIt) {
  const std::size_t pages = 4096;  // 16 MiB at 4 KiB pages, several steps
  Mapping a(pages * kPage), b(64 * kPage);
  ASSERT_NE(a.data, MAP_FAILED);
  ASSERT_NE(b.data, MAP_FAILED);
  {
    support::PageWarmer warmer({{a.data, a.bytes}, {b.data + 1, b.bytes - 1}}, 0);
    EXPECT_TRUE(warmer.started());
    for (std::size_t p = 0; p < pages; p += 3) {
      std::memset(a.data + p * kPage, static_cast<int>(p % 251) + 1, kPage);
    }
    warmer.wait();
    EXPECT_EQ(warmer.warmed_bytes(), a.bytes + b.bytes - kPage);
  }
  EXPECT_EQ(count(a.resident()), pages);
  const auto rb = b.resident();
  EXPECT_FALSE(rb[0]) << "the second range starts inside its first page";
  EXPECT_EQ(count(rb), 63u);
  for (std::size_t p = 0; p < pages; ++p) {
    const auto want = p % 3 == 0 ? std::byte(static_cast<unsigned char>(p % 251 + 1)) : std::byte{0};
    ASSERT_EQ(a.data[p * kPage], want) << p;
    ASSERT_EQ(a.data[p * kPage + kPage - 1], want) << p;
  }
}

// Too little to be worth a thread starts none; a warmer let go early stops
// between steps and returns, before the ranges are freed.
TEST(PageWarmer, SmallRangesStartNothingAndAnEarlyReleaseStops) {
  Mapping small(16 * kPage);
  {
    support::PageWarmer none({{small.data, small.bytes}});
    EXPECT_FALSE(none.started());
    none.wait();
  }
  EXPECT_EQ(count(small.resident()), 0u);

  Mapping big(std::size_t{512} << 20);  // far more than one step: leaving at once stops it well before the end
  ASSERT_NE(big.data, MAP_FAILED);
  std::size_t warmed = 0;
  {
    support::PageWarmer warmer({{big.data, big.bytes}}, 0);
    EXPECT_TRUE(warmer.started());
    // Leaves at once: the destructor stops it at the next step.
    warmed = warmer.warmed_bytes();
  }
  EXPECT_LE(warmed, big.bytes);
  EXPECT_LT(count(big.resident()), big.bytes / kPage) << "stopped before the end";
}

// A vector's reserved room, whole, as one range.
TEST(PageWarmer, ReservedRoomIsTheVectorsWholeCapacity) {
  std::vector<std::pair<float, float>> v;
  v.reserve(1000);
  v.resize(10);
  const auto room = support::reserved_room(v);
  EXPECT_EQ(static_cast<void*>(room.data()), static_cast<void*>(v.data()));
  EXPECT_EQ(room.size(), v.capacity() * 8);
}

}  // namespace
