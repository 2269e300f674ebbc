// Short lists of u64 values kept inline up to a small capacity and moved to a
// heap buffer beyond it: the child-index path from the root to a node
// (`SurfacePath`, 4 inline) and the ids of the scroll containers that clip a
// node (`ClipChain`, 2 inline). Most trees are shallow, so most nodes need no
// allocation for either.
//
// The inline values and the heap buffer share their storage, which keeps a
// path at 40 bytes and a chain at 24: the tree index holds one of each per
// widget, and rebuilds of long lists write and clear them by the hundred
// thousand.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

namespace corvane::runtime::surface {

// Ends the program: an inline length above the inline capacity means the
// list's storage was corrupted.
[[noreturn]] void inline_path_fault(std::size_t length, std::size_t capacity);

template <std::size_t InlineCapacity>
class InlineIdList {
  static_assert(InlineCapacity >= 2, "the heap buffer's pointer and sizes take two inline entries");

 public:
  InlineIdList() = default;
  explicit InlineIdList(std::span<const std::uint64_t> values) { assign(values); }
  InlineIdList(const InlineIdList& other) { assign(other.segments()); }
  InlineIdList(InlineIdList&& other) noexcept { take(other); }
  InlineIdList& operator=(const InlineIdList& other) {
    if (this != &other) assign(other.segments());
    return *this;
  }
  InlineIdList& operator=(InlineIdList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~InlineIdList() { release(); }

  // Replaces the values; a heap buffer is kept for reuse when the new values
  // need one, and freed when they fit inline.
  void assign(std::span<const std::uint64_t> values) {
    // `values` may lie in this list's own buffer: it is read before that
    // buffer is freed or written.
    if (values.size() <= InlineCapacity) {
      std::array<std::uint64_t, InlineCapacity> copy{};
      std::copy(values.begin(), values.end(), copy.begin());
      release();
      storage_.inline_values = copy;
      inline_len_ = static_cast<std::uint8_t>(values.size());
      return;
    }
    if (on_heap_ && storage_.heap.capacity >= values.size()) {
      std::memmove(storage_.heap.data, values.data(), values.size() * sizeof(std::uint64_t));
    } else {
      std::uint64_t* buffer = allocate(values.size());
      std::copy(values.begin(), values.end(), buffer);
      release();
      storage_.heap = Heap{buffer, 0, static_cast<std::uint32_t>(values.size())};
      on_heap_ = true;
    }
    storage_.heap.size = static_cast<std::uint32_t>(values.size());
    inline_len_ = 0;
  }

  void push_back(std::uint64_t value) {
    if (on_heap_) {
      Heap& h = storage_.heap;
      if (h.size == h.capacity) {
        std::uint64_t* buffer = allocate(std::size_t{h.capacity} * 2);
        std::copy(h.data, h.data + h.size, buffer);
        ::operator delete(h.data);
        h.data = buffer;
        h.capacity *= 2;
      }
      h.data[h.size++] = value;
    } else if (inline_len_ < InlineCapacity) {
      storage_.inline_values[inline_len_++] = value;
    } else {
      std::uint64_t* buffer = allocate(InlineCapacity * 2);
      std::copy(storage_.inline_values.begin(), storage_.inline_values.begin() + inline_len_, buffer);
      buffer[inline_len_] = value;
      storage_.heap = Heap{buffer, static_cast<std::uint32_t>(InlineCapacity + 1),
                           static_cast<std::uint32_t>(InlineCapacity * 2)};
      inline_len_ = 0;
      on_heap_ = true;
    }
  }

  // The values in order: the inline storage while no heap buffer exists.
  std::span<const std::uint64_t> segments() const {
    if (on_heap_) return std::span<const std::uint64_t>(storage_.heap.data, storage_.heap.size);
    if (inline_len_ > InlineCapacity) [[unlikely]]
      inline_path_fault(inline_len_, InlineCapacity);
    return std::span<const std::uint64_t>(storage_.inline_values.data(), inline_len_);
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
  struct Heap {
    std::uint64_t* data;
    std::uint32_t size;
    std::uint32_t capacity;
  };
  union Storage {
    std::array<std::uint64_t, InlineCapacity> inline_values{};
    Heap heap;
  };

  static std::uint64_t* allocate(std::size_t count) {
    if (count > 0xffffffffu) throw std::bad_array_new_length();
    return static_cast<std::uint64_t*>(::operator new(count * sizeof(std::uint64_t)));
  }
  void release() {
    if (on_heap_) ::operator delete(storage_.heap.data);
    on_heap_ = false;
    inline_len_ = 0;
  }
  void take(InlineIdList& other) {
    storage_ = other.storage_;
    inline_len_ = other.inline_len_;
    on_heap_ = other.on_heap_;
    other.on_heap_ = false;
    other.inline_len_ = 0;
  }

  Storage storage_;
  std::uint8_t inline_len_ = 0;
  bool on_heap_ = false;
};

// Child indices from the root of the node tree down to a node.
using SurfacePath = InlineIdList<4>;
// Ids of the enclosing scroll containers that clip a node, outermost first.
using ClipChain = InlineIdList<2>;

inline std::span<const std::uint64_t> surface_path_segments(const SurfacePath& path) { return path.segments(); }

}  // namespace corvane::runtime::surface
