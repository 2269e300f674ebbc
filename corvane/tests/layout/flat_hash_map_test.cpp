// The layout engine's flat cache map against std::unordered_map: the same
// answers through growth, reassignment, clearing and erase_if, including keys
// whose hashes collide completely.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "gui/layout_core/engine/flat_hash_map.h"

namespace {

using corvane::gui::layout_core::engine::FlatHashMap;

// Hash for the ordinary case: std::hash times a constant, while the oracle map keeps plain
// std::hash, so the two maps can agree only through key equality and stored values.
struct Spread {
  std::size_t operator()(std::uint64_t k) const { return std::hash<std::uint64_t>{}(k) * 0x9e3779b97f4a7c15ULL; }
};
// Every key on one probe chain with one tag: only equality tells them apart.
struct Collide {
  std::size_t operator()(std::uint64_t) const { return 7; }
};

// Draws `keys` random keys from [0, key_range) each round, so keys repeat and insert_or_assign
// must both insert and overwrite; 5000 draws over 4000 keys must reassign at least 1000 times per
// round.
template <class Hash>
void matches_the_standard_map(std::size_t keys, std::uint64_t key_range) {
  FlatHashMap<std::uint64_t, int, Hash> flat;
  std::unordered_map<std::uint64_t, int> oracle;
  // A fixed seed gives the same key sequence on every run, so a failure repeats.
  std::mt19937_64 rng(42);
  // Checks every key in the range, absent ones too, so entries left behind by erase_if or clear
  // would show up.
  auto same = [&] {
    ASSERT_EQ(flat.size(), oracle.size());
    for (std::uint64_t k = 0; k < key_range; ++k) {
      const auto it = flat.find(k);
      const auto want = oracle.find(k);
      ASSERT_EQ(it != flat.end(), want != oracle.end()) << k;
      ASSERT_EQ(flat.contains(k), want != oracle.end()) << k;
      if (want != oracle.end()) ASSERT_EQ(it->second, want->second) << k;
    }
  };
  // Round 0 fills an empty map, round 1 adds onto the survivors of the first erase and then
  // clears, and round 2 refills the cleared map.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < keys; ++i) {
      const std::uint64_t k = rng() % key_range;
      const int v = static_cast<int>(rng() % 1000);
      const bool inserted = flat.insert_or_assign(k, v).second;
      EXPECT_EQ(inserted, oracle.insert_or_assign(k, v).second);
    }
    same();
    // Removes every entry whose value is a multiple of 3; the returned count must equal what
    // std::erase_if reports for the oracle.
    const std::size_t gone = flat.erase_if([](const auto& e) { return e.second % 3 == 0; });
    EXPECT_EQ(gone, std::erase_if(oracle, [](const auto& e) { return e.second % 3 == 0; }));
    same();
    if (round == 1) {
      flat.clear();
      oracle.clear();
      same();
    }
  }
}

TEST(FlatHashMap, GivesTheStandardMapsAnswers) {
  matches_the_standard_map<Spread>(5000, 4000);
  // Under Collide every key shares one hash; 300 draws over 200 keys still repeat keys.
  matches_the_standard_map<Collide>(300, 200);
}

TEST(FlatHashMap, KeepsInsertionOrderThroughErase) {
  FlatHashMap<std::uint64_t, int, Spread> m;
  // Keys 0, 7, ..., 693 carry values 0 to 99; erasing odd values leaves 0, 2, ..., 98, which
  // iteration must visit in that insertion order.
  for (std::uint64_t k = 0; k < 100; ++k) m.insert_or_assign(k * 7, static_cast<int>(k));
  m.erase_if([](const auto& e) { return e.second % 2 == 1; });
  int expected = 0;
  for (const auto& [key, value] : m) {
    EXPECT_EQ(value, expected);
    EXPECT_EQ(key, static_cast<std::uint64_t>(expected) * 7);
    expected += 2;
  }
  // Fifty survivors advance expected from 0 to 100, so this also shows that none was skipped or
  // added.
  EXPECT_EQ(expected, 100);
}

}  // namespace
