// Short lists of u64 values kept inline up to a small capacity and moved to a
// heap buffer beyond it: the child-index path from the root to a node
// (`SurfacePath`, 4 inline) and the ids of the scroll containers that clip a
// node (`ClipChain`, 2 inline). Most trees are shallow, so most nodes need no
// allocation for either.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::runtime::surface {

// Ends the program: an inline length above the inline capacity means the
// list's storage was corrupted.
[[noreturn]] void inline_path_fault(std::size_t length, std::size_t capacity);

template <std::size_t InlineCapacity>
class InlineIdList {
 public:
  InlineIdList() = default;
  explicit InlineIdList(std::span<const std::uint64_t> values) { assign(values); }

  void assign(std::span<const std::uint64_t> values) {
    heap_.clear();
    if (values.size() <= InlineCapacity) {
      std::copy(values.begin(), values.end(), inline_.begin());
      inline_len_ = static_cast<std::uint8_t>(values.size());
      on_heap_ = false;
    } else {
      heap_.assign(values.begin(), values.end());
      inline_len_ = 0;
      on_heap_ = true;
    }
  }

  void push_back(std::uint64_t value) {
    if (on_heap_) {
      heap_.push_back(value);
    } else if (inline_len_ < InlineCapacity) {
      inline_[inline_len_++] = value;
    } else {
      heap_.reserve(InlineCapacity * 2);
      heap_.assign(inline_.begin(), inline_.begin() + inline_len_);
      heap_.push_back(value);
      inline_len_ = 0;
      on_heap_ = true;
    }
  }

  // The values in order: the inline storage while no heap buffer exists.
  std::span<const std::uint64_t> segments() const {
    if (on_heap_) return heap_;
    if (inline_len_ > InlineCapacity) [[unlikely]]
      inline_path_fault(inline_len_, InlineCapacity);
    return std::span<const std::uint64_t>(inline_.data(), inline_len_);
  }

  std::size_t size() const { return segments().size(); }
  bool empty() const { return size() == 0; }
  bool on_heap() const { return on_heap_; }

  friend bool operator==(const InlineIdList& a, const InlineIdList& b) {
    const auto x = a.segments();
    const auto y = b.segments();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }

 private:
  std::array<std::uint64_t, InlineCapacity> inline_{};
  std::uint8_t inline_len_ = 0;
  bool on_heap_ = false;
  std::vector<std::uint64_t> heap_;
};

// Child indices from the root of the node tree down to a node.
using SurfacePath = InlineIdList<4>;
// Ids of the enclosing scroll containers that clip a node, outermost first.
using ClipChain = InlineIdList<2>;

inline std::span<const std::uint64_t> surface_path_segments(const SurfacePath& path) { return path.segments(); }

}  // namespace corvane::runtime::surface
