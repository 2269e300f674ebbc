// A hash map keyed by node id for the per-frame index: entries live in one
// dense list in insertion order and a flat table of 8-byte slots (entry
// position and a tag of the key) finds them with linear probing. Rebuilds
// fill maps with one entry per widget, so the map allocates nothing per
// entry, clearing it keeps every buffer, and walking it visits the entries
// in the order they were inserted.
//
// Slots are grouped by 32: the group comes from a seeded mix of the key
// without its low five bits, the place in the group from those bits. Keys
// that count up (numeric row ids) then fill a few neighbouring cache lines
// after another instead of touching a new line per key, while any other keys
// still spread over the whole table. Each map draws its seed from a process-wide random
// stream when it is created, so no two maps (and no two runs) share a slot
// order.
//
// The same map serves other keys through its slot placement (the layout
// engine's measure cache). The interface is the subset of std::unordered_map
// the runtime uses; the only erase is `erase_if`, which rebuilds the table,
// since the maps are otherwise only filled and cleared. Unlike
// std::unordered_map, an insertion may move the entries: no reference or
// iterator into the map is kept across one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/node_id.h"

namespace corvane::gui {

namespace detail {
// A fresh seed for a new map: a splitmix64 stream started from the random
// device once per process.
std::uint64_t next_node_map_seed();

inline std::uint64_t mix_node_key(std::uint64_t key, std::uint64_t seed) {
  std::uint64_t x = key ^ seed;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}
// The table size for `n` entries: a power of two, at most half full.
inline std::size_t node_table_size_for(std::size_t n) {
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  return size;
}

// Slots come in groups of 32 (four cache lines of 8-byte slots).
inline constexpr unsigned kNodeSlotGroupBits = 5;

inline std::size_t node_slot_home(std::uint64_t key, std::uint64_t seed, std::size_t mask) {
  const std::uint64_t group = mix_node_key(key >> kNodeSlotGroupBits, seed) << kNodeSlotGroupBits;
  const std::uint64_t place = key & ((std::uint64_t{1} << kNodeSlotGroupBits) - 1);
  return static_cast<std::size_t>(group | place) & mask;
}
}  // namespace detail

// A hash map whose entries live in one dense list in insertion order, found
// through a flat table of 8-byte slots (entry position and a 32-bit tag of
// the key) with linear probing. `Slots` places the keys: `home(key, mask)`
// gives a key's first slot, `tag(key)` the summary compared before the keys
// themselves; it may hold state (a seed), which copies and moves carry.
template <class K, class V, class Slots>
class SlotMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  SlotMap() = default;
  SlotMap(const SlotMap&) = default;
  SlotMap& operator=(const SlotMap&) = default;
  // A moved-from map is empty and usable.
  SlotMap(SlotMap&& other) noexcept
      : entries_(std::move(other.entries_)),
        slots_(std::move(other.slots_)),
        mask_(std::exchange(other.mask_, 0)),
        placement_(other.placement_) {
    other.entries_.clear();
    other.slots_.clear();
  }
  SlotMap& operator=(SlotMap&& other) noexcept {
    if (this != &other) {
      entries_ = std::move(other.entries_);
      slots_ = std::move(other.slots_);
      mask_ = std::exchange(other.mask_, 0);
      placement_ = other.placement_;
      other.entries_.clear();
      other.slots_.clear();
    }
    return *this;
  }
  friend void swap(SlotMap& a, SlotMap& b) noexcept {
    a.entries_.swap(b.entries_);
    a.slots_.swap(b.slots_);
    std::swap(a.mask_, b.mask_);
    std::swap(a.placement_, b.placement_);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Drops every entry; the entry list and the table keep their capacity.
  void clear() {
    if (entries_.empty()) return;
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  // Room for `n` entries without growing the table or the list.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (table_size_for(n) > slots_.size()) rehash(table_size_for(n));
  }

  iterator find(const K& key) {
    const std::size_t p = position_of(key);
    return p == 0 ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(p - 1);
  }
  const_iterator find(const K& key) const {
    const std::size_t p = position_of(key);
    return p == 0 ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(p - 1);
  }
  bool contains(const K& key) const { return position_of(key) != 0; }
  std::size_t count(const K& key) const { return contains(key) ? 1 : 0; }

  V& at(const K& key) {
    const std::size_t p = position_of(key);
    if (p == 0) throw std::out_of_range("SlotMap::at: no entry for the key");
    return entries_[p - 1].second;
  }
  const V& at(const K& key) const {
    const std::size_t p = position_of(key);
    if (p == 0) throw std::out_of_range("SlotMap::at: no entry for the key");
    return entries_[p - 1].second;
  }

  // Inserts when the key is absent; an existing entry is left as it is.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
    Slot* slot = claim(key);
    if (slot->position != 0) return {entries_.begin() + static_cast<std::ptrdiff_t>(slot->position - 1), false};
    if (entries_.size() >= 0xffffffffu) throw std::length_error("SlotMap: too many entries");
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    slot->tag = placement_.tag(key);
    slot->position = static_cast<std::uint32_t>(entries_.size());
    return {entries_.end() - 1, true};
  }
  template <class... Args>
  std::pair<iterator, bool> emplace(const K& key, Args&&... args) {
    return try_emplace(key, std::forward<Args>(args)...);
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
    auto [it, inserted] = try_emplace(key, std::forward<M>(value));
    if (!inserted) it->second = std::forward<M>(value);
    return {it, inserted};
  }
  V& operator[](const K& key) { return try_emplace(key).first->second; }

  // Removes the entries `pred` holds true of, keeping the others' order;
  // gives how many went.
  template <class Pred>
  std::size_t erase_if(Pred pred) {
    const std::size_t before = entries_.size();
    std::erase_if(entries_, pred);
    if (entries_.size() == before) return 0;
    rehash(slots_.size());
    return before - entries_.size();
  }

 private:
  struct Slot {
    std::uint32_t position = 0;  // 1 + index into entries_; 0 for a free slot
    std::uint32_t tag = 0;       // the entry key's tag
  };

  static std::size_t table_size_for(std::size_t n) { return detail::node_table_size_for(n); }
  std::size_t home(const K& key) const { return placement_.home(key, mask_); }

  // 1 + the entry's index, or 0 when the key is absent.
  std::size_t position_of(const K& key) const {
    if (entries_.empty()) return 0;
    const std::uint32_t tag = placement_.tag(key);
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.position == 0) return 0;
      if (s.tag == tag && entries_[s.position - 1].first == key) return s.position;
    }
  }

  // The key's slot, or the free slot where it goes (the table has room for
  // one more entry when this returns).
  Slot* claim(const K& key) {
    if (table_size_for(entries_.size() + 1) > slots_.size()) rehash(table_size_for(entries_.size() + 1));
    const std::uint32_t tag = placement_.tag(key);
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.position == 0 || (s.tag == tag && entries_[s.position - 1].first == key)) return &s;
    }
  }

  void rehash(std::size_t size) {
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = home(entries_[e].first);
      while (slots_[i].position != 0) i = (i + 1) & mask_;
      slots_[i] = Slot{static_cast<std::uint32_t>(e + 1), placement_.tag(entries_[e].first)};
    }
  }

  std::vector<value_type> entries_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  Slots placement_;
};

namespace detail {
// Node ids by the grouped, seeded home above; each map draws its own seed.
struct NodeSlots {
  std::uint64_t seed = next_node_map_seed();
  std::size_t home(NodeId key, std::size_t mask) const { return node_slot_home(key, seed, mask); }
  static std::uint32_t tag(NodeId key) { return static_cast<std::uint32_t>(key ^ (key >> 32)); }
};
}  // namespace detail

template <class V>
using NodeMap = SlotMap<NodeId, V, detail::NodeSlots>;

// A set of node ids on the same open-addressed, grouped and seeded table
// (without the entry list: only membership is asked). Nothing is allocated per
// id and clearing keeps the table.
class NodeSet {
 public:
  NodeSet() : seed_(detail::next_node_map_seed()) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void clear() {
    if (size_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), kFree);
    size_ = 0;
    has_free_key_ = false;
  }
  void reserve(std::size_t n) {
    if (table_size_for(n) > slots_.size()) rehash(table_size_for(n));
  }

  bool contains(NodeId key) const {
    if (key == kFree) return has_free_key_;
    if (slots_.empty()) return false;
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) return true;
      if (slots_[i] == kFree) return false;
    }
  }
  std::size_t count(NodeId key) const { return contains(key) ? 1 : 0; }

  // True when the id was not in the set yet.
  bool insert(NodeId key) {
    if (key == kFree) {
      if (has_free_key_) return false;
      has_free_key_ = true;
      ++size_;
      return true;
    }
    if (table_size_for(size_ + 1) > slots_.size()) rehash(table_size_for(size_ + 1));
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) return false;
      if (slots_[i] == kFree) {
        slots_[i] = key;
        ++size_;
        return true;
      }
    }
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }

 private:
  // Marks a free slot; the id 0 itself is kept beside the table.
  static constexpr NodeId kFree = 0;

  static std::size_t table_size_for(std::size_t n) { return detail::node_table_size_for(n); }
  std::size_t home(NodeId key) const { return detail::node_slot_home(key, seed_, mask_); }
  void rehash(std::size_t size) {
    std::vector<NodeId> old = std::move(slots_);
    slots_.assign(size, kFree);
    mask_ = size - 1;
    for (const NodeId key : old) {
      if (key == kFree) continue;
      std::size_t i = home(key);
      while (slots_[i] != kFree) i = (i + 1) & mask_;
      slots_[i] = key;
    }
  }

  std::vector<NodeId> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  bool has_free_key_ = false;
  std::uint64_t seed_ = 0;
};

}  // namespace corvane::gui
