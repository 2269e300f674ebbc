// The flat node-id map and set of the per-frame index: lookups, the first and
// last registration rules built on try_emplace and insert_or_assign, growth
// over key patterns that defeat a naive table (counting ids, ids sharing their
// low bits, the id 0), clearing, erase_if, insertion order and moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gui/node_map.h"

namespace {

using corvane::gui::NodeId;
using corvane::gui::NodeMap;
using corvane::gui::NodeSet;

struct KeyPattern {
  const char* name;
  std::vector<NodeId> keys;
};

std::vector<KeyPattern> patterns() {
  std::vector<KeyPattern> out;
  auto make = [](const char* name, std::size_t n, auto key_of) {
    KeyPattern p{name, {}};
    for (std::size_t i = 0; i < n; ++i) p.keys.push_back(key_of(i));
    return p;
  };
  out.push_back(make("counting row ids", 5000, [](std::size_t i) { return NodeId{1'000'000} + i; }));
  out.push_back(make("multiples of 32", 3000, [](std::size_t i) { return NodeId{32} * i; }));  // includes 0
  out.push_back(make("high bits only", 2000, [](std::size_t i) { return NodeId{i + 1} << 40; }));
  out.push_back(make("hashed keys", 4000, [](std::size_t i) {
    std::uint64_t x = i * 0x9e3779b97f4a7c15ULL;
    return x ^ (x >> 29);
  }));
  return out;
}

TEST(NodeMap, AgreesWithAStandardMapOverKeyPatterns) {
  for (const KeyPattern& p : patterns()) {
    NodeMap<std::string> map;
    std::unordered_map<NodeId, std::string> expected;
    for (const NodeId k : p.keys) {
      // Every key twice: the first try_emplace wins, then insert_or_assign
      // replaces every other key's value.
      EXPECT_TRUE(map.try_emplace(k, "first").second) << p.name;
      EXPECT_FALSE(map.try_emplace(k, "second").second) << p.name;
      expected.emplace(k, "first");
    }
    for (std::size_t i = 0; i < p.keys.size(); i += 2) {
      EXPECT_FALSE(map.insert_or_assign(p.keys[i], std::string("last")).second) << p.name;
      expected[p.keys[i]] = "last";
    }
    ASSERT_EQ(map.size(), expected.size()) << p.name;
    for (const auto& [k, v] : expected) {
      ASSERT_TRUE(map.contains(k)) << p.name << " " << k;
      EXPECT_EQ(map.at(k), v) << p.name;
      EXPECT_EQ(map.find(k)->second, v) << p.name;
    }
    // Absent keys next to present ones.
    for (const NodeId k : {NodeId{7}, NodeId{1'000'000} - 1, NodeId{33}, ~NodeId{0}}) {
      EXPECT_EQ(map.contains(k), expected.contains(k)) << p.name << " " << k;
      EXPECT_EQ(map.find(k) == map.end(), !expected.contains(k)) << p.name;
    }
    EXPECT_THROW((void)map.at(~NodeId{0} - 1), std::out_of_range);
    // Iteration visits the entries in insertion order.
    std::size_t i = 0;
    for (const auto& [k, v] : map) EXPECT_EQ(k, p.keys[i++]) << p.name;
  }
}

TEST(NodeMap, ClearMoveAndSwapLeaveUsableMaps) {
  NodeMap<int> a;
  a.reserve(100);
  for (int i = 0; i < 100; ++i) a.emplace(static_cast<NodeId>(i), i);
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_FALSE(a.contains(5));
  a[5] = 50;
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(a.at(5), 50);

  NodeMap<int> b = std::move(a);
  EXPECT_EQ(b.at(5), 50);
  EXPECT_TRUE(a.empty());  // NOLINT: a moved-from map is empty and usable
  EXPECT_FALSE(a.contains(5));
  a.emplace(6, 60);
  EXPECT_EQ(a.at(6), 60);

  swap(a, b);
  EXPECT_EQ(a.at(5), 50);
  EXPECT_EQ(b.at(6), 60);
  EXPECT_FALSE(a.contains(6));
  EXPECT_FALSE(b.contains(5));

  NodeMap<int> c = b;  // copies are independent
  c[6] = 61;
  EXPECT_EQ(b.at(6), 60);
}

// erase_if keeps the survivors' order and answers, and the map takes new
// entries after it; also for a key of its own whose placement sends every key
// to one probe chain under one tag, so only key equality tells them apart
// (as a cache keyed by a struct may meet).
struct PairKey {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct OneChain {
  std::size_t home(const PairKey&, std::size_t mask) const { return 7 & mask; }
  std::uint32_t tag(const PairKey&) const { return 1; }
};

TEST(SlotMap, EraseIfKeepsTheOthersInOrder) {
  for (const KeyPattern& p : patterns()) {
    NodeMap<std::size_t> map;
    for (std::size_t i = 0; i < p.keys.size(); ++i) map.emplace(p.keys[i], i);
    EXPECT_EQ(map.erase_if([](const auto& e) { return e.second % 3 != 0; }), p.keys.size() - (p.keys.size() + 2) / 3)
        << p.name;
    std::size_t next = 0;
    for (const auto& [k, v] : map) {
      EXPECT_EQ(v, next) << p.name;
      next += 3;
    }
    for (std::size_t i = 0; i < p.keys.size(); ++i) ASSERT_EQ(map.contains(p.keys[i]), i % 3 == 0) << p.name << " " << i;
    EXPECT_EQ(map.erase_if([](const auto&) { return false; }), 0u);
    map.insert_or_assign(p.keys[1], std::size_t{1});
    EXPECT_EQ(map.at(p.keys[1]), 1u) << p.name;
  }

  corvane::gui::SlotMap<PairKey, int, OneChain> chain;
  for (int i = 0; i < 200; ++i) chain.insert_or_assign(PairKey{static_cast<std::uint64_t>(i % 20), static_cast<std::uint64_t>(i)}, i);
  EXPECT_EQ(chain.erase_if([](const auto& e) { return e.first.a != 3; }), 190u);
  ASSERT_EQ(chain.size(), 10u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(chain.contains(PairKey{static_cast<std::uint64_t>(i % 20), static_cast<std::uint64_t>(i)}), i % 20 == 3) << i;
  EXPECT_EQ(chain.find(PairKey{3, 23})->second, 23);
}

TEST(NodeSet, AgreesWithAStandardSetOverKeyPatterns) {
  for (const KeyPattern& p : patterns()) {
    NodeSet set;
    std::unordered_set<NodeId> expected;
    for (std::size_t i = 0; i < p.keys.size(); i += 2) {
      EXPECT_EQ(set.insert(p.keys[i]), expected.insert(p.keys[i]).second) << p.name;
    }
    set.insert(p.keys.begin(), p.keys.end());  // the rest, and every key again
    expected.insert(p.keys.begin(), p.keys.end());
    EXPECT_EQ(set.size(), expected.size()) << p.name;
    for (const NodeId k : p.keys) EXPECT_TRUE(set.contains(k)) << p.name << " " << k;
    for (const NodeId k : {NodeId{1}, NodeId{31}, NodeId{1} << 39, ~NodeId{0}}) {
      EXPECT_EQ(set.contains(k), expected.contains(k)) << p.name << " " << k;
    }
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(p.keys.front())) << p.name;
    EXPECT_FALSE(set.contains(0)) << p.name;
  }
}

}  // namespace
