// Linear sizing (base sizes, fill shares, overflow shrinking) and the layout
// and measurement of Row and Column containers.
#include <algorithm>
#include <cmath>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/engine/numeric.h"

namespace corvane::gui::layout_core::engine {

namespace {

// Main length before clamping: Fixed as given, Fill all of `available` (its real share comes from
// distribute_fill_space), Fraction clamped to [0, 1] of `available` (1.5 of 400 gives 400), Auto
// the measured size; an out-of-range kind gives 0.
float main_value(const MainLength& main, float measured_main, float available) {
  switch (main.kind) {
    case MainLength::Kind::Fixed: return main.value;
    case MainLength::Kind::Fill: return available;
    case MainLength::Kind::Fraction: return limit(main.value, 0.0f, 1.0f) * available;
    case MainLength::Kind::Auto: return measured_main;
  }
  return 0.0f;
}

}  // namespace

// Both bounds are clamped to the child count (first 5, end 20 and 10 children give 5 items); each
// child is measured and its clamped main size stored as base, with share 0.
std::vector<LinearItem> size_linear_children(LayoutNode container, std::size_t first, std::size_t end,
                                             float available, bool horizontal, LayoutPass& pass) {
  const std::size_t n = container.child_count();
  end = std::min(end, n);
  first = std::min(first, end);
  std::vector<LinearItem> items;
  items.reserve(end - first);
  for (std::size_t i = first; i < end; ++i) {
    const LayoutNode child = container.child(i);
    const ChildPlacement& p = child.placement();
    const Size m = measure_node_cached(child, p.constraints, pass);
    const float v = main_value(p.main, main_of(m, horizontal), available);
    items.push_back(LinearItem{child, m, clamp_size(pass, child.id(), p.constraints, v, horizontal), 0.0f});
  }
  return items;
}

// An Auto leaf with finite intrinsic size skips measuring and uses that size, negatives raised to
// 0; non-Auto children are not measured, so their measured size stays at its default.
std::vector<LinearItem> collect_main_sizes(LayoutNode container, LayoutPass& pass, bool horizontal, float available) {
  std::vector<LinearItem> items;
  items.reserve(container.child_count());
  for (const LayoutNode child : container.children()) {
    const ChildPlacement& p = child.placement();
    Size m;
    float v;
    if (p.main.kind == MainLength::Kind::Auto) {
      const Size intrinsic = child.intrinsic_size();
      if (child.is_leaf() && std::isfinite(intrinsic.width) && std::isfinite(intrinsic.height)) {
        m = Size{std::max(intrinsic.width, 0.0f), std::max(intrinsic.height, 0.0f)};
      } else {
        m = measure_node_cached(child, p.constraints, pass);
      }
      v = main_of(m, horizontal);
    } else {
      v = main_value(p.main, 0.0f, available);
    }
    items.push_back(LinearItem{child, m, clamp_size(pass, child.id(), p.constraints, v, horizontal), 0.0f});
  }
  return items;
}

// Fill items with positive weight split `remaining` by weight, each share clamped to its
// constraints. A clamped item keeps that share and leaves the pool with its weight and share, and
// rounds repeat until none is clamped. `active` is the caller's scratch list, cleared first; other
// items' shares are untouched.
void distribute_fill_space(bool horizontal, float remaining, float total_weight, std::span<LinearItem> items,
                           std::vector<std::size_t>& active) {
  active.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MainLength& main = items[i].node.placement().main;
    if (main.kind == MainLength::Kind::Fill && main.value > 0.0f) active.push_back(i);
  }
  float r = remaining;
  float w = total_weight;
  bool changed = true;
  while (changed && !active.empty()) {
    changed = false;
    // With no weight left every active item gets 0, which also covers a zero total_weight.
    if (w <= 0.0f) {
      for (const std::size_t i : active) items[i].share = 0.0f;
      active.clear();
      break;
    }
    std::size_t keep = 0;
    for (std::size_t k = 0; k < active.size(); ++k) {
      LinearItem& item = items[active[k]];
      const float weight = item.node.placement().main.value;
      // w and r shrink inside a round, so later items already see the smaller pool. Example:
      // remaining 300, weights 1 and 2, the first capped at 50: it gets 50, then w is 2, r is 250
      // and the second gets 250.
      const float share = r * (weight / w);
      const LayoutConstraints c = sanitize_constraints(item.node.placement().constraints);
      const float v = limit(max0(share), axis_min(c, horizontal), axis_max(c, horizontal));
      item.share = v;
      if (std::fabs(v - share) > kLayoutEpsilon) {
        // The item hit a limit: it leaves the distribution with what it got.
        w = max0(w - weight);
        r = max0(r - v);
        changed = true;
      } else {
        active[keep++] = active[k];
      }
    }
    active.resize(keep);
  }
  // Unclamped items get their proportional part of what is left.
  for (const std::size_t i : active) {
    const float weight = items[i].node.placement().main.value;
    items[i].share = w <= 0.0f ? 0.0f : weight / w * r;
  }
}

// Returns gaps (`extra`) plus sizes and main-axis margins minus `available`; 0 or less means it
// fits and nothing changed. Otherwise items shrink toward their minimum: Fill first, then Auto,
// then shrinkable Fixed; Fraction and other Fixed never shrink. Example: available 100, extra 10,
// sizes 80 (Fill, min 40) and 60 (Auto, min 0): excess 50, giving 40 and 50.
float shrink_overflow(bool horizontal, float available, std::span<const LinearItem> items, std::span<float> sizes,
                      float extra) {
  float excess = extra;
  for (const float s : sizes) excess += s;
  for (const LinearItem& item : items) {
    const Edges& m = item.node.placement().margins;
    excess += lead_margin(m, horizontal) + trail_margin(m, horizontal);
  }
  excess -= available;
  if (excess <= 0.0f) return excess;

  auto pass_over = [&](auto qualifies) {
    // Within a pass earlier items give all their room before later ones lose any.
    for (std::size_t i = 0; i < items.size() && i < sizes.size(); ++i) {
      const ChildPlacement& p = items[i].node.placement();
      if (!qualifies(p)) continue;
      const float minimum = axis_min(sanitize_constraints(p.constraints), horizontal);
      const float room = max0(sizes[i] - minimum);
      if (room > 0.0f) {
        const float take = std::fmin(excess, room);
        sizes[i] -= take;
        excess -= take;
      }
      if (excess <= kLayoutEpsilon) return;
    }
  };
  pass_over([](const ChildPlacement& p) { return p.main.kind == MainLength::Kind::Fill; });
  if (excess > kLayoutEpsilon) pass_over([](const ChildPlacement& p) { return p.main.kind == MainLength::Kind::Auto; });
  if (excess > kLayoutEpsilon) {
    pass_over([](const ChildPlacement& p) { return p.main.kind == MainLength::Kind::Fixed && p.shrinkable; });
  }
  return excess;
}

// Returns the first item's offset and the spacing; `used` already holds the base gaps, so only
// free space is added. With fewer than two items the Space modes put the item at the start.
// Example: SpaceEvenly, available 100, used 40, three items, gap 0: leading 15, gap 15.
MainAxisDistribution distribute_main_axis(MainAxisAlignment alignment, float available, float used, float gap,
                                          std::size_t count) {
  const float free = max0(available - used);
  const bool several = count >= 2;
  const float n = static_cast<float>(count);
  switch (alignment) {
    case MainAxisAlignment::Start: return {0.0f, several ? gap : 0.0f};
    case MainAxisAlignment::Center: return {free / 2.0f, several ? gap : 0.0f};
    case MainAxisAlignment::End: return {free, several ? gap : 0.0f};
    case MainAxisAlignment::SpaceBetween:
      if (!several) return {0.0f, 0.0f};
      return {0.0f, gap + free / (n - 1.0f)};
    case MainAxisAlignment::SpaceAround:
      if (!several) return {0.0f, 0.0f};
      return {free / (2.0f * n), gap + free / n};
    case MainAxisAlignment::SpaceEvenly:
      if (!several) return {0.0f, 0.0f};
      return {free / (n + 1.0f), gap + free / (n + 1.0f)};
  }
  return {};
}

// Edits `sizes` in place; Scroll only warns, leaving the overflow to be recorded by the caller.
// The margin total is read only by Fit.
void apply_linear_overflow_policy(LayoutPass& pass, OverflowPolicy policy, std::uint64_t node, bool horizontal,
                                  float available, float gaps_total, std::span<const LinearItem> items,
                                  std::span<float> sizes) {
  float margin_total = 0.0f;
  for (const LinearItem& item : items) {
    const Edges& m = item.node.placement().margins;
    margin_total += lead_margin(m, horizontal) + trail_margin(m, horizontal);
  }
  switch (policy) {
    case OverflowPolicy::Shrink: shrink_overflow(horizontal, available, items, sizes, gaps_total); break;
    case OverflowPolicy::Scroll:
      push_layout_warning(pass, node, LayoutWarningCode::Overflow, warning_text::kDelegatedToScroll);
      break;
    case OverflowPolicy::Wrap:
      push_layout_warning(pass, node, LayoutWarningCode::UnsupportedPolicy, warning_text::kWrapPolicyUnsupported);
      shrink_overflow(horizontal, available, items, sizes, gaps_total);
      break;
    case OverflowPolicy::Fit: {
      shrink_overflow(horizontal, available, items, sizes, gaps_total);
      float sum = 0.0f;
      for (const float s : sizes) sum += s;
      const float avail = max0(available - margin_total - gaps_total);
      // Fit then scales all sizes by one factor into what margins and gaps leave: sizes 60 and 60
      // with 100 left give factor 5/6, so 50 each.
      if (sum > kLayoutEpsilon && avail < sum) {
        const float factor = limit(avail / sum, 0.0f, 1.0f);
        for (float& s : sizes) s *= factor;
      }
      break;
    }
  }
}

namespace {

// Places `items` along the main axis starting at `leading`; `size_of(k)` gives
// the k-th item's main size.
template <class SizeOf>
void place_linear_children(LayoutNode container, Rect box, bool horizontal, std::span<const LinearItem> items,
                           float leading, float gap, SizeOf&& size_of, LayoutPass& pass) {
  const ContainerLayout& layout = container.layout();
  const float cross_extent = max0(horizontal ? box.y1 - box.y0 : box.x1 - box.x0);
  // p is the main offset from the box's start; each child advances it by lead margin, size, trail
  // margin and gap.
  float p = leading;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const LinearItem& item = items[k];
    const LayoutNode child = item.node;
    const ChildPlacement& pl = child.placement();
    const float s = max0(size_of(k));
    float cross = 0.0f;
    switch (pl.cross.kind) {
      case CrossLength::Kind::Fixed: cross = pl.cross.value; break;
      case CrossLength::Kind::Fill: cross = cross_extent; break;
      case CrossLength::Kind::Auto: cross = cross_of(item.measured, horizontal); break;
    }
    // The cross length is clamped with the other axis of the child's constraints.
    cross = clamp_size(pass, child.id(), pl.constraints, cross, !horizontal);
    // align_self, when set, overrides the container's cross alignment.
    const CrossAxisAlignment align = pl.align_self.value_or(layout.cross_alignment);
    const Edges& m = pl.margins;
    p += lead_margin(m, horizontal);
    // Cross position from the alignment; Center ignores the margins and
    // Stretch overrides the cross length and constraints.
    const float c0 = horizontal ? box.y0 : box.x0;
    const float c1 = horizontal ? box.y1 : box.x1;
    const float cm0 = lead_margin(m, !horizontal);
    const float cm1 = trail_margin(m, !horizontal);
    float cpos;
    switch (align) {
      case CrossAxisAlignment::Center: cpos = c0 + (cross_extent - cross) / 2.0f; break;
      // End sits against the far edge inside the trailing cross margin.
      case CrossAxisAlignment::End: cpos = c1 - cross - cm1; break;
      case CrossAxisAlignment::Stretch:
        cpos = c0 + cm0;
        // Stretch's length skips clamp_size; margins wider than the box make it negative, which
        // the rectangle below turns into 0.
        cross = cross_extent - cm0 - cm1;
        break;
      default: cpos = c0 + cm0; break;
    }
    const float mpos = (horizontal ? box.x0 : box.y0) + p;
    const Rect rect = horizontal ? Rect{mpos, cpos, mpos + s, cpos + max0(cross)}
                                 : Rect{cpos, mpos, cpos + max0(cross), mpos + s};
    record_rect_diagnostic(pass, child.id(), rect, m);
    // layout_node snaps this rectangle and recurses into the child.
    layout_node(child, rect, pass);
    p += trail_margin(m, horizontal) + s + gap;
  }
}

// Lays out the materialized window of a virtualized content container; false
// when the window does not match the metrics (the caller then lays out fully).
bool layout_window(LayoutNode container, Rect box, bool horizontal, float main_extent,
                   const MaterializedWindow& window, LayoutPass& pass) {
  // Only the window is measured; the range is clamped to the child count, so items may be fewer
  // than end - first.
  const auto items = size_linear_children(container, static_cast<std::size_t>(window.first),
                                          static_cast<std::size_t>(window.end), main_extent, horizontal, pass);
  if (const auto* variable = std::get_if<VariableMetrics>(window.metrics.get())) {
    // Variable sizes are indexed by child index, so the window must lie inside them and each
    // window child must exist.
    if (window.end >= window.first && window.end <= variable->sizes.size() &&
        window.end - window.first == items.size()) {
      const float* sizes = variable->sizes.data() + window.first;
      // The window uses its own leading space and the metrics' gap, with no fill distribution,
      // alignment or overflow policy.
      place_linear_children(container, box, horizontal, items, window.leading_space, variable->gap,
                            [&](std::size_t k) { return sizes[k]; }, pass);
      return true;
    }
  } else if (const auto* uniform = std::get_if<UniformMetrics>(window.metrics.get())) {
    // Uniform metrics check only that the window ends within the item count; every item gets the
    // same extent.
    if (window.end <= uniform->item_count) {
      const float extent = uniform->item_extent;
      place_linear_children(container, box, horizontal, items, window.leading_space, uniform->gap,
                            [&](std::size_t) { return extent; }, pass);
      return true;
    }
  }
  push_layout_warning(pass, container.id(), LayoutWarningCode::VirtualizationFallback,
                      warning_text::kWindowMismatch);
  return false;
}

}  // namespace

// Fill items add their weight (negatives as 0), other items their base; Fill bases are left out
// because their space comes from the fill distribution.
LinearTotals linear_totals(std::span<const LinearItem> items, bool horizontal) {
  LinearTotals t;
  for (const LinearItem& item : items) {
    const ChildPlacement& p = item.node.placement();
    if (p.main.kind == MainLength::Kind::Fill) {
      t.weight += max0(p.main.value);
    } else {
      t.fixed += item.base;
    }
    t.margins += lead_margin(p.margins, horizontal) + trail_margin(p.margins, horizontal);
  }
  return t;
}

void layout_linear_container(LayoutNode container, Rect box, bool horizontal, LayoutPass& pass) {
  const std::size_t n = container.child_count();
  // Besides placing nothing, this keeps n - 1 in gap_total from wrapping.
  if (n == 0) return;
  const ContainerLayout& layout = container.layout();
  const float main_extent = max0(horizontal ? box.x1 - box.x0 : box.y1 - box.y0);
  const float g = max0(layout.spacing);

  if (const auto it = pass.engine.materialized.find(container.id()); it != pass.engine.materialized.end()) {
    // Copy: laying out the children may touch the map.
    const MaterializedWindow window = it->second;
    // A window without metrics, or one that does not match them, falls through to the full layout.
    if (window.metrics && layout_window(container, box, horizontal, main_extent, window, pass)) return;
  }

  auto items = size_linear_children(container, 0, n, main_extent, horizontal, pass);
  const auto [weight_total, fixed_total, margin_total] = linear_totals(items, horizontal);
  const float gap_total = static_cast<float>(n - 1) * g;
  // Fill items split what fixed sizes, margins and gaps leave. Example: width 300, one Fixed 100,
  // Fill weights 1 and 2, spacing 10: 180 is left, split 60 and 120.
  if (weight_total > 0.0f) {
    distribute_fill_space(horizontal, max0(main_extent - fixed_total - margin_total - gap_total), weight_total, items,
                          pass.engine.scratch_indices);
  }
  float used = gap_total + margin_total;
  for (const LinearItem& item : items) used += item.effective();

  if (used > main_extent) {
    // Borrow the scratch sizes; nested containers laid out below borrow the
    // (then empty) scratch vector in turn.
    std::vector<float> sizes = std::move(pass.engine.scratch_sizes);
    sizes.clear();
    for (const LinearItem& item : items) sizes.push_back(item.effective());
    apply_linear_overflow_policy(pass, layout.overflow, container.id(), horizontal, main_extent, gap_total, items,
                                 sizes);
    float new_used = gap_total + margin_total;
    for (const float s : sizes) new_used += s;
    // Alignment uses the sizes after the policy, so free space is 0 while the children still
    // overflow.
    const auto d = distribute_main_axis(layout.main_alignment, main_extent, new_used, g, n);
    place_linear_children(container, box, horizontal, items, d.leading, d.gap,
                          [&](std::size_t k) { return sizes[k]; }, pass);
    // Recorded only when the policy did not make the children fit, as under Scroll or when
    // minimums stop the shrinking.
    if (new_used > main_extent) {
      record_node_overflow(pass, container.id(), layout.overflow, horizontal, !horizontal);
    }
    // The buffer goes back only if it is at least as large as whatever a nested container returned
    // meanwhile, so the larger allocation is kept.
    if (sizes.capacity() >= pass.engine.scratch_sizes.capacity()) {
      sizes.clear();
      pass.engine.scratch_sizes = std::move(sizes);
    }
  } else {
    const auto d = distribute_main_axis(layout.main_alignment, main_extent, used, g, n);
    place_linear_children(container, box, horizontal, items, d.leading, d.gap,
                          [&](std::size_t k) { return items[k].effective(); }, pass);
  }
}

// Fill counts 0 on the main axis and the whole available cross on the cross axis; both totals are
// capped at the available maximum. Example: a row, spacing 5, max width 200, max height over 20, a
// Fixed 50 child measured under 20 high and an Auto child measured 30 by 20, both with Auto cross:
// 85 by 20.
Size measure_linear_children(bool horizontal, ChildList children, LayoutConstraints inner, float spacing,
                             LayoutPass& pass) {
  if (children.empty()) return {};
  const float avail_main = horizontal ? inner.max_width : inner.max_height;
  const float avail_cross = horizontal ? inner.max_height : inner.max_width;
  float main_total = 0.0f;
  float cross_max = 0.0f;
  for (const LayoutNode child : children) {
    const ChildPlacement& p = child.placement();
    const Size m = measure_node_cached(child, p.constraints, pass);
    float main = 0.0f;
    switch (p.main.kind) {
      case MainLength::Kind::Fixed: main = p.main.value; break;
      case MainLength::Kind::Fraction: main = limit(p.main.value, 0.0f, 1.0f) * avail_main; break;
      case MainLength::Kind::Auto: main = main_of(m, horizontal); break;
      case MainLength::Kind::Fill: main = 0.0f; break;
    }
    main = clamp_size(pass, child.id(), p.constraints, main, horizontal);
    float cross = 0.0f;
    switch (p.cross.kind) {
      case CrossLength::Kind::Fixed: cross = p.cross.value; break;
      case CrossLength::Kind::Fill: cross = avail_cross; break;
      case CrossLength::Kind::Auto: cross = cross_of(m, horizontal); break;
    }
    cross = clamp_size(pass, child.id(), p.constraints, cross, !horizontal);
    main_total += main + lead_margin(p.margins, horizontal) + trail_margin(p.margins, horizontal);
    const float candidate = cross + lead_margin(p.margins, !horizontal) + trail_margin(p.margins, !horizontal);
    // A NaN cross size is skipped so it does not replace the running maximum.
    if (!std::isnan(candidate)) cross_max = std::max(cross_max, candidate);
  }
  main_total += static_cast<float>(children.size() - 1) * max0(spacing);
  // A NaN total falls back to the available size instead of being returned.
  const float main = std::isnan(main_total) ? avail_main : std::fmin(avail_main, main_total);
  const float cross = std::isnan(cross_max) ? avail_cross : std::fmin(avail_cross, cross_max);
  return horizontal ? Size{main, cross} : Size{cross, main};
}

}  // namespace corvane::gui::layout_core::engine
