// Virtualization of scroll container content: the metrics cache, the
// materialized-window map, the visible-range arithmetic and the decision to
// lay out only the window of children that can be seen.
#include <algorithm>
#include <cmath>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/numeric.h"
#include "support/saturating.h"

namespace corvane::gui::layout_core::engine {

// Returns null when no entry is retained for the key. A hit adds the key to used_metrics_keys, so
// retain_metrics_cache keeps the entry.
const MetricsCacheEntry* lookup_metrics_cache(LayoutPass& pass, const MetricsKey& key) {
  const auto it = pass.engine.retained_metrics.find(key);
  if (it == pass.engine.retained_metrics.end()) return nullptr;
  pass.engine.used_metrics_keys.insert(key);
  return &it->second;
}

// Marks the key as used and judges validity once, against the key's child count. Null metrics
// store as invalid. An entry with an equal key is replaced, and the returned reference points into
// retained_metrics.
const MetricsCacheEntry& store_metrics_cache(LayoutPass& pass, const MetricsKey& key,
                                             std::shared_ptr<const std::vector<std::uint64_t>> subtree_ids,
                                             SharedScrollMetrics metrics) {
  pass.engine.used_metrics_keys.insert(key);
  const bool valid = metrics && metrics_valid(*metrics, static_cast<std::size_t>(key.child_count));
  return pass.engine.retained_metrics
      .insert_or_assign(key, MetricsCacheEntry{std::move(subtree_ids), std::move(metrics), valid})
      .first->second;
}

// Keeps only the entries whose keys were looked up or stored while used_metrics_keys was filled.
// When that set is empty, every retained entry is dropped at once instead of being tested one by
// one.
void retain_metrics_cache(LayoutEngine& engine) {
  if (engine.used_metrics_keys.empty()) {
    engine.retained_metrics.clear();
    return;
  }
  std::erase_if(engine.retained_metrics,
                [&](const auto& entry) { return !engine.used_metrics_keys.contains(entry.first); });
}

// Replaces any window already registered for the node; the linear pass of that container reads it
// from pass.engine.materialized.
void set_materialized_window(LayoutPass& pass, std::uint64_t node, MaterializedWindow window) {
  pass.engine.materialized.insert_or_assign(node, std::move(window));
}

void clear_materialized_window(LayoutPass& pass, std::uint64_t node) { pass.engine.materialized.erase(node); }

// Empties the map for every node of this engine at once, unlike clear_materialized_window, which
// removes one node.
void clear_materialized_windows(LayoutEngine& engine) { engine.materialized.clear(); }

// Offset and viewport are clamped first, and a non-finite value counts as 0 and sets clamped. The
// band s..e is then the viewport widened by overscan on both sides and kept within 0..total. With
// no items the result is the empty default range.
VirtualRange compute_visible_range(const ScrollMetrics& metrics, float offset, float viewport_extent, float overscan) {
  const auto* uniform = std::get_if<UniformMetrics>(&metrics);
  const auto* variable = std::get_if<VariableMetrics>(&metrics);
  const std::uint64_t n = uniform ? uniform->item_count : variable->spans.size();
  if (n == 0) return VirtualRange{};
  VirtualRange out;
  const float total = max0(uniform ? uniform->total_extent : variable->total_extent);
  if (std::isfinite(offset)) {
    offset = limit(offset, 0.0f, total);
  } else {
    offset = 0.0f;
    out.clamped = true;
  }
  if (std::isfinite(viewport_extent)) {
    viewport_extent = max0(viewport_extent);
  } else {
    viewport_extent = 0.0f;
    out.clamped = true;
  }
  const float s = std::fmin(max0(offset - overscan), total);
  const float e = std::fmin(max0(offset + viewport_extent + overscan), total);

  std::uint64_t first = 0;
  bool fallback = false;
  if (uniform) {
    const float d = uniform->stride;
    const float lead = uniform->leading_offset;
    if (d <= kLayoutEpsilon) {
      fallback = true;
    } else {
      // Item k occupies lead + k * d .. lead + k * d + extent: the first
      // visible item is the first whose end lies beyond s.
      const float q = (s - lead - uniform->item_extent) / d;
      // A negative q means the band starts before the first item's end, so first stays 0. Past the
      // last item, first becomes n and the fallback below takes over.
      if (q >= 0.0f) {
        const std::uint64_t f = support::saturating_cast<std::uint64_t>(std::floor(q));
        first = f >= n ? n : f + 1;
      }
      const float r = (e - lead) / d;
      // This also catches NaN, and a band that ends at or before the leading offset.
      if (!(r > 0.0f)) {
        fallback = true;
      } else {
        out.end = std::min(support::saturating_cast<std::uint64_t>(std::ceil(r)), n);
        if (first >= out.end) fallback = true;
      }
    }
  } else {
    const auto& spans = variable->spans;
    // Both searches rely on spans ascending along the axis. first is the first span ending after
    // s, and end is the first span starting at or after e.
    first = static_cast<std::uint64_t>(
        std::partition_point(spans.begin(), spans.end(), [&](const Span& sp) { return sp.end <= s; }) - spans.begin());
    out.end = static_cast<std::uint64_t>(
        std::partition_point(spans.begin(), spans.end(), [&](const Span& sp) { return sp.start < e; }) - spans.begin());
    first = std::min(first, n);
    if (first >= out.end) fallback = true;
  }
  // Example: a band beyond the last span gives first = n. It is pulled back to n - 1, so the
  // window holds only the last item.
  if (fallback) {
    // A window always holds at least one item when there are items.
    first = std::min(first, n - 1);
    out.end = std::min(first + 1, n);
    out.clamped = true;
  }
  out.first = first;
  out.start = s;
  // The band end is never reported before its start.
  out.end_position = std::fmax(s, e);
  return out;
}

// s and e are measured from the rect's start on the axis. The window band spans the full cross
// axis. A spacer is drawn before the band, capped at the rect's length, and another after it up to
// the rect's end.
void record_virtual_window_diagnostics(LayoutPass& pass, std::uint64_t scroll_node, Rect rect, bool horizontal,
                                       float s, float e) {
  if (!diagnostic_allowed(pass, scroll_node)) return;
  if (horizontal) {
    record_diagnostic(pass, scroll_node, Rect{rect.x0 + s, rect.y0, rect.x0 + s + max0(e - s), rect.y1},
                      DiagnosticKind::VirtualWindow);
    if (s > 0.0f) {
      const float w = std::isnan(s) ? rect.x1 - rect.x0 : std::fmin(rect.x1 - rect.x0, s);
      record_diagnostic(pass, scroll_node, Rect{rect.x0, rect.y0, rect.x0 + w, rect.y1}, DiagnosticKind::VirtualSpacer);
    }
    if (rect.x1 > rect.x0 + e) {
      record_diagnostic(pass, scroll_node,
                        Rect{rect.x0 + e, rect.y0, rect.x0 + e + max0(rect.x1 - (rect.x0 + e)), rect.y1},
                        DiagnosticKind::VirtualSpacer);
    }
  } else {
    record_diagnostic(pass, scroll_node, Rect{rect.x0, rect.y0 + s, rect.x1, rect.y0 + s + max0(e - s)},
                      DiagnosticKind::VirtualWindow);
    if (s > 0.0f) {
      const float h = std::isnan(s) ? rect.y1 - rect.y0 : std::fmin(rect.y1 - rect.y0, s);
      record_diagnostic(pass, scroll_node, Rect{rect.x0, rect.y0, rect.x1, rect.y0 + h}, DiagnosticKind::VirtualSpacer);
    }
    if (rect.y1 > rect.y0 + e) {
      record_diagnostic(pass, scroll_node,
                        Rect{rect.x0, rect.y0 + e, rect.x1, rect.y0 + e + max0(rect.y1 - (rect.y0 + e))},
                        DiagnosticKind::VirtualSpacer);
    }
  }
}

namespace {

// m is the content length without any leading space, e.g. h 20, n 3, g 5 gives 70. Alignment may
// widen the gap or add a leading offset, and the stride uses that effective gap.
ScrollMetrics uniform_metrics(const ContainerLayout& layout, float h, std::size_t n, float available, float g) {
  const float count = static_cast<float>(n);
  const float m = h * count + static_cast<float>(n == 0 ? 0 : n - 1) * g;
  const auto d = distribute_main_axis(layout.main_alignment, available, m, g, n);
  return UniformMetrics{n, h, h + d.gap, m, d.leading, d.gap};
}

}  // namespace

// Tries three ways in order: a uniform size from the extents hint, a uniform size found by
// inspecting every child, and per-item spans. A uniform result is used only when its length fits
// the available extent. Otherwise, e.g. hint 20, n 3, g 5 against 60, the variable path applies
// the overflow policy.
ScrollMetrics compute_scroll_metrics(LayoutNode container, LayoutConstraints available, VirtualizationAxis axis,
                                     LayoutPass& pass) {
  const bool horizontal = axis == VirtualizationAxis::Horizontal;
  const ContainerLayout& layout = container.layout();
  const float a = max0(horizontal ? available.max_width : available.max_height);
  const float g = max0(layout.spacing);
  const std::size_t n = container.child_count();
  const float gaps = static_cast<float>(n == 0 ? 0 : n - 1) * g;

  // With no children the inspection loop below does not run, so the result is a uniform metric
  // with item_count 0.
  if (const auto hint = container.extents().uniform(horizontal)) {
    // Uniform by hint: no per-item work at all.
    const float m = *hint * static_cast<float>(n) + gaps;
    if (m <= a + kLayoutEpsilon) return uniform_metrics(layout, *hint, n, a, g);
  } else {
    // Uniform by inspection.
    bool uniform = true;
    float first_size = 0.0f;
    for (std::size_t i = 0; i < n && uniform; ++i) {
      const LayoutNode child = container.child(i);
      const ChildPlacement& p = child.placement();
      // UniformMetrics has no room for margins, so any main-axis margin forces the variable path.
      if (std::fabs(lead_margin(p.margins, horizontal)) > kLayoutEpsilon ||
          std::fabs(trail_margin(p.margins, horizontal)) > kLayoutEpsilon) {
        uniform = false;
        break;
      }
      float size;
      // Only fixed lengths and finite intrinsic sizes of auto-sized leaves are known without
      // measuring. Any other child makes the list variable.
      if (p.main.kind == MainLength::Kind::Fixed) {
        size = p.main.value;
      } else if (p.main.kind == MainLength::Kind::Auto && child.is_leaf() &&
                 std::isfinite(main_of(child.intrinsic_size(), horizontal))) {
        size = max0(main_of(child.intrinsic_size(), horizontal));
      } else {
        uniform = false;
        break;
      }
      // Sizes are compared after the child's own min/max constraints apply, so differently
      // declared sizes clamped to one value still count as uniform.
      size = clamp_size(pass, child.id(), p.constraints, size, horizontal);
      if (!std::isfinite(size)) {
        uniform = false;
      } else if (i == 0) {
        first_size = size;
      } else if (!(std::fabs(size - first_size) <= kLayoutEpsilon)) {
        uniform = false;
      }
    }
    if (uniform) {
      const float m = first_size * static_cast<float>(n) + gaps;
      if (m <= a + kLayoutEpsilon) return uniform_metrics(layout, first_size, n, a, g);
    }
  }

  // Variable: the linear pass's sizing, fill shares and overflow policy on
  // sizes known without a full measurement.
  auto items = collect_main_sizes(container, pass, horizontal, a);
  const auto [weight_total, fixed_total, margin_total] = linear_totals(items, horizontal);
  // Fill shares divide what fixed sizes, margins and gaps leave over, never less than zero.
  if (weight_total > 0.0f) {
    distribute_fill_space(horizontal, max0(a - fixed_total - margin_total - gaps), weight_total, items,
                          pass.engine.scratch_indices);
  }
  VariableMetrics v;
  v.sizes.reserve(n);
  for (const LinearItem& item : items) v.sizes.push_back(item.effective());
  float used = gaps + margin_total;
  for (const float s : v.sizes) used += s;
  // Overflow is handled only when the sizes exceed the available extent. The used length is then
  // summed again from the adjusted sizes.
  if (used > a) {
    apply_linear_overflow_policy(pass, layout.overflow, container.id(), horizontal, a, gaps, items, v.sizes);
    used = gaps + margin_total;
    for (const float s : v.sizes) used += s;
  }
  const auto d = distribute_main_axis(layout.main_alignment, a, used, g, n);
  v.spans.reserve(n);
  // Spans exclude margins. Example: leading 0, margins 2 and 3, size 10, gap 4 gives span 2..12,
  // and the next item starts from 19.
  float p = d.leading;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Edges& m = items[i].node.placement().margins;
    // Negative sizes become zero here, so every span has start <= end, which metrics_valid
    // requires.
    const float s = max0(v.sizes[i]);
    v.sizes[i] = s;
    const float m1 = lead_margin(m, horizontal);
    const float m2 = trail_margin(m, horizontal);
    v.spans.push_back(Span{p + m1, p + m1 + s});
    p = p + m1 + m2 + s + d.gap;
  }
  // The total covers sizes, margins and gaps but not the leading offset.
  v.total_extent = used;
  v.leading_offset = d.leading;
  v.gap = d.gap;
  return v;
}

namespace {

// The subtree ids of a retained entry for the same content under other
// constraints (a resized viewport): the node id, child count and layout
// signature name the subtree, so its list is shared instead of collected
// again, and a resize costs nothing per item.
std::shared_ptr<const std::vector<std::uint64_t>> retained_subtree_ids(const LayoutPass& pass, const MetricsKey& key) {
  // Scans every retained entry and returns the first one that matches. The cost grows with the
  // number of entries, not with the number of items.
  for (const auto& [k, entry] : pass.engine.retained_metrics) {
    if (k.node == key.node && k.child_count == key.child_count && k.signature == key.signature && entry.subtree_ids) {
      return entry.subtree_ids;
    }
  }
  return nullptr;
}

}  // namespace

// Counts must match the child count and every stored number must be finite. Uniform extent and
// stride must also be non-negative, and every variable span must have start <= end.
bool metrics_valid(const ScrollMetrics& metrics, std::size_t child_count) {
  if (const auto* u = std::get_if<UniformMetrics>(&metrics)) {
    return u->item_count == child_count && std::isfinite(u->total_extent) && std::isfinite(u->leading_offset) &&
           std::isfinite(u->gap) && std::isfinite(u->item_extent) && u->item_extent >= 0.0f &&
           std::isfinite(u->stride) && u->stride >= 0.0f;
  }
  const auto& v = std::get<VariableMetrics>(metrics);
  if (v.spans.size() != child_count || v.sizes.size() != child_count) return false;
  if (!std::isfinite(v.total_extent) || !std::isfinite(v.leading_offset) || !std::isfinite(v.gap)) return false;
  return std::all_of(v.spans.begin(), v.spans.end(), [](const Span& s) {
    return std::isfinite(s.start) && std::isfinite(s.end) && s.start <= s.end;
  });
}

// Returns false whenever the caller must lay the content out in full. A warning is pushed for
// every reason except virtualization being off. On true the content has already been laid out here
// with only its window of children.
bool virtualize_container_children(LayoutNode scroll, LayoutNode content, Rect content_rect, Rect viewport_rect,
                                   float offset_x, float offset_y, LayoutPass& pass) {
  const ContainerLayout& layout = scroll.layout();
  if (!layout.virtualization || !layout.virtualization->enabled) return false;
  const VirtualizationConfig config = *layout.virtualization;
  if (content.is_leaf()) {
    push_layout_warning(pass, scroll.id(), LayoutWarningCode::VirtualizationUnsupported,
                        warning_text::kVirtualizationNeedsContainer);
    return false;
  }
  const ContainerKind kind = content.layout().kind;
  const bool horizontal = config.axis == VirtualizationAxis::Horizontal;
  // Only a Row scrolled horizontally or a Column scrolled vertically can be virtualized.
  if (!((kind == ContainerKind::Row && horizontal) || (kind == ContainerKind::Column && !horizontal))) {
    push_layout_warning(pass, scroll.id(), LayoutWarningCode::VirtualizationUnsupported,
                        warning_text::kVirtualizationAxis);
    return false;
  }
  // The children are placed in the content's box (its rectangle less its
  // padding), as the full layout places them: the metrics are computed for
  // that box and the visible band is taken in its coordinates, so that the
  // spans and the band agree.
  const Edges& pad = content.layout().padding;
  const float box_x0 = content_rect.x0 + pad.left;
  const float box_y0 = content_rect.y0 + pad.top;
  // The box never inverts when the padding exceeds the rectangle.
  const Rect box{box_x0, box_y0, std::fmax(box_x0, content_rect.x1 - pad.right),
                 std::fmax(box_y0, content_rect.y1 - pad.bottom)};
  const LayoutConstraints available{0.0f, max0(box.x1 - box.x0), 0.0f, max0(box.y1 - box.y0)};
  const float offset = horizontal ? offset_x : offset_y;
  const float viewport_extent =
      horizontal ? viewport_rect.x1 - viewport_rect.x0 : viewport_rect.y1 - viewport_rect.y0;
  // The viewport's start relative to the box start; while the leading padding
  // is still in view the band starts at the box and is shorter by what the
  // padding covers.
  float band_offset = offset - (horizontal ? pad.left : pad.top);
  float band_extent = viewport_extent;
  // Example: offset 5, leading padding 12, viewport 100 gives band_offset -7. The band is then
  // shortened to 93 and starts at 0.
  if (band_offset < 0.0f) {
    band_extent = max0(band_extent + band_offset);
    band_offset = 0.0f;
  }

  const std::size_t n = content.child_count();
  // The key includes the box size, so a resized viewport misses the cache. retained_subtree_ids
  // then spares recollecting the ids.
  const MetricsKey key{content.id(), available, config.axis, n, content.signature()};
  const MetricsCacheEntry* entry = lookup_metrics_cache(pass, key);
  if (entry == nullptr) {
    auto computed = std::make_shared<const ScrollMetrics>(compute_scroll_metrics(content, available, config.axis, pass));
    std::shared_ptr<const std::vector<std::uint64_t>> ids = retained_subtree_ids(pass, key);
    if (!ids) {
      auto collected = std::make_shared<std::vector<std::uint64_t>>();
      collect_subtree_ids(content, *collected);
      ids = std::move(collected);
    }
    entry = &store_metrics_cache(pass, key, std::move(ids), std::move(computed));
  }
  // Copied out: laying the content out below may touch the cache.
  const SharedScrollMetrics metrics = entry->metrics;
  // Invalid metrics fall back to a full layout of the content.
  if (!entry->valid) {
    push_layout_warning(pass, scroll.id(), LayoutWarningCode::VirtualizationFallback, warning_text::kSpansInvalid);
    return false;
  }
  // Overscan that is negative or not finite is treated as 0, with a warning.
  float overscan = config.overscan;
  if (!std::isfinite(overscan) || overscan < 0.0f) {
    push_layout_warning(pass, scroll.id(), LayoutWarningCode::VirtualizationClamped, warning_text::kOverscanClamped);
    overscan = 0.0f;
  }
  const VirtualRange range = compute_visible_range(*metrics, band_offset, band_extent, overscan);
  if (range.clamped) {
    push_layout_warning(pass, scroll.id(), LayoutWarningCode::VirtualizationClamped, warning_text::kWindowClamped);
  }
  // compute_visible_range returns an empty range only when there are no children.
  if (range.end <= range.first) {
    push_layout_warning(pass, scroll.id(), LayoutWarningCode::VirtualizationEmpty, warning_text::kWindowEmpty);
    return false;
  }

  // The first materialized item's span start, measured from the box start.
  float span_start = 0.0f;
  float total = 0.0f;
  if (const auto* u = std::get_if<UniformMetrics>(metrics.get())) {
    if (range.first < u->item_count) span_start = static_cast<float>(range.first) * u->stride + u->leading_offset;
    total = u->total_extent;
  } else {
    const auto& v = std::get<VariableMetrics>(*metrics);
    if (range.first < v.spans.size()) span_start = v.spans[range.first].start;
    total = v.total_extent;
  }
  // Subtracting the item's leading margin gives the space before its margin box. Example: span
  // start 102, margin 2 gives 100.
  const float lead = lead_margin(content.child(static_cast<std::size_t>(range.first)).placement().margins, horizontal);
  const float leading_space = max0(span_start - lead);

  // The window is registered only for this layout_node call. Clearing it afterwards keeps later
  // layouts of the same node from seeing a stale window.
  set_materialized_window(pass, content.id(), MaterializedWindow{metrics, range.first, range.end, leading_space});
  layout_node(content, content_rect, pass);
  clear_materialized_window(pass, content.id());

  // The band positions are in box coordinates, so the diagnostics are drawn against the box rather
  // than content_rect.
  record_virtual_window_diagnostics(pass, scroll.id(), box, horizontal, range.start, range.end_position);

  VirtualizedRange out;
  out.item_count = n;
  out.first_index = range.first;
  out.end_index = range.end;
  out.items_before = range.first;
  out.items_after = n > range.end ? n - range.end : 0;
  // The visible range uses the raw offset and viewport, while the window fields use the band
  // clamped into box coordinates.
  out.visible_start = offset;
  out.visible_end = offset + viewport_extent;
  out.window_start = range.start;
  out.window_end = range.end_position;
  out.total_extent = total;
  out.main_alignment = content.layout().main_alignment;
  pass.output.virtualized.insert_or_assign(scroll.id(), out);
  return true;
}

}  // namespace corvane::gui::layout_core::engine
