// Converting an element tree into a view tree with stable node ids.
//
// A node's id is its numeric id when it has one, else the 64-bit FNV-1a hash
// of its parent's id (8 bytes, little endian) and its key, else the next free
// running number. Running numbers count 1, 2, 3, ... in pre-order and skip
// every explicit id collected from the tree beforehand, so inserting an
// unkeyed element shifts the numbers after it but never makes one collide
// with an explicit id.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gui/element/element.h"
#include "gui/node_id.h"
#include "gui/node_map.h"
#include "gui/tree/view_node.h"

namespace corvane::gui::tree {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// The parent id of the root.
inline constexpr NodeId kRootParentId = kFnvOffsetBasis;

// FNV-1a over the parent id's 8 little-endian bytes and then the key; a
// result of 0 becomes 1.
NodeId hash_element_key(NodeId parent, std::string_view key);

// Appends the explicit ids below `element` (depth first, only through
// subtrees marked as holding one).
void collect_element_keys(const element::Element& element, NodeId parent, std::vector<std::uint64_t>& out);

// The explicit ids of one conversion and the cursor of the running numbers.
// Up to 255 ids live in a sorted list walked by a cursor (running numbers are
// drawn in increasing order); from 256 on in a hash set.
//
// The hash set is filled as the running numbers climb: it holds every id up
// to `hashed_bound`, the others wait in `unhashed`. A running number never
// exceeds the count of unkeyed elements plus the count of explicit ids, so a
// view with many large explicit ids (long lists with row ids) hashes only the
// few that can collide, and membership below the bound is exact.
struct IdSet {
  bool present = false;
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  std::uint64_t next_candidate = 1;
  bool hashed = false;
  std::vector<std::uint64_t> sorted;
  std::size_t cursor = 0;
  NodeSet set;
  std::uint64_t hashed_bound = 0;
  std::vector<std::uint64_t> unhashed;
};

inline constexpr std::size_t kIdSetHashThreshold = 256;

// Takes the collected ids (sorted in place when fewer than 256, moved into
// the set from 256 on).
IdSet build_id_set(std::vector<std::uint64_t>& ids);
void extend_id_set(NodeSet& set, const std::vector<std::uint64_t>& ids);
NodeId next_free_id(IdSet& set);

// Converts one element (consuming it) under `parent`.
ViewNode convert_element_tree(element::Element&& element, IdSet& ids, NodeId parent);

// The whole conversion: collect the explicit ids, build the set, convert the
// root under kRootParentId. The root's width and height are not used.
ViewNode build_element_tree(element::Element&& root);

}  // namespace corvane::gui::tree
