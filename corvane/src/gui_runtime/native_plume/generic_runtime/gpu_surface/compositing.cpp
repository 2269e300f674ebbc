/*
 * Works out which parts of each GPU surface are visible and which surface the pointer is over,
 * using the paint plan's items in paint order, where later items are painted on top. Opaque fills
 * painted after a surface, with alpha at least kOccluderMinAlpha, are subtracted from its
 * rectangle; collect_surface_hover_targets keeps one target per remaining piece for the input
 * handling. update_hover finds the topmost hovered surface with find_gpu_surface_at and edits
 * copies of the shared requests through update_hover_overlay or clear_hover_overlays. A copy goes
 * into the plan only when its overlays actually changed.
 */
#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "runtime/controller/hit_order.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface {

namespace item = gui::paint::item;
using runtime::controller::rect_is_drawable;

namespace {

// Larger minimum and smaller maximum; std::fmax and std::fmin let a NaN give
// way to the other value.
Rect intersect(const Rect& a, const Rect& b) {
  return {std::fmax(a.x0, b.x0), std::fmax(a.y0, b.y0), std::fmin(a.x1, b.x1), std::fmin(a.y1, b.y1)};
}

// A NaN side fails the comparison, so a rectangle with a NaN side has no area.
bool has_area(const Rect& r) { return r.x1 - r.x0 > 0.0f && r.y1 - r.y0 > 0.0f; }

// Edges count as inside.
bool inside(const Rect& r, float x, float y) { return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1; }

// Gives null both for items that are not surfaces and for surfaces without a request.
const GpuSurfaceRequest* request_of(const PaintPrimitive& p) {
  const auto* s = std::get_if<item::GpuSurface>(&p);
  return s ? s->request.get() : nullptr;
}

// The opaque rectangles of the items after a surface, as they are (the
// subtraction cuts them).
std::vector<Rect> opaque_drawable_rects(std::span<const PaintPrimitive> later) {
  std::vector<Rect> out;
  for (const PaintPrimitive& p : later) {
    if (const auto* f = std::get_if<item::FillRect>(&p)) {
      // Unlike collect_surface_occluders, rectangles that are not drawable are dropped here.
      if (f->color.a >= kOccluderMinAlpha && rect_is_drawable(f->rect)) out.push_back(f->rect);
    } else if (const auto* set = std::get_if<item::FillRectSet>(&p)) {
      if (set->color.a < kOccluderMinAlpha || !set->rects) continue;
      for (const Rect& r : *set->rects)
        if (rect_is_drawable(r)) out.push_back(r);
    }
  }
  return out;
}

}  // namespace

std::vector<Rect> collect_surface_occluders(const Rect& surface, std::span<const PaintPrimitive> later) {
  std::vector<Rect> out;
  const auto keep = [&](const Rect& r) {
    // A fill spanning x 80 to 150 over a surface spanning x 0 to 100 is cut to x 80 to 100.
    const Rect cut = intersect(surface, r);
    if (has_area(cut)) out.push_back(cut);
  };
  for (const PaintPrimitive& p : later) {
    if (const auto* f = std::get_if<item::FillRect>(&p)) {
      if (f->color.a >= kOccluderMinAlpha) keep(f->rect);
    } else if (const auto* set = std::get_if<item::FillRectSet>(&p)) {
      if (set->color.a < kOccluderMinAlpha || !set->rects) continue;
      for (const Rect& r : *set->rects) keep(r);
    }
  }
  return out;
}

std::vector<Rect> subtract_rects(const Rect& rect, std::span<const Rect> occluders) {
  // Starts from the whole rectangle; each occluder splits every piece it overlaps and leaves the
  // others as they are.
  std::vector<Rect> pieces{rect};
  std::vector<Rect> next;
  for (const Rect& occluder : occluders) {
    // Once the rectangle is fully covered, the remaining occluders cannot change the result.
    if (pieces.empty()) break;
    next.clear();
    for (const Rect& piece : pieces) {
      const Rect i = intersect(piece, occluder);
      if (!has_area(i)) {
        next.push_back(piece);
        continue;
      }
      // The top and bottom parts span the whole width of the piece, and the left and right parts
      // cover only the overlap's rows, so no two parts overlap. For example, piece (0,0,10,10)
      // with overlap (3,4,6,8) gives (0,0,10,4), (0,8,10,10), (0,4,3,8) and (6,4,10,8).
      const Rect parts[4] = {
          {piece.x0, piece.y0, piece.x1, i.y0},  // top
          {piece.x0, i.y1, piece.x1, piece.y1},  // bottom
          {piece.x0, i.y0, i.x0, i.y1},          // left
          {i.x1, i.y0, piece.x1, i.y1},          // right
      };
      for (const Rect& part : parts)
        if (has_area(part)) next.push_back(part);
    }
    // Swapping keeps both vectors' storage for the next occluder.
    pieces.swap(next);
  }
  return pieces;
}

std::optional<SurfaceHoverTarget> surface_hover_target(const GpuSurfaceRequest& request) {
  if (!rect_is_drawable(request.rect) || !validate_gpu_surface(request.content)) return std::nullopt;
  // A request with neither a hover cursor nor either input flag gives no target.
  if (!request.hover_cursor && !request.local_hover && !request.coalesce_wheel) return std::nullopt;
  return SurfaceHoverTarget{request.hover_cursor, request.rect, request.local_hover, request.coalesce_wheel};
}

void collect_surface_hover_targets(std::span<const PaintPrimitive> items, std::vector<SurfaceHoverTarget>& targets) {
  targets.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const GpuSurfaceRequest* request = request_of(items[i]);
    if (!request) continue;
    const std::optional<SurfaceHoverTarget> target = surface_hover_target(*request);
    if (!target) continue;
    // Only items after index i are painted over this surface, so only they can hide it.
    const std::vector<Rect> occluders = opaque_drawable_rects(items.subspan(i + 1));
    // A fully hidden surface yields no pieces and so adds no targets.
    for (const Rect& piece : subtract_rects(target->rect, occluders)) {
      SurfaceHoverTarget t = *target;
      t.rect = piece;
      targets.push_back(t);
    }
  }
}

std::optional<std::size_t> find_gpu_surface_at(std::span<const PaintPrimitive> items, float x, float y) {
  // A non-finite pointer position never hits a surface.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  // Walks from the last item, which is painted topmost; the `i-- > 0` form stops after index 0
  // without wrapping the unsigned index.
  for (std::size_t i = items.size(); i-- > 0;) {
    const GpuSurfaceRequest* r = request_of(items[i]);
    if (!r || !r->hover_cursor || !rect_is_drawable(r->rect) || !inside(r->rect, x, y)) continue;
    if (!validate_gpu_surface(r->content)) continue;
    return i;
  }
  return std::nullopt;
}

bool clear_hover_overlays(GpuSurfaceRequest& request) {
  return std::erase_if(request.overlays,
                       [](const SurfaceOverlay& o) { return std::holds_alternative<overlay::HoverLine>(o); }) > 0;
}

bool update_hover_overlay(GpuSurfaceRequest& request, float x, float y) {
  if (!request.hover_cursor) return false;
  const Rect& rect = request.rect;
  // For example, a rect from x 100 to 300 with the pointer at x 150 gives 0.25. A zero width makes
  // this NaN or infinite, which the check below catches.
  const float ratio = (x - rect.x0) / (rect.x1 - rect.x0);
  if (!rect_is_drawable(rect) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(ratio))
    return clear_hover_overlays(request);
  // A pointer past an edge pins the line there; x 310 on the rect above gives ratio 1.
  const overlay::HoverLine line{std::clamp(ratio, 0.0f, 1.0f), request.hover_cursor->color,
                                request.hover_cursor->width};
  std::size_t lines = 0;
  const overlay::HoverLine* only = nullptr;
  for (const SurfaceOverlay& o : request.overlays)
    if (const auto* h = std::get_if<overlay::HoverLine>(&o)) {
      ++lines;
      only = h;
    }
  // Nothing changes only when there is exactly one hover line and it equals the new one. No line,
  // several lines or a different line all lead to a replacement.
  if (lines == 1 && *only == line) return false;
  clear_hover_overlays(request);
  request.overlays.emplace_back(line);
  return true;
}

bool update_hover(gui::paint::PaintPlan& plan, float x, float y) {
  // The hit test runs once against the plan as it was before any edits in the loop.
  const std::optional<std::size_t> found = find_gpu_surface_at(plan.items, x, y);
  bool changed = false;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    auto* surface = std::get_if<item::GpuSurface>(&plan.items[i]);
    // Surfaces without a hover cursor never get a line, so they are skipped.
    if (!surface || !surface->request || !surface->request->hover_cursor) continue;
    const bool has_line = std::ranges::any_of(surface->request->overlays, [](const SurfaceOverlay& o) {
      return std::holds_alternative<overlay::HoverLine>(o);
    });
    if (found != i && !has_line) continue;  // nothing to clear; spare the copy
    // Edits a copy, so anything else holding the shared request keeps seeing the old one.
    auto edited = std::make_shared<GpuSurfaceRequest>(*surface->request);
    const bool item_changed = found == i ? update_hover_overlay(*edited, x, y) : clear_hover_overlays(*edited);
    // An unchanged copy is discarded and the plan keeps its original pointer.
    if (!item_changed) continue;
    surface->request = std::move(edited);
    changed = true;
  }
  return changed;
}

bool hover_target_contains(std::span<const SurfaceHoverTarget> targets, float x, float y) {
  // Targets that exist only because of the input flags do not count here.
  return std::ranges::any_of(targets,
                             [&](const SurfaceHoverTarget& t) { return t.hover_cursor && inside(t.rect, x, y); });
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::gpu_surface
