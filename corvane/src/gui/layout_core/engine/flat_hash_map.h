// A hash map for the layout engine's per-pass caches: entries live in one
// dense list in insertion order and a flat table of 8-byte slots (entry
// position and a tag of the hash) finds them with linear probing. A pass
// fills such a cache with one entry per node of a list that may hold a
// hundred thousand rows and clears it at the next pass; a node-based map
// allocated and freed every entry each time, this one keeps its buffers.
//
// The interface is the subset of std::unordered_map the engine uses, plus
// `erase_if`. An insertion may move the entries: no reference or iterator
// into the map is kept across one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane::gui::layout_core::engine {

template <class K, class V, class Hash, class Eq = std::equal_to<K>>
class FlatHashMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Empties the map, keeping the entry list's and the table's capacity.
  void clear() {
    if (entries_.empty()) return;
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (table_size_for(n) > slots_.size()) rehash(table_size_for(n));
  }

  iterator find(const K& key) {
    const std::size_t p = position_of(key);
    return p == kAbsent ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(p);
  }
  const_iterator find(const K& key) const {
    const std::size_t p = position_of(key);
    return p == kAbsent ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(p);
  }
  bool contains(const K& key) const { return position_of(key) != kAbsent; }

  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
    const std::uint64_t h = hash_(key);
    if (!slots_.empty()) {
      for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
        const Slot s = slots_[i];
        if (s.position == 0) break;
        if (s.tag == tag_of(h) && eq_(entries_[s.position - 1].first, key)) {
          entries_[s.position - 1].second = std::forward<M>(value);
          return {entries_.begin() + static_cast<std::ptrdiff_t>(s.position - 1), false};
        }
      }
    }
    if (entries_.size() >= 0xfffffffeu) throw std::length_error("FlatHashMap: too many entries");
    if (table_size_for(entries_.size() + 1) > slots_.size()) rehash(table_size_for(entries_.size() + 1));
    entries_.emplace_back(key, std::forward<M>(value));
    place(h, static_cast<std::uint32_t>(entries_.size()));
    return {entries_.end() - 1, true};
  }

  // Removes the entries `pred` holds true of, keeping the others' order;
  // gives how many went.
  template <class Pred>
  std::size_t erase_if(Pred pred) {
    const std::size_t before = entries_.size();
    std::erase_if(entries_, pred);
    if (entries_.size() == before) return 0;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    for (std::size_t p = 0; p < entries_.size(); ++p)
      place(hash_(entries_[p].first), static_cast<std::uint32_t>(p + 1));
    return before - entries_.size();
  }

 private:
  // position: the entry's index + 1, 0 for a free slot.
  struct Slot {
    std::uint32_t position = 0;
    std::uint32_t tag = 0;
  };
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
  // A power of two, at most half full.
  static std::size_t table_size_for(std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    return size;
  }

  std::size_t position_of(const K& key) const {
    if (entries_.empty()) return kAbsent;
    const std::uint64_t h = hash_(key);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot s = slots_[i];
      if (s.position == 0) return kAbsent;
      if (s.tag == tag_of(h) && eq_(entries_[s.position - 1].first, key)) return s.position - 1;
    }
  }

  void place(std::uint64_t h, std::uint32_t position) {
    std::size_t i = h & mask_;
    while (slots_[i].position != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{position, tag_of(h)};
  }

  void rehash(std::size_t size) {
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (std::size_t p = 0; p < entries_.size(); ++p)
      place(hash_(entries_[p].first), static_cast<std::uint32_t>(p + 1));
  }

  std::vector<value_type> entries_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
};

}  // namespace corvane::gui::layout_core::engine
