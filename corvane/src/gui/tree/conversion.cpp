/*
 * Turns an element tree into the view tree, consuming the elements and computing an id for each
 * element. A first pass, collect_element_keys, gathers explicit ids (numeric ids, key hashes and
 * embedded nodes' ids) into an IdSet. The second pass, convert_element_tree, walks the tree in
 * pre-order. Each element without a numeric id or key draws the next running number from
 * next_free_id, which skips the collected ids. Containers take their layout settings from the
 * element's alignment, padding and per-kind fields, and each child takes its placement from its
 * lengths; build_element_tree runs the two passes in that order.
 */
#include "gui/tree/conversion.h"

#include "gui/tree/key_record.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace corvane::gui::tree {

using element::Element;
using element::Length;
using layout_core::CrossAxisAlignment;
using layout_core::CrossLength;
using layout_core::Edges;
using layout_core::MainAxisAlignment;
using layout_core::MainLength;
using layout_core::OverflowPolicy;
using layout_core::VirtualizationAxis;
using layout_core::VirtualizationConfig;
namespace kind = element::kind;

// The parent is fed low byte first, then each key byte as unsigned; mapping 0 to 1 means a keyed
// id is never 0.
NodeId hash_element_key(NodeId parent, std::string_view key) {
  std::uint64_t h = kFnvOffsetBasis;
  for (int i = 0; i < 8; ++i) {
    h ^= (parent >> (8 * i)) & 0xffu;
    h *= kFnvPrime;
  }
  for (const char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= kFnvPrime;
  }
  return h == 0 ? 1 : h;
}

namespace {

// The id an element names for itself without drawing a running number.
std::optional<NodeId> own_id(const Element& e, NodeId parent) {
  // A numeric id wins over a key when both are set.
  if (e.numeric_id) return *e.numeric_id;
  if (e.key) return hash_element_key(parent, *e.key);
  return std::nullopt;
}

// List kinds visit every child and single-child kinds visit their child only when it is set; all
// other kinds have no children here.
template <class F>
void for_each_child(const Element& e, F&& f) {
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, kind::Row> || std::is_same_v<K, kind::Column> ||
                      std::is_same_v<K, kind::Grid> || std::is_same_v<K, kind::Wrap> ||
                      std::is_same_v<K, kind::Stack>) {
          for (const Element& c : k.children) f(c);
        } else if constexpr (std::is_same_v<K, kind::Scroll> || std::is_same_v<K, kind::VirtualScroll> ||
                             std::is_same_v<K, kind::Layer>) {
          if (k.child) f(*k.child);
        }
      },
      e.kind);
}

// Only the list kinds answer; it is used to size the reservation before recursing.
const std::vector<Element>* list_children(const Element& e) {
  if (auto* k = std::get_if<kind::Row>(&e.kind)) return &k->children;
  if (auto* k = std::get_if<kind::Column>(&e.kind)) return &k->children;
  if (auto* k = std::get_if<kind::Grid>(&e.kind)) return &k->children;
  if (auto* k = std::get_if<kind::Wrap>(&e.kind)) return &k->children;
  if (auto* k = std::get_if<kind::Stack>(&e.kind)) return &k->children;
  return nullptr;
}

}  // namespace

// Only elements flagged explicit_id add ids, and a Node element adds both its own id and its
// embedded node's id; children's keys are hashed under this element's own id, or under `parent`
// when it has none.
void collect_element_keys(const Element& e, NodeId parent, std::vector<std::uint64_t>& out) {
  const std::optional<NodeId> self = own_id(e, parent);
  if (e.explicit_id) {
    if (self) out.push_back(*self);
    if (const auto* n = std::get_if<kind::Node>(&e.kind)) out.push_back(n->node.id());
  }
  if (!e.subtree_has_explicit_id) return;
  const NodeId down = self.value_or(parent);
  if (const auto* children = list_children(e)) {
    // Counts up to two ids per explicit child plus one per marked subtree, a lower-bound guess
    // that only sizes the reserve.
    std::size_t room = 0;
    for (const Element& c : *children) {
      if (c.explicit_id) room += std::holds_alternative<kind::Node>(c.kind) ? 2 : 1;
      if (c.subtree_has_explicit_id) room += 1;
    }
    out.reserve(out.size() + room);
  }
  for_each_child(e, [&](const Element& c) { collect_element_keys(c, down, out); });
}

// An empty input leaves `present` false, so next_free_id then never checks. Either way the
// caller's vector is moved from.
IdSet build_id_set(std::vector<std::uint64_t>& ids) {
  IdSet set;
  if (ids.empty()) return set;
  set.present = true;
  const auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
  set.min = *lo;
  set.max = *hi;
  // At 256 ids or more nothing is sorted: all ids wait in `unhashed` with hashed_bound 0 and move
  // into the hash set as running numbers reach them.
  if (ids.size() >= kIdSetHashThreshold) {
    set.hashed = true;
    set.unhashed = std::move(ids);
    ids.clear();
  } else {
    if (ids.size() <= 20) {
      // Insertion sort: the usual handful of ids.
      for (std::size_t i = 1; i < ids.size(); ++i) {
        const std::uint64_t v = ids[i];
        std::size_t j = i;
        for (; j > 0 && ids[j - 1] > v; --j) ids[j] = ids[j - 1];
        ids[j] = v;
      }
    } else {
      std::sort(ids.begin(), ids.end());
    }
    // Keeps each id once after sorting, so the cursor steps past one entry per id.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    set.sorted = std::move(ids);
    set.cursor = 0;
  }
  // Running numbers start at 1, so 0 is never drawn.
  set.next_candidate = 1;
  return set;
}

void extend_id_set(NodeSet& set, const std::vector<std::uint64_t>& ids) {
  set.insert(ids.begin(), ids.end());
}

namespace {
constexpr std::uint64_t kMaxId = std::numeric_limits<std::uint64_t>::max();
std::uint64_t saturating_inc(std::uint64_t v) { return v == kMaxId ? v : v + 1; }

// The first bound covers the running numbers of any ordinary view at once.
constexpr std::uint64_t kFirstHashedBound = 4096;

// Moves every waiting id up to a new bound of at least `c` into the hash set.
void raise_hashed_bound(IdSet& set, std::uint64_t c) {
  // The bound at least doubles, guarded against overflow. Example: from 0 with c = 1 it becomes
  // 4096, and a later c = 4097 raises it to 8192.
  const std::uint64_t doubled = set.hashed_bound > kMaxId / 2 ? kMaxId : 2 * set.hashed_bound;
  const std::uint64_t bound = std::max({c, doubled, kFirstHashedBound});
  auto& waiting = set.unhashed;
  // Ids above the new bound move to the front and stay waiting; the tail, at or below the bound,
  // is inserted and erased.
  const auto rest = std::partition(waiting.begin(), waiting.end(), [&](std::uint64_t id) { return id > bound; });
  set.set.insert(rest, waiting.end());
  waiting.erase(rest, waiting.end());
  set.hashed_bound = bound;
}

bool hashed_contains(IdSet& set, std::uint64_t c) {
  if (c > set.hashed_bound) raise_hashed_bound(set, c);
  return set.set.contains(c);
}
}  // namespace

// Candidates outside [min, max] cannot collide and skip every lookup. Example with sorted {2, 3,
// 5}: the calls return 1, then 4 (2 and 3 skipped), then 6. The cursor only moves forward because
// candidates only grow.
NodeId next_free_id(IdSet& set) {
  std::uint64_t c = set.next_candidate;
  if (set.present && set.min <= c && c <= set.max) {
    if (set.hashed) {
      while (hashed_contains(set, c)) {
        const std::uint64_t next = saturating_inc(c);
        // At the u64 maximum the candidate cannot grow, so the loop stops rather than spin.
        if (next == c) break;
        c = next;
      }
    } else {
      auto& list = set.sorted;
      while (set.cursor < list.size() && list[set.cursor] < c) ++set.cursor;
      while (set.cursor < list.size() && list[set.cursor] == c) {
        c = saturating_inc(c);
        ++set.cursor;
      }
    }
  }
  // Saturating, so after the maximum the same number keeps being offered.
  set.next_candidate = saturating_inc(c);
  return c;
}

namespace {

// An explicit padding wins; otherwise styled containers default to 4 on every side and unstyled
// ones to 0.
Edges container_padding(const Element& e) {
  if (e.padding) return *e.padding;
  const float p = e.style ? 4.0f : 0.0f;
  return Edges{p, p, p, p};
}

// Defaults shared by the non-Layer containers: stretch across, start along the main axis, shrink
// on overflow, one grid column.
ContainerNode base_container(const Element& e, NodeId id, ContainerKind kind) {
  ContainerNode c;
  c.id = id;
  c.style = e.style;
  c.layout.kind = kind;
  c.layout.padding = container_padding(e);
  c.layout.cross_alignment = e.cross_alignment.value_or(CrossAxisAlignment::Stretch);
  c.layout.main_alignment = e.main_alignment.value_or(MainAxisAlignment::Start);
  c.layout.overflow = OverflowPolicy::Shrink;
  c.layout.grid_columns = 1;
  return c;
}

// Negative values become 0, and std::fmax also turns a NaN value into 0.
MainLength main_from(Length l) {
  switch (l.kind) {
    case Length::Kind::Fill: return MainLength::fill(std::fmax(l.value, 0.0f));
    case Length::Kind::Fraction: return MainLength::fraction(std::fmax(l.value, 0.0f));
    case Length::Kind::Fixed: return MainLength::fixed(std::fmax(l.value, 0.0f));
    case Length::Kind::Auto:
    default: return MainLength::automatic();
  }
}

// On the cross axis a Fraction counts as plain fill and its value is dropped.
CrossLength cross_from(Length l) {
  switch (l.kind) {
    case Length::Kind::Fixed: return CrossLength::fixed(std::fmax(l.value, 0.0f));
    case Length::Kind::Fill:
    case Length::Kind::Fraction: return CrossLength::fill();
    case Length::Kind::Auto:
    default: return CrossLength::automatic();
  }
}

// The placement a Row, Column, Grid or Wrap gives a child from its lengths.
ChildPlacement linear_placement(const Element& child, bool horizontal) {
  ChildPlacement p;
  // Row and Wrap pass true (width is the main length); Column and Grid pass false.
  p.main = main_from(horizontal ? child.width : child.height);
  p.cross = cross_from(horizontal ? child.height : child.width);
  p.shrinkable = child.shrinkable;
  return p;
}

// Children are converted in order under the container's id, which keeps running numbers in
// pre-order. A nullopt direction (Stack) gives default placements. The moved-from elements are
// cleared afterwards.
void convert_list(std::vector<Element>& children, ContainerNode& c, IdSet& ids, std::optional<bool> horizontal) {
  c.children.reserve(children.size());
  for (Element& child : children) {
    const ChildPlacement placement = horizontal ? linear_placement(child, *horizontal) : ChildPlacement{};
    c.children.push_back(ChildSlot{convert_element_tree(std::move(child), ids, c.id), placement});
  }
  children.clear();
}

}  // namespace

ViewNode convert_element_tree(Element&& e, IdSet& ids, NodeId parent) {
  // The id is chosen before any child is converted, so a parent draws its running number before
  // its descendants.
  const NodeId id = e.numeric_id ? *e.numeric_id : e.key ? hash_element_key(parent, *e.key) : next_free_id(ids);
  // When a key record is active, every keyed or numbered element is logged with its resolved id.
  if (KeyRecord* record = active_key_record()) {
    // An element named only by a numeric id is recorded as "#<id>".
    if (e.key) {
      record->entries.push_back(KeyRecordEntry{id, *e.key});
    } else if (e.numeric_id) {
      record->entries.push_back(KeyRecordEntry{id, "#" + std::to_string(*e.numeric_id)});
    }
  }

  return std::visit(
      [&](auto& k) -> ViewNode {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, kind::Node>) {
          // An unset embedded node yields an empty ViewNode; the computed id is not applied to it.
          if (k.node.is_unset()) return ViewNode();
          return std::move(k.node);
        } else if constexpr (std::is_same_v<K, kind::Widget>) {
          element::ElementOverrides o;
          o.size_override = e.size_override;
          o.id = id;
          // Role and tone reach the widget only when the element has a style; otherwise the
          // overrides keep their defaults.
          if (e.style) {
            o.role = static_cast<std::uint8_t>(e.style->role);
            o.tone = static_cast<std::uint8_t>(e.style->tone);
          }
          o.hidden = e.hidden;
          o.style_flag = e.style_flag;
          o.style_option = e.style_option;
          return element::build(std::move(k.builder), o);
        } else if constexpr (std::is_same_v<K, kind::Row>) {
          ContainerNode c = base_container(e, id, ContainerKind::Row);
          c.layout.spacing = k.spacing;
          convert_list(k.children, c, ids, true);
          return c;
        } else if constexpr (std::is_same_v<K, kind::Column>) {
          ContainerNode c = base_container(e, id, ContainerKind::Column);
          c.layout.spacing = k.spacing;
          convert_list(k.children, c, ids, false);
          return c;
        } else if constexpr (std::is_same_v<K, kind::Grid>) {
          ContainerNode c = base_container(e, id, ContainerKind::Grid);
          c.layout.grid_columns = k.columns;
          // Grid spacing is stored as column spacing first, then row spacing.
          c.layout.grid_spacing = {k.column_spacing, k.row_spacing};
          convert_list(k.children, c, ids, false);
          return c;
        } else if constexpr (std::is_same_v<K, kind::Wrap>) {
          ContainerNode c = base_container(e, id, ContainerKind::Wrap);
          c.layout.wrap_spacing = {k.spacing, k.line_spacing};
          convert_list(k.children, c, ids, true);
          return c;
        } else if constexpr (std::is_same_v<K, kind::Stack>) {
          ContainerNode c = base_container(e, id, ContainerKind::Stack);
          convert_list(k.children, c, ids, std::nullopt);
          return c;
        } else if constexpr (std::is_same_v<K, kind::Scroll> || std::is_same_v<K, kind::VirtualScroll>) {
          ContainerNode c = base_container(e, id, ContainerKind::Scroll);
          c.layout.overflow = OverflowPolicy::Scroll;
          if constexpr (std::is_same_v<K, kind::VirtualScroll>) {
            // Virtual scrolling is always vertical here, with the element's overscan.
            c.layout.virtualization = VirtualizationConfig{k.overscan, true, VirtualizationAxis::Vertical};
          }
          if (k.child) {
            // The single child is converted under the scroll's id and given a default placement.
            ViewNode child = convert_element_tree(std::move(*k.child), ids, id);
            c.children.push_back(ChildSlot{std::move(child), ChildPlacement{}});
            k.child.reset();
          }
          return c;
        } else if constexpr (std::is_same_v<K, kind::Chip>) {
          ChipNode chip;
          chip.id = id;
          chip.rect = k.rect;
          chip.label = std::move(k.label);
          if (e.style) {
            chip.role = static_cast<std::uint8_t>(e.style->role);
            chip.tone = static_cast<std::uint8_t>(e.style->tone);
          }
          return chip;
        } else {
          // Layers bypass base_container: the element's padding, style and alignments are ignored
          // in favour of zero padding, Start alignments, Fit overflow and the element's offset and
          // size.
          static_assert(std::is_same_v<K, kind::Layer>);
          LayerNode l;
          l.interactive = k.interactive;
          ContainerNode& c = l.container;
          c.id = id;
          c.layout.kind = ContainerKind::Layer;
          c.layout.padding = Edges{};
          c.layout.cross_alignment = CrossAxisAlignment::Start;
          c.layout.main_alignment = MainAxisAlignment::Start;
          c.layout.overflow = OverflowPolicy::Fit;
          c.layout.layer_offset = {k.x, k.y};
          c.layout.layer_size = {k.width, k.height};
          if (k.child) {
            ViewNode child = convert_element_tree(std::move(*k.child), ids, id);
            c.children.push_back(ChildSlot{std::move(child), ChildPlacement{}});
            k.child.reset();
          }
          return l;
        }
      },
      e.kind);
}

ViewNode build_element_tree(Element&& root) {
  // Clearing first keeps the record to this build's entries only.
  if (KeyRecord* record = active_key_record()) record->entries.clear();
  std::vector<std::uint64_t> collected;
  // Collection must finish before conversion so that a running number drawn early skips explicit
  // ids that appear later in the tree.
  collect_element_keys(root, kRootParentId, collected);
  IdSet ids = build_id_set(collected);
  return convert_element_tree(std::move(root), ids, kRootParentId);
}

}  // namespace corvane::gui::tree
