/*
 * Implements the arena-backed layout tree: LayoutNode accessors read a node's record and, through
 * its container index, the container record and child block from the tree's vectors.
 * LayoutTreeBuilder appends nodes in pre-order and pushes each non-root index onto a pending stack
 * shared by all open containers. end_container moves the innermost container's tail of that stack
 * into one contiguous block of child slots, then fixes its subtree size, signature and extents.
 * Nested containers close first, so their signatures are final when the parent hashes them.
 */
#include "gui/layout_core/engine/layout_tree.h"

#include <cassert>
#include <cmath>
#include <stdexcept>

#include "support/siphash.h"

namespace corvane::gui::layout_core::engine {

std::uint64_t LayoutNode::id() const { return tree_->nodes_[index_].id; }

// A node is a leaf exactly when it has no container record; only begin_container sets one.
bool LayoutNode::is_leaf() const { return tree_->nodes_[index_].container == LayoutTree::kNoContainer; }

const ChildPlacement& LayoutNode::placement() const { return tree_->nodes_[index_].placement; }

Size LayoutNode::intrinsic_size() const { return tree_->nodes_[index_].intrinsic; }

std::uint64_t LayoutNode::signature() const { return tree_->nodes_[index_].signature; }

const ContainerLayout& LayoutNode::layout() const {
  assert(is_container());
  return tree_->containers_[tree_->nodes_[index_].container].layout;
}

const LinearExtents& LayoutNode::extents() const {
  assert(is_container());
  return tree_->containers_[tree_->nodes_[index_].container].extents;
}

std::size_t LayoutNode::child_count() const {
  const auto c = tree_->nodes_[index_].container;
  return c == LayoutTree::kNoContainer ? 0 : tree_->containers_[c].child_count;
}

// The child's node index comes from the container's block in child_slots_, so the cost does not
// depend on k or on earlier siblings' subtrees; the node must be a container.
LayoutNode LayoutNode::child(std::size_t k) const {
  const auto& c = tree_->containers_[tree_->nodes_[index_].container];
  assert(k < c.child_count);
  return LayoutNode(tree_, tree_->child_slots_[c.first_slot + k]);
}

ChildList LayoutNode::children() const {
  const auto ci = tree_->nodes_[index_].container;
  // A leaf yields an empty list that still carries the tree pointer.
  if (ci == LayoutTree::kNoContainer) return ChildList(tree_, {});
  const auto& c = tree_->containers_[ci];
  return ChildList(tree_, std::span<const std::uint32_t>(tree_->child_slots_.data() + c.first_slot, c.child_count));
}

std::size_t LayoutNode::subtree_size() const { return tree_->nodes_[index_].subtree_size; }

// clear() keeps each vector's capacity; the pending buffer is taken back from the tree and
// reserved to the old node capacity, since each node's index is pending at most once.
LayoutTreeBuilder::LayoutTreeBuilder(LayoutTree recycled) : tree_(std::move(recycled)) {
  tree_.nodes_.clear();
  tree_.containers_.clear();
  tree_.child_slots_.clear();
  pending_ = std::move(tree_.pending_storage_);
  pending_.clear();
  pending_.reserve(tree_.nodes_.capacity());
}

void LayoutTreeBuilder::reserve(std::size_t nodes, std::size_t containers) {
  tree_.nodes_.reserve(nodes);
  // Every node except the root takes exactly one child slot, so the node count bounds
  // child_slots_.
  tree_.child_slots_.reserve(nodes);
  tree_.containers_.reserve(containers);
  pending_.reserve(nodes);
}

// With no container open the node is the root, whose index is not stored because root() is always
// index 0. A second top-level node throws before it is pushed, leaving nodes_ unchanged.
void LayoutTreeBuilder::add_child_index(std::uint32_t index) {
  if (open_.empty()) {
    if (has_root_) throw std::logic_error("layout tree has more than one root");
    has_root_ = true;
  } else {
    pending_.push_back(index);
  }
}

void LayoutTreeBuilder::leaf(std::uint64_t id, Size intrinsic, const ChildPlacement& placement) {
  const auto index = static_cast<std::uint32_t>(tree_.nodes_.size());
  add_child_index(index);
  LayoutTree::Node node;
  node.id = id;
  node.placement = placement;
  node.intrinsic = intrinsic;
  tree_.nodes_.push_back(node);
}

void LayoutTreeBuilder::begin_container(std::uint64_t id, const ContainerLayout& layout,
                                        const ChildPlacement& placement) {
  const auto index = static_cast<std::uint32_t>(tree_.nodes_.size());
  add_child_index(index);
  LayoutTree::Node node;
  node.id = id;
  node.placement = placement;
  // containers_ grows in the pre-order of container nodes; pending_start marks where this
  // container's children begin on the shared pending stack.
  node.container = static_cast<std::uint32_t>(tree_.containers_.size());
  tree_.nodes_.push_back(node);
  LayoutTree::Container container;
  container.layout = layout;
  tree_.containers_.push_back(std::move(container));
  open_.push_back({index, pending_.size()});
}

void LayoutTreeBuilder::end_container() {
  if (open_.empty()) throw std::logic_error("end_container without an open container");
  const Open open = open_.back();
  open_.pop_back();
  auto& node = tree_.nodes_[open.node];
  auto& container = tree_.containers_[node.container];
  // Nested containers moved their children out when they closed, so everything from pending_start
  // on is this container's, in declaration order. Example: begin A, leaf b, begin C, leaf d, end
  // C, end A: closing C copies [d] and truncates to [b, C]; closing A copies [b, C].
  container.first_slot = static_cast<std::uint32_t>(tree_.child_slots_.size());
  container.child_count = static_cast<std::uint32_t>(pending_.size() - open.pending_start);
  tree_.child_slots_.insert(tree_.child_slots_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(open.pending_start),
                            pending_.end());
  pending_.resize(open.pending_start);
  // In pre-order every node pushed since this one is a descendant, so that count plus itself is
  // the subtree size (1 for an empty container).
  node.subtree_size = static_cast<std::uint32_t>(tree_.nodes_.size() - open.node);

  const LayoutNode handle(&tree_, open.node);
  const ChildList children = handle.children();
  const ContainerLayout& layout = container.layout;
  // The children's signatures are already set, since nested containers closed earlier; a leaf
  // child contributes 0 here plus its intrinsic size.
  node.signature = compute_layout_signature(node.id, layout, children);
  container.extents = LinearExtents{};
  // Only Row and Column get extents, each on its own main axis; other kinds keep the empty
  // default.
  if (layout.kind == ContainerKind::Row) {
    const auto pair = sum_linear_children_extent(true, layout.spacing, children);
    container.extents.horizontal_total = pair.total;
    container.extents.horizontal_uniform = pair.uniform;
  } else if (layout.kind == ContainerKind::Column) {
    const auto pair = sum_linear_children_extent(false, layout.spacing, children);
    container.extents.vertical_total = pair.total;
    container.extents.vertical_uniform = pair.uniform;
  }
}

// An open container throws, but a builder that added nothing returns an empty tree. The emptied
// pending buffer travels with the tree for a later recycling builder, and the builder is reset for
// another build.
LayoutTree LayoutTreeBuilder::finish() {
  if (!open_.empty()) throw std::logic_error("layout tree has unclosed containers");
  pending_.clear();
  tree_.pending_storage_ = std::move(pending_);
  pending_ = {};
  LayoutTree out = std::move(tree_);
  tree_ = LayoutTree{};
  has_root_ = false;
  return out;
}

// Fields go in a fixed order; the 0/1 flags before optional parts keep a missing value distinct
// from any present one.
std::uint64_t compute_layout_signature(std::uint64_t id, const ContainerLayout& layout, ChildList children) {
  support::SipHasher13 h(0, 0);
  h.write_u64(id);
  h.write_u8(static_cast<std::uint8_t>(layout.kind));
  h.write_f32(layout.spacing);
  h.write_f32(layout.padding.left);
  h.write_f32(layout.padding.right);
  h.write_f32(layout.padding.top);
  h.write_f32(layout.padding.bottom);
  h.write_u8(static_cast<std::uint8_t>(layout.main_alignment));
  h.write_u8(static_cast<std::uint8_t>(layout.cross_alignment));
  h.write_u8(static_cast<std::uint8_t>(layout.overflow));
  h.write_u64(layout.grid_columns);
  h.write_f32(layout.grid_spacing.column);
  h.write_f32(layout.grid_spacing.row);
  h.write_f32(layout.wrap_spacing.item);
  h.write_f32(layout.wrap_spacing.line);
  h.write_f32(layout.layer_offset.x);
  h.write_f32(layout.layer_offset.y);
  h.write_f32(layout.layer_size.width);
  h.write_f32(layout.layer_size.height);
  if (layout.virtualization) {
    h.write_u8(1);
    h.write_u8(layout.virtualization->enabled ? 1 : 0);
    h.write_u8(layout.virtualization->axis == VirtualizationAxis::Horizontal ? 1 : 0);
    h.write_f32(layout.virtualization->overscan);
  } else {
    h.write_u8(0);
  }
  // The count and each child's id and signature make an added, removed or reordered child, or a
  // change below a nested child, change this hash.
  h.write_u64(children.size());
  for (const LayoutNode child : children) {
    h.write_u64(child.id());
    h.write_u64(child.signature());
    if (child.is_leaf()) {
      // A leaf's declared size is a layout input of its parent: without it a
      // widget that grows under the same id would keep its old cached size.
      h.write_f32(child.intrinsic_size().width);
      h.write_f32(child.intrinsic_size().height);
    }
    const ChildPlacement& p = child.placement();
    h.write_u8(static_cast<std::uint8_t>(p.main.kind));
    // Values are hashed only where they are read: an Auto main length and a non-Fixed cross length
    // ignore their value field.
    if (p.main.kind != MainLength::Kind::Auto) h.write_f32(p.main.value);
    h.write_u8(static_cast<std::uint8_t>(p.cross.kind));
    if (p.cross.kind == CrossLength::Kind::Fixed) h.write_f32(p.cross.value);
    h.write_f32(p.constraints.min_width);
    h.write_f32(p.constraints.max_width);
    h.write_f32(p.constraints.min_height);
    h.write_f32(p.constraints.max_height);
    h.write_f32(p.margins.left);
    h.write_f32(p.margins.right);
    h.write_f32(p.margins.top);
    h.write_f32(p.margins.bottom);
    if (p.align_self) {
      h.write_u64(1);
      h.write_u8(static_cast<std::uint8_t>(*p.align_self));
    } else {
      h.write_u64(0);
    }
    h.write_u8(p.shrinkable ? 1 : 0);
  }
  return h.finish();
}

// Both results are empty as soon as one child is Fill, Fraction, an Auto container or an Auto leaf
// with a non-finite size, since those need measuring. The uniform extent needs equal extents and
// no main-axis margins; an empty list gives total 0 and no uniform extent.
LinearExtentPair sum_linear_children_extent(bool horizontal, float spacing, ChildList children) {
  LinearExtentPair out;
  if (children.empty()) {
    out.total = 0.0f;
    return out;
  }
  // Negative or NaN spacing counts as 0. Example: three Fixed children of 20 with spacing 4 give
  // gaps 8, total 68 and uniform 20.
  const float gaps = std::fmax(spacing, 0.0f) * static_cast<float>(children.size() - 1);
  float total = 0.0f;
  float first_extent = 0.0f;
  bool uniform = true;
  bool first = true;
  for (const LayoutNode child : children) {
    const ChildPlacement& p = child.placement();
    float extent;
    if (p.main.kind == MainLength::Kind::Fixed) {
      extent = std::fmax(p.main.value, 0.0f);
    } else if (p.main.kind == MainLength::Kind::Auto && child.is_leaf()) {
      const float intrinsic = horizontal ? child.intrinsic_size().width : child.intrinsic_size().height;
      if (!std::isfinite(intrinsic)) return {};
      extent = std::fmax(intrinsic, 0.0f);
    } else {
      return {};
    }
    const float min = horizontal ? p.constraints.min_width : p.constraints.min_height;
    const float max = horizontal ? p.constraints.max_width : p.constraints.max_height;
    // A max below the min is raised to it, so the min wins: min 30, max 10 and extent 50 give 30.
    const float lo = std::fmax(min, 0.0f);
    const float hi = std::fmax(max, lo);
    if (extent < lo) extent = lo;
    if (extent > hi) extent = hi;
    const float before = horizontal ? p.margins.left : p.margins.top;
    const float after = horizontal ? p.margins.right : p.margins.bottom;
    total = total + before + extent + after;
    if (std::fabs(before) > kLayoutEpsilon || std::fabs(after) > kLayoutEpsilon) uniform = false;
    if (first) {
      first_extent = extent;
      first = false;
    } else if (!(std::fabs(extent - first_extent) <= kLayoutEpsilon)) {
      uniform = false;
    }
  }
  out.total = total + gaps;
  if (uniform) out.uniform = first_extent;
  return out;
}

void collect_subtree_ids(LayoutNode node, std::vector<std::uint64_t>& out) {
  // The arena is in pre-order: a subtree is one contiguous index range.
  const std::size_t count = node.subtree_size();
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(node.tree()->node_at(node.index() + static_cast<std::uint32_t>(i)).id());
}

}  // namespace corvane::gui::layout_core::engine
