/*
 * Turns the converted view tree into the frame's display list. paint_frame_display_list resets the
 * list, points a PaintContext at the layout output and theme, recurses through paint_element_tree,
 * then appends debug outlines, so every call below relies on those two pointers being set. Each
 * node kind is dispatched to its own painter: widgets wrap their paint in their own clip, scroll
 * containers clip their children and honour the layout's virtualization window, and linear
 * containers stop at the first child lying past the clip. The context's scope is narrowed only on
 * entering a scroll container, and that narrowed copy is handed down the recursion.
 */
#include "gui/paint/traversal.h"

#include <algorithm>
#include <cmath>

#include "gui/layout_core/engine/engine.h"

namespace corvane::gui::paint {

using layout_core::ContainerKind;
using runtime::controller::clip_contains_node;
using runtime::controller::intersect_clip;
using theme::InteractionFlags;
using theme::resolve_widget_style;

namespace {

const Rect* rect_of(const LayoutOutput& output, NodeId id) { return output.rect_of(id); }

// A copy is returned, so the caller's context keeps the outer clip for the siblings that come
// after the scroll container.
PaintContext child_context(const PaintContext& ctx, const Rect& clip) {
  PaintContext child = ctx;
  child.scope = intersect_clip(ctx.scope, clip);
  return child;
}

void paint_styled_background(const tree::ContainerNode& c, const PaintContext& ctx, PaintPlan& list) {
  // Containers without a style paint no background; the highlight applies only to the node whose
  // id matches.
  if (!c.style) return;
  paint_container_background(list, c.id, *ctx.layout, *ctx.theme, static_cast<std::uint8_t>(c.style->role),
                             static_cast<std::uint8_t>(c.style->tone), ctx.highlighted == c.id);
}

// True when a Row or Column child inside a clip starts at or beyond the clip's
// far edge: children lie in order along the main axis, so the rest follow it.
bool past_clip(ContainerKind kind, const PaintContext& ctx, NodeId child) {
  if (!ctx.scope.has_clip) return false;
  if (kind != ContainerKind::Row && kind != ContainerKind::Column) return false;
  const Rect* r = rect_of(*ctx.layout, child);
  // A child with no laid-out rectangle doesn't end the loop; the clip test in paint_children
  // decides it.
  if (r == nullptr) return false;
  // With a clip whose x1 is 300, a Row child at x0 = 300 ends the walk, while one at x0 = 299 goes
  // on to the clip test.
  return kind == ContainerKind::Row ? r->x0 >= ctx.scope.clip.x1 : r->y0 >= ctx.scope.clip.y1;
}

// Children first..end of a linear list, stopping past the clip and skipping
// what the clip rejects.
void paint_children(const tree::ContainerNode& c, std::size_t first, std::size_t end, const PaintContext& ctx,
                    PaintPlan& list) {
  for (std::size_t i = first; i < end; ++i) {
    const tree::ViewNode& child = c.children[i].node;
    const NodeId id = child.id();
    // break ends every later sibling; children before the clip are skipped one by one by the test
    // below.
    if (past_clip(c.kind(), ctx, id)) break;
    if (clip_contains_node(ctx.scope, ctx.layout->rects, id)) paint_element_tree(child, ctx, list);
  }
}

void paint_scroll(const tree::ContainerNode& c, const PaintContext& ctx, PaintPlan& list) {
  // The background is painted before the clip is pushed, so the clip does not cut it.
  paint_styled_background(c, ctx, list);
  const Rect* rect = rect_of(*ctx.layout, c.id);
  // Without a rectangle nothing is pushed, so no unmatched PopClip can be emitted.
  if (rect == nullptr) return;
  const Rect clip = find_node_clip(c.id, *ctx.layout, *rect);
  push_clip(list, c.id, clip);
  const PaintContext inner = child_context(ctx, clip);
  if (!c.children.empty()) {
    const tree::ViewNode& first = c.children.front().node;
    // Only a first child that is a container, with a window recorded for this scroll, is painted
    // by index range. Both bounds are clamped to the child count: with 50 children, a window of
    // 40..60 paints 40..49, and 60..70 paints nothing.
    const auto window = ctx.layout->virtualized.find(c.id);
    const tree::ContainerNode* content = first.container();
    if (window != ctx.layout->virtualized.end() && content != nullptr) {
      paint_styled_background(*content, inner, list);
      const std::size_t n = content->children.size();
      const std::size_t lo = static_cast<std::size_t>(std::min<std::uint64_t>(window->second.first_index, n));
      const std::size_t hi = static_cast<std::size_t>(std::min<std::uint64_t>(window->second.end_index, n));
      if (lo < hi) paint_children(*content, lo, hi, inner, list);
    } else {
      // Otherwise the first child is painted whole under the pushed clip, with no clip test of its
      // own.
      paint_element_tree(first, inner, list);
    }
    // Later children are tested one by one against the narrowed scope, without the past-clip stop.
    for (std::size_t i = 1; i < c.children.size(); ++i) {
      const tree::ViewNode& child = c.children[i].node;
      if (clip_contains_node(inner.scope, ctx.layout->rects, child.id())) paint_element_tree(child, inner, list);
    }
  }
  pop_clip(list, c.id);
  // The thumb is drawn after the clip is popped, so it isn't cut by the scroll rectangle; the
  // first child is taken as the scrolled content.
  if (!c.children.empty())
    paint_vertical_scrollbar(list, c.id, c.children.front().node.id(), *ctx.layout, *ctx.theme,
                             ctx.scrollbar_hovered == c.id);
}

void paint_widget(const tree::WidgetNode& w, const PaintContext& ctx, PaintPlan& list) {
  const widget::WidgetLayout& h = w.widget->layout();
  const Rect* rect = rect_of(*ctx.layout, h.id);
  if (rect == nullptr) return;
  // A widget outside the current scope emits nothing, not even a clip pair.
  if (!clip_contains_node(ctx.scope, ctx.layout->rects, h.id)) return;
  // Unclipped widgets paint into the enclosing clip; the push and the pop use the same condition,
  // so they stay paired.
  if (!h.unclipped) push_clip(list, h.id, *rect);
  // A hidden widget keeps its clip scope but paints nothing.
  if (h.visible) w.widget->paint(list, *rect, *ctx.layout, *ctx.theme);
  if (!h.unclipped) pop_clip(list, h.id);
}

}  // namespace

// Checked as widget, container, chip, then layer; a node of none of these kinds paints nothing.
void paint_element_tree(const tree::ViewNode& node, const PaintContext& ctx, PaintPlan& list) {
  if (const auto* w = node.widget()) {
    paint_widget(*w, ctx, list);
  } else if (const auto* c = node.container()) {
    if (c->kind() == ContainerKind::Scroll) {
      paint_scroll(*c, ctx, list);
    } else {
      paint_styled_background(*c, ctx, list);
      // Non-scroll containers push no clip and pass the context on unchanged.
      paint_children(*c, 0, c->children.size(), ctx, list);
    }
  } else if (const auto* chip = node.chip()) {
    paint_chip(list, chip->id, chip->rect, chip->label, *ctx.theme, chip->role, chip->tone);
  } else if (const auto* l = node.layer()) {
    paint_styled_background(l->container, ctx, list);
    // Every layer child is tested against the clip; there is no past-clip stop because layer
    // children are not ordered along an axis.
    for (const tree::ChildSlot& slot : l->container.children)
      if (clip_contains_node(ctx.scope, ctx.layout->rects, slot.node.id())) paint_element_tree(slot.node, ctx, list);
  }
}

void paint_frame_display_list(const tree::ViewNode& root, const LayoutOutput& output, const theme::Theme& theme,
                              const PaintParams& params, PaintPlan& list) {
  reset_display_list(list, output, theme.base.packed());
  // scope stays default-constructed here; only scroll containers narrow it.
  PaintContext ctx;
  ctx.highlighted = params.highlighted;
  ctx.scrollbar_hovered = params.scrollbar_hovered;
  ctx.layout = &output;
  ctx.theme = &theme;
  paint_element_tree(root, ctx, list);
  // Debug outlines come last, so they are drawn over everything else.
  extend_display_list(output, list);
}

void extend_display_list(const LayoutOutput& output, PaintPlan& list) { push_debug_outlines(list, output.diagnostics); }

void push_clip(PaintPlan& list, NodeId owner, const Rect& rect) { list.items.emplace_back(item::PushClip{rect, owner}); }

void pop_clip(PaintPlan& list, NodeId owner) { list.items.emplace_back(item::PopClip{owner}); }

void paint_container_background(PaintPlan& list, NodeId owner, const LayoutOutput& output, const theme::Theme& theme,
                                std::uint8_t role, std::uint8_t tone, bool highlighted) {
  const Rect* r = output.rect_of(owner);
  if (r == nullptr) return;
  const theme::WidgetStyle style = resolve_widget_style(theme, role, tone, InteractionFlags{});
  if (highlighted) {
    list.items.emplace_back(item::FillRect{*r, owner, theme::mix(style.fill, theme.raised, theme.highlight_tint)});
    const float h = r->y1 - r->y0;
    // The bar's height is min(h, max(h - 16, 8)): h = 40 gives 24 (top at y0 + 8), h = 10 gives 8,
    // and h = 5 fills all 5.
    const float bar = std::fmin(h, std::fmax(h - 16.0f, 8.0f));
    const float top = r->y0 + (h - bar) * 0.5f;
    // A 3-pixel danger-coloured bar, inset 1 pixel from the left edge and centred vertically.
    list.items.emplace_back(item::FillRect{Rect{r->x0 + 1.0f, top, r->x0 + 4.0f, top + bar}, owner, theme.danger});
  } else {
    list.items.emplace_back(item::FillRect{*r, owner, style.fill});
  }
  // The border is stroked in both cases, after the fill.
  list.items.emplace_back(item::StrokeRect{*r, owner, style.border, 1.0f});
}

void paint_chip(PaintPlan& list, NodeId owner, const Rect& rect, const SharedText& label, const theme::Theme& theme,
                std::uint8_t role, std::uint8_t tone) {
  InteractionFlags flags;
  flags.active = true;
  if (!label) flags.selected = true;
  const theme::WidgetStyle style = resolve_widget_style(theme, role, tone, flags);
  // A chip without a label is painted as a selected, tone-filled rectangle only.
  if (!label) {
    list.items.emplace_back(item::FillRect{rect, owner, style.tone});
    return;
  }
  // The shadow is offset 4 right and 6 down in translucent black, and is painted first so it sits
  // under the chip.
  const Rect shadow{rect.x0 + 4.0f, rect.y0 + 6.0f, rect.x1 + 4.0f, rect.y1 + 6.0f};
  list.items.emplace_back(item::FillRect{shadow, owner, theme::Rgba{0, 0, 0, 96}});
  list.items.emplace_back(item::FillRect{rect, owner, theme::mix(style.fill, theme.raised, 0.3f)});
  list.items.emplace_back(item::StrokeRect{rect, owner, style.tone, 1.0f});

  const float h = rect.y1 - rect.y0;
  // The font size steps with the chip's height: 38 or more gives 18, 28 to 38 gives 14, and
  // anything lower gives 13.
  const float font = h >= 38.0f ? 18.0f : h >= 28.0f ? 14.0f : 13.0f;
  const Rect text_rect{rect.x0 + 10.0f, rect.y0 + 3.0f, rect.x1 - 10.0f, rect.y1 - 3.0f};
  item::Text text;
  text.baseline_given = true;
  // The baseline sits half the text box's height plus 0.35 font sizes below its top; a 40-high
  // chip has a text box 34 high and font size 18, which gives 17 + 6.3 = 23.3.
  text.baseline_offset = std::fmax((text_rect.y1 - text_rect.y0) * 0.5f + 0.35f * font, 0.0f);
  text.text = label;
  text.owner = owner;
  text.rect = text_rect;
  text.font_size = font;
  text.color = theme.text;
  list.items.emplace_back(std::move(text));
}

void paint_drag_preview(PaintPlan& list, const Rect& rect, const SharedText& label, const theme::Theme& theme) {
  // The preview is a Filled, Accent chip owned by kDragPreviewOwner rather than by any tree node.
  paint_chip(list, kDragPreviewOwner, rect, label, theme, static_cast<std::uint8_t>(theme::StyleRole::Filled),
             static_cast<std::uint8_t>(theme::Tone::Accent));
}

void paint_vertical_scrollbar(PaintPlan& list, NodeId scroll, NodeId content, const LayoutOutput& output,
                              const theme::Theme& theme, bool hovered) {
  const auto geometry = layout_core::engine::vertical_scrollbar_geometry(scroll, content, output);
  // When there is no geometry, no thumb is painted; otherwise the hover state selects the thumb
  // colour.
  if (!geometry) return;
  list.items.emplace_back(
      item::FillRect{geometry->thumb, scroll, hovered ? theme.accent_hover : theme.scrollbar_thumb});
}

// The clip is the node's own rectangle; the id and the layout output don't change it.
Rect find_node_clip(NodeId, const LayoutOutput&, const Rect& rect) { return rect; }

}  // namespace corvane::gui::paint
