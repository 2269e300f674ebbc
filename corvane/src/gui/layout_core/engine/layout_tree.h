// The layout tree: the engine's read-only input, built once per view rebuild.
//
// Nodes live in one flat arena in pre-order, so a node's subtree is the
// contiguous index range [index, index + subtree_size). Every container keeps
// its children's indices in one contiguous block of a second array, so the
// k-th child of any container is found in constant time (the virtualized path
// materializes children first..end without walking earlier subtrees).
//
// A `LayoutNode` is a small handle (tree pointer and index) that stays valid as
// long as its `LayoutTree` lives and is not moved from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "gui/layout_core/types.h"

namespace corvane::gui::layout_core::engine {

class LayoutTree;
class ChildList;

class LayoutNode {
 public:
  LayoutNode() = default;
  LayoutNode(const LayoutTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

  bool valid() const { return tree_ != nullptr; }
  std::uint64_t id() const;
  bool is_leaf() const;
  bool is_container() const { return !is_leaf(); }
  // How the parent sizes and places this node (never read for the root).
  const ChildPlacement& placement() const;
  // A leaf's declared size; (0, 0) for a container.
  Size intrinsic_size() const;
  // The container's layout signature; always 0 for a leaf.
  std::uint64_t signature() const;
  // Container only.
  const ContainerLayout& layout() const;
  // Container only: extents computed when the signature was.
  const LinearExtents& extents() const;
  std::size_t child_count() const;
  // The k-th child (k < child_count()), in constant time.
  LayoutNode child(std::size_t k) const;
  ChildList children() const;
  // Nodes in this subtree, this node included.
  std::size_t subtree_size() const;

  const LayoutTree* tree() const { return tree_; }
  std::uint32_t index() const { return index_; }
  friend bool operator==(const LayoutNode&, const LayoutNode&) = default;

 private:
  const LayoutTree* tree_ = nullptr;
  std::uint32_t index_ = 0;
};

// The ordered children of one container (or any list of sibling nodes).
class ChildList {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = LayoutNode;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const LayoutTree* tree, const std::uint32_t* p) : tree_(tree), p_(p) {}
    LayoutNode operator*() const { return LayoutNode(tree_, *p_); }
    iterator& operator++() {
      ++p_;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++p_;
      return t;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.p_ == b.p_; }

   private:
    const LayoutTree* tree_ = nullptr;
    const std::uint32_t* p_ = nullptr;
  };

  ChildList() = default;
  ChildList(const LayoutTree* tree, std::span<const std::uint32_t> indices) : tree_(tree), indices_(indices) {}
  std::size_t size() const { return indices_.size(); }
  bool empty() const { return indices_.empty(); }
  LayoutNode operator[](std::size_t k) const { return LayoutNode(tree_, indices_[k]); }
  iterator begin() const { return iterator(tree_, indices_.data()); }
  iterator end() const { return iterator(tree_, indices_.data() + indices_.size()); }

 private:
  const LayoutTree* tree_ = nullptr;
  std::span<const std::uint32_t> indices_;
};

class LayoutTree {
 public:
  LayoutTree() = default;
  LayoutTree(LayoutTree&&) = default;
  LayoutTree& operator=(LayoutTree&&) = default;
  LayoutTree(const LayoutTree&) = delete;
  LayoutTree& operator=(const LayoutTree&) = delete;

  bool empty() const { return nodes_.empty(); }
  std::size_t node_count() const { return nodes_.size(); }
  std::size_t container_count() const { return containers_.size(); }
  // The first node in pre-order; the tree must not be empty.
  LayoutNode root() const { return LayoutNode(this, 0); }
  LayoutNode node_at(std::uint32_t index) const { return LayoutNode(this, index); }

 private:
  friend class LayoutNode;
  friend class LayoutTreeBuilder;

  static constexpr std::uint32_t kNoContainer = 0xffffffffu;

  struct Node {
    std::uint64_t id = 0;
    std::uint64_t signature = 0;
    ChildPlacement placement;
    Size intrinsic;
    std::uint32_t container = kNoContainer;  // index into containers_
    std::uint32_t subtree_size = 1;
  };
  struct Container {
    ContainerLayout layout;
    LinearExtents extents;
    std::uint32_t first_slot = 0;  // into child_slots_
    std::uint32_t child_count = 0;
  };

  std::vector<Node> nodes_;
  std::vector<Container> containers_;
  std::vector<std::uint32_t> child_slots_;
  // Empty: the builder's list of pending children, kept with the tree so
  // that a builder recycling the tree allocates nothing.
  std::vector<std::uint32_t> pending_storage_;
};

// Builds a tree in pre-order: a container is opened, its children are added
// (leaves and nested containers), and closing it attaches its layout signature
// and linear extents. Exactly one root.
class LayoutTreeBuilder {
 public:
  LayoutTreeBuilder() = default;
  // Builds into the storage of a tree that is no longer needed: its nodes are
  // dropped and its buffers keep their capacity, so that a rebuild of the
  // same view writes into memory it already owns.
  explicit LayoutTreeBuilder(LayoutTree recycled);
  void reserve(std::size_t nodes, std::size_t containers);

  // A widget or chip: `intrinsic` is the size it asks for.
  void leaf(std::uint64_t id, Size intrinsic, const ChildPlacement& placement = {});
  void begin_container(std::uint64_t id, const ContainerLayout& layout, const ChildPlacement& placement = {});
  // Closes the innermost open container (`with_layout_signature`).
  void end_container();
  // Every container must be closed.
  LayoutTree finish();

 private:
  void add_child_index(std::uint32_t index);

  LayoutTree tree_;
  struct Open {
    std::uint32_t node;
    std::size_t pending_start;
  };
  std::vector<Open> open_;
  std::vector<std::uint32_t> pending_;  // children of the open containers
  bool has_root_ = false;
};

// The layout signature of a container (SipHash-1-3, zero keys) over its id,
// its layout fields and every child's id, signature, placement and, for a leaf
// child, its intrinsic size: a widget that declares a new size under the same
// id changes its parent's signature and those of all ancestors.
std::uint64_t compute_layout_signature(std::uint64_t id, const ContainerLayout& layout, ChildList children);

// The total and uniform item extent of a linear container's children on one
// axis, when they are known without measuring.
struct LinearExtentPair {
  std::optional<float> total;
  std::optional<float> uniform;
};
LinearExtentPair sum_linear_children_extent(bool horizontal, float spacing, ChildList children);

// The ids of `node` and every node below it, in pre-order, appended to `out`.
void collect_subtree_ids(LayoutNode node, std::vector<std::uint64_t>& out);

}  // namespace corvane::gui::layout_core::engine
