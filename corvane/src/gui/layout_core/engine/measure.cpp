// The measure cache and intrinsic measurement by container kind.
#include <cmath>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/numeric.h"

namespace corvane::gui::layout_core::engine {

namespace {

// splitmix64 finalizer: enough mixing for hash-table buckets; no seeding is
// needed since nothing reads the maps' order.
inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  std::uint64_t x = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Packs each axis's min and max into one 64-bit word by bit pattern, not by value, so the hash
// agrees with same_bits. Two constraint sets that differ only in the sign of a zero hash and
// compare as different keys.
inline std::uint64_t constraint_bits(const LayoutConstraints& c, std::uint64_t h) {
  h = mix(h, (static_cast<std::uint64_t>(bits(c.min_width)) << 32) | bits(c.max_width));
  return mix(h, (static_cast<std::uint64_t>(bits(c.min_height)) << 32) | bits(c.max_height));
}

// Compares bit patterns, not values, so a key holding a NaN constraint still equals itself and can
// be found again. With `==` on floats, a NaN entry would never match and would be stored again on
// every lookup.
inline bool same_bits(const LayoutConstraints& a, const LayoutConstraints& b) {
  return bits(a.min_width) == bits(b.min_width) && bits(a.max_width) == bits(b.max_width) &&
         bits(a.min_height) == bits(b.min_height) && bits(a.max_height) == bits(b.max_height);
}

}  // namespace

// Each field compared here is also folded into MeasureKeyHash::operator(). Equal keys must hash
// equally, so a field added to one must be added to the other.
bool operator==(const MeasureKey& a, const MeasureKey& b) {
  return a.node == b.node && a.signature == b.signature && same_bits(a.constraints, b.constraints) &&
         bits(a.intrinsic.width) == bits(b.intrinsic.width) && bits(a.intrinsic.height) == bits(b.intrinsic.height);
}

std::size_t MeasureKeyHash::operator()(const MeasureKey& key) const {
  // Node and signature seed the hash. Constraints and then the intrinsic size are folded in order;
  // mix is not symmetric, so changing the order changes every bucket.
  std::uint64_t h = mix(key.node, key.signature);
  h = constraint_bits(key.constraints, h);
  h = mix(h, (static_cast<std::uint64_t>(bits(key.intrinsic.width)) << 32) | bits(key.intrinsic.height));
  return static_cast<std::size_t>(h);
}

bool operator==(const MetricsKey& a, const MetricsKey& b) {
  return a.node == b.node && same_bits(a.constraints, b.constraints) && a.axis == b.axis &&
         a.child_count == b.child_count && a.signature == b.signature;
}

std::size_t MetricsKeyHash::operator()(const MetricsKey& key) const {
  // Uses the same fields as the MetricsKey operator==. The axis, the child count and the signature
  // are mixed after the constraints.
  std::uint64_t h = mix(key.node, 0);
  h = constraint_bits(key.constraints, h);
  h = mix(h, static_cast<std::uint64_t>(key.axis));
  h = mix(h, key.child_count);
  return static_cast<std::size_t>(mix(h, key.signature));
}

// Checks this pass's cache first, then the retained one. A retained hit is copied forward, so
// retain_measure_cache keeps it after the pass.
std::optional<Size> lookup_measure_cache(LayoutPass& pass, const MeasureKey& key) {
  auto& engine = pass.engine;
  if (const auto it = engine.current_measures.find(key); it != engine.current_measures.end()) return it->second;
  if (const auto it = engine.retained_measures.find(key); it != engine.retained_measures.end()) {
    // Copy into the current cache so the entry survives this pass.
    engine.current_measures.insert_or_assign(key, it->second);
    return it->second;
  }
  return std::nullopt;
}

// Writes both maps. The entry is found again within this pass and is already in the retained map
// when the pass ends.
void store_measure(LayoutPass& pass, const MeasureKey& key, Size size) {
  pass.engine.current_measures.insert_or_assign(key, size);
  pass.engine.retained_measures.insert_or_assign(key, size);
}

// Keeps only the retained entries that were looked up or stored during the pass. A pass that
// cached nothing drops every retained entry.
void retain_measure_cache(LayoutEngine& engine) {
  if (engine.current_measures.empty()) {
    engine.retained_measures.clear();
    return;
  }
  engine.retained_measures.erase_if(
      [&](const auto& entry) { return !engine.current_measures.contains(entry.first); });
}

// The constraints are corrected by clamp_constraints before the key is built, so callers passing
// different raw but equally corrected constraints share one entry. Containers key with an empty
// Size, so their entry depends on node, constraints and signature only.
Size measure_node_cached(LayoutNode node, LayoutConstraints constraints, LayoutPass& pass) {
  const std::uint64_t id = node.id();
  const LayoutConstraints c = clamp_constraints(pass, id, constraints);
  MeasureKey key{id, c, node.signature(), node.is_leaf() ? node.intrinsic_size() : Size{}};
  Size size;
  if (const auto hit = lookup_measure_cache(pass, key)) {
    size = *hit;
  } else {
    // Counts cache misses only; a hit leaves measure_count unchanged.
    ++pass.output.measure_count;
    if (node.is_leaf()) {
      const Size intrinsic = node.intrinsic_size();
      // A leaf's size is its declared size clamped axis by axis to the corrected constraints; the
      // bool selects the width axis.
      size = Size{clamp_size(pass, id, c, intrinsic.width, true), clamp_size(pass, id, c, intrinsic.height, false)};
    } else {
      size = measure_node(node, c, pass);
    }
    store_measure(pass, key, size);
  }
  // Recorded on hits as well as misses, and only when both option flags are set.
  if (pass.options.diagnostics && pass.options.record_measured_rects) pass.engine.measured_sizes[id] = size;
  return size;
}

namespace {

// Children overlap, so the stack is as large as its largest child on each axis. Each child is
// measured with its own placement constraints, then its margins are added and it is capped at the
// inner maximum. For example, outer widths 40 and 70 with inner max width 60 give 40 and 60, so
// the width is 60. A NaN outer size counts as the inner maximum.
Size measure_stack(LayoutNode container, LayoutConstraints inner, LayoutPass& pass) {
  if (container.child_count() == 0) return {};
  float w = NAN;
  float h = NAN;
  for (const LayoutNode child : container.children()) {
    const Size m = measure_node_cached(child, child.placement().constraints, pass);
    const Edges& mg = child.placement().margins;
    float ow = m.width + mg.left + mg.right;
    float oh = m.height + mg.top + mg.bottom;
    ow = std::isnan(ow) ? inner.max_width : std::fmin(ow, inner.max_width);
    oh = std::isnan(oh) ? inner.max_height : std::fmin(oh, inner.max_height);
    w = std::isnan(w) ? ow : std::fmax(w, ow);
    h = std::isnan(h) ? oh : std::fmax(h, oh);
  }
  return Size{w, h};
}

// Columns share the inner width equally after the gaps. For example, width 100, 3 columns and
// column spacing 5 give cells of (100 - 10) / 3 = 30. Every row is as tall as the tallest child,
// margins included.
Size measure_grid(LayoutNode container, LayoutConstraints inner, LayoutPass& pass) {
  const std::size_t n = container.child_count();
  if (n == 0) return {};
  const ContainerLayout& layout = container.layout();
  // Zero columns is treated as one column.
  const std::uint64_t cols_u = layout.grid_columns == 0 ? 1 : layout.grid_columns;
  const float cols = static_cast<float>(cols_u);
  const float sx = max0(layout.grid_spacing.column);
  const float sy = max0(layout.grid_spacing.row);
  const float cw = max0((max0(inner.max_width) - (cols - 1.0f) * sx) / cols);
  const LayoutConstraints cell{0.0f, cw, 0.0f, max0(inner.max_height)};
  float row_h = NAN;
  for (const LayoutNode child : container.children()) {
    const Size m = measure_node_cached(child, cell, pass);
    const Edges& mg = child.placement().margins;
    const float v = m.height + mg.top + mg.bottom;
    row_h = std::isnan(row_h) ? v : std::fmax(row_h, v);
  }
  // Ceiling division: 7 children in 3 columns make 3 rows.
  const std::uint64_t rows_u = (n + cols_u - 1) / cols_u;
  const float rows = static_cast<float>(rows_u);
  // When the cell width is positive this comes back to the inner max width, so a grid asks for the
  // whole width it is offered.
  float w = (cols - 1.0f) * sx + cols * cw;
  float h = rows * row_h + (rows - 1.0f) * sy;
  // A NaN result falls back to the inner maximum on that axis.
  w = std::isnan(w) ? inner.max_width : std::fmin(inner.max_width, w);
  h = std::isnan(h) ? inner.max_height : std::fmin(inner.max_height, h);
  return Size{w, h};
}

}  // namespace

// Children are measured against the outer maximums less padding, with minimums of 0. The result is
// the padding plus the content size, limited to the outer constraints. For example, max width 200
// and padding 10 + 10 give an inner max of 180; content 50 wide then gives 70.
Size measure_node(LayoutNode container, LayoutConstraints constraints, LayoutPass& pass) {
  const ContainerLayout& layout = container.layout();
  const Edges& pad = layout.padding;
  const LayoutConstraints inner =
      clamp_constraints(pass, container.id(),
                        LayoutConstraints{0.0f, max0(constraints.max_width - (pad.left + pad.right)), 0.0f,
                                          max0(constraints.max_height - (pad.top + pad.bottom))});
  Size content;
  switch (layout.kind) {
    case ContainerKind::Row:
    case ContainerKind::Column:
      content = measure_linear_children(layout.kind == ContainerKind::Row, container.children(), inner,
                                        layout.spacing, pass);
      break;
    case ContainerKind::Stack: content = measure_stack(container, inner, pass); break;
    case ContainerKind::Grid: content = measure_grid(container, inner, pass); break;
    // The child's size does not affect the container. It is measured only so that its cache entry
    // and recorded size exist, and only when the container is not virtualized.
    case ContainerKind::Scroll:
      // A scroll container asks for all the space it is offered.
      content = Size{inner.max_width, inner.max_height};
      if (!layout.virtualization && container.child_count() > 0) {
        const LayoutNode child = container.child(0);
        (void)measure_node_cached(child, child.placement().constraints, pass);
      }
      break;
    case ContainerKind::Wrap: content = measure_wrap(container, inner, pass); break;
    // A layer adds no content size. Its first child is measured against the layer size, not
    // against the container's constraints.
    case ContainerKind::Layer:
      content = Size{};
      if (container.child_count() > 0) {
        (void)measure_node_cached(
            container.child(0),
            LayoutConstraints{0.0f, max0(layout.layer_size.width), 0.0f, max0(layout.layer_size.height)}, pass);
      }
      break;
  }
  return Size{limit(pad.left + pad.right + content.width, constraints.min_width, constraints.max_width),
              limit(pad.top + pad.bottom + content.height, constraints.min_height, constraints.max_height)};
}

Size wrap_item_measure(LayoutNode child, LayoutPass& pass, bool record_measured) {
  const ChildPlacement& p = child.placement();
  const Size intrinsic = child.intrinsic_size();
  // This direct path neither reads nor writes the measure cache and does not increase
  // measure_count.
  if (child.is_leaf() && constraints_sane(p.constraints) && std::isfinite(intrinsic.width) &&
      std::isfinite(intrinsic.height) && intrinsic.width >= 0.0f && intrinsic.height >= 0.0f) {
    const Size m{limit(intrinsic.width, p.constraints.min_width, p.constraints.max_width),
                 limit(intrinsic.height, p.constraints.min_height, p.constraints.max_height)};
    if (record_measured && pass.options.diagnostics && pass.options.record_measured_rects) {
      pass.engine.measured_sizes[child.id()] = m;
    }
    return m;
  }
  return measure_node_cached(child, p.constraints, pass);
}

// Greedy line breaking. With 100 available, an item gap of 10 and items 40, 40 and 30 wide, the
// first two make a line of 90. Adding the third would give 130, so it starts a new line, and the
// height total gains the first line's height plus the line gap.
Size measure_wrap(LayoutNode container, LayoutConstraints inner, LayoutPass& pass) {
  if (container.child_count() == 0) return {};
  const ContainerLayout& layout = container.layout();
  const float avail = max0(inner.max_width);
  const float gap = max0(layout.wrap_spacing.item);
  const float line_gap = max0(layout.wrap_spacing.line);
  float line_w = 0.0f, line_h = 0.0f, widest = 0.0f, total = 0.0f;
  for (const LayoutNode child : container.children()) {
    const ChildPlacement& p = child.placement();
    const Size m = wrap_item_measure(child, pass, true);
    float width = 0.0f;
    switch (p.main.kind) {
      // Fixed and Fraction widths ignore the measured width. A fraction is limited to [0, 1] of
      // the available width, and Fill takes all of it.
      case MainLength::Kind::Fixed: width = p.main.value; break;
      case MainLength::Kind::Fill: width = avail; break;
      case MainLength::Kind::Fraction: width = limit(p.main.value, 0.0f, 1.0f) * avail; break;
      case MainLength::Kind::Auto: width = m.width; break;
    }
    const float outer_w = max0(width) + p.margins.left + p.margins.right;
    float height = 0.0f;
    switch (p.cross.kind) {
      case CrossLength::Kind::Auto: height = m.height; break;
      // Fill takes the measured height but no more than the inner max height.
      case CrossLength::Kind::Fill: height = std::fmin(inner.max_height, m.height); break;
      case CrossLength::Kind::Fixed: height = p.cross.value; break;
    }
    const float outer_h = max0(height) + p.margins.top + p.margins.bottom;
    const float next = line_w > 0.0f ? line_w + gap + outer_w : outer_w;
    // Only a line that already holds an item can break. An item wider than the available width
    // placed on an empty line stays there instead of leaving an empty line.
    if (next > avail && line_w > 0.0f) {
      widest = std::fmax(widest, line_w);
      total += line_h + line_gap;
      line_w = outer_w;
      line_h = outer_h;
    } else {
      line_w = next;
      line_h = std::fmax(line_h, outer_h);
    }
  }
  // The last line adds its height without a trailing line gap. If its outer width is still 0, its
  // height is not counted.
  if (line_w > 0.0f) {
    widest = std::fmax(widest, line_w);
    total += line_h;
  }
  const float w = std::isnan(widest) ? inner.max_width : std::fmin(inner.max_width, widest);
  const float h = std::isnan(total) ? inner.max_height : std::fmin(inner.max_height, total);
  return Size{w, h};
}

}  // namespace corvane::gui::layout_core::engine
