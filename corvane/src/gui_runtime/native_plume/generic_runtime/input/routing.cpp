/*
 * Routes a window's input events to its runtime controller through WindowInputPort, then decides
 * what scene rebuild, repaint or redraw each outcome needs. The pointer position, cursor kind,
 * modifier bits, a pending coalesced wheel step and a pending paste ticket live in w.input and are
 * shared by all handlers. Moves over GPU-surface hover targets only move hover lines. Vertical
 * wheel steps over coalescing targets are summed until deliver_coalesced_wheel sends them. Key
 * presses pass through a fixed chain: text-edit shortcuts, caret moves, space, plain editing keys,
 * the shortcut resolver, typed text, then Backspace and Delete by keyval. A paste records a
 * ticket, and only the answer carrying that ticket is inserted.
 */
#include "gui_runtime/native_plume/generic_runtime/input/routing.h"

#include <gdk/gdk.h>

#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/gpu_surface/compositing.h"
#include "gui_runtime/native_plume/generic_runtime/render_profile.h"
#include "gui_runtime/native_plume/generic_runtime/scene/display_list.h"
#include "support/slog.h"
#include "support/utf8_text.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

using gui::widget::NavigationKey;
using gui::widget::TextEditCommand;
using input::Key;
using input::LogicalPoint;

namespace {

// Null when the window has no controller; every handler below returns early on a null port.
input::WindowInputPort* port_of(GenericRuntimeWindow& w) { return w.controller ? w.controller->input() : nullptr; }

std::span<const gpu_surface::SurfaceHoverTarget> targets_of(const GenericRuntimeWindow& w) {
  // An empty span when there is no scene stage, so every target lookup misses.
  return w.stages.scene ? w.stages.scene->hover_targets() : std::span<const gpu_surface::SurfaceHoverTarget>{};
}

bool finite(LogicalPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool contains(const gui::layout_core::Rect& r, LogicalPoint p) {
  // Bounds are inclusive: a rect spanning 0..100 contains x = 100.
  return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// The first target of the frame containing the point (edges included) that
// `wanted` accepts.
template <class Pred>
const gpu_surface::SurfaceHoverTarget* target_at(const GenericRuntimeWindow& w, LogicalPoint p, Pred wanted) {
  // A non-finite point matches nothing. Among overlapping targets, the earliest in frame order
  // wins.
  if (!finite(p)) return nullptr;
  for (const auto& t : targets_of(w)) {
    if (wanted(t) && contains(t.rect, p)) return &t;
  }
  return nullptr;
}

bool in_hover_cursor_target(const GenericRuntimeWindow& w, LogicalPoint p) {
  return target_at(w, p, [](const auto& t) { return t.hover_cursor.has_value(); }) != nullptr;
}

bool in_coalescing_target(const GenericRuntimeWindow& w, LogicalPoint p) {
  return target_at(w, p, [](const auto& t) { return t.coalesce_wheel; }) != nullptr;
}

void mark_gpu_surface_layer(GenericRuntimeWindow& w) {
  w.scene.gpu_surface_layer_dirty = true;
  w.scene.composited_base_dirty = true;
}

// Removes the hover lines of the surfaces whose rectangle contains the point.
bool clear_hover_lines_at(GenericRuntimeWindow& w, LogicalPoint p) {
  // The request is copied into a new shared object before clearing. Other holders of the old
  // pointer keep the old request, and the copy replaces it only when clearing changed something.
  input::WindowInputPort* port = port_of(w);
  gui::paint::PaintPlan* plan = port ? port->hover_plan() : nullptr;
  if (plan == nullptr || !finite(p)) return false;
  bool changed = false;
  for (auto& item : plan->items) {
    auto* surface = std::get_if<gui::paint::item::GpuSurface>(&item);
    if (surface == nullptr || !surface->request || !contains(surface->request->rect, p)) continue;
    auto edited = std::make_shared<gui::paint::GpuSurfaceRequest>(*surface->request);
    if (gpu_surface::clear_hover_overlays(*edited)) {
      surface->request = std::move(edited);
      changed = true;
    }
  }
  if (changed) mark_gpu_surface_layer(w);
  return changed;
}

void set_cursor_kind(GenericRuntimeWindow& w, std::uint8_t kind) {
  // No platform call is made when the kind is unchanged, so a stream of moves over one widget sets
  // the cursor once.
  if (w.input.cursor_kind == kind) return;
  w.input.cursor_kind = kind;
  if (w.window) w.window->set_cursor(kind);
}

void forget_pointer(GenericRuntimeWindow& w) {
  // Kind 0 is also what update_cursor uses when no pointer is known.
  w.input.pointer.reset();
  set_cursor_kind(w, 0);
}

// Runs one route; with the render profile on, times it and reports it.
template <class Route>
RuntimeEffects profiled_route(std::string_view reason, Route&& route, bool always_routed = false) {
  // Without profiling the route simply runs. With profiling, always_routed makes the report count
  // the route as routed whatever its effects say.
  if (!render_profile_enabled()) return route();
  const auto start = std::chrono::steady_clock::now();
  RuntimeEffects e = route();
  emit_input_profile(reason, std::chrono::steady_clock::now() - start, always_routed || e.routed, e.redraw_requested,
                     e.repaint_requested);
  return e;
}

bool asks_for_frame(const RuntimeEffects& e) {
  return e.redraw_requested || e.repaint_requested || e.repaint || e.rebuild_deferred;
}

// Step 7 of a pointer move: what the move's effects ask of the scene.
void judge_move_effects(GenericRuntimeWindow& w, const RuntimeEffects& e, std::optional<LogicalPoint> old,
                        LogicalPoint now_at, Instant now) {
  WindowControllerPort& c = *w.controller;
  // No frame is asked for, so the scene and redraw state stay untouched.
  if (!asks_for_frame(e)) return;
  // With only repaint or rebuild_deferred set, a present is enough. A deferred rebuild also flags
  // a repaint for the next frame.
  if (!e.redraw_requested && !e.repaint_requested) {
    // Only a present (or a deferred view rebuild) is asked.
    if (e.rebuild_deferred) w.repaint_needed = true;
    request_redraw_once(w);
    return;
  }
  if (e.routed) {
    if (e.throttle_redraw) {
      // Throttling: a routed move that arrives less than one frame interval after last_rebuild
      // only flags the work and marks it throttled, and rebuilds nothing now.
      if (now - w.last_rebuild < frame_interval(w.options.target_frame_rate)) {
        w.repaint_needed = true;
        w.rebuild_needed = true;
        w.rebuild_throttled = true;
      } else if (e.rebuild_view_on_redraw) {
        // The view is rebuilt before the scene, so rebuild_scene works from the new view.
        c.rebuild_view();
        w.repaint_needed = false;
        w.rebuild_needed = false;
        w.last_rebuild = now;
        rebuild_scene(w);
      } else {
        w.rebuild_needed = false;
        w.last_rebuild = now;
        rebuild_scene(w);
      }
    } else {
      rebuild_scene(w);
    }
    request_redraw_once(w);
    return;
  }
  // The move was not routed. If no button is held and no drag preview shows, a move that stays
  // inside the local-hover target of the previous position only updates hover lines. It redraws
  // only when they changed.
  if (!c.pointer_held() && !c.drag_preview_shown() && old && finite(*old)) {
    const auto* target = target_at(w, *old, [](const auto& t) { return t.local_hover; });
    if (target != nullptr && contains(target->rect, now_at)) {
      if (update_hover(w, now_at)) request_redraw_once(w);
      return;
    }
  }
  // Every other case rebuilds the whole scene.
  rebuild_scene(w);
  request_redraw_once(w);
}

// Covers 0..31 and 127..159, so tab, newline and DEL never reach character().
bool is_control_character(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

void send_text_edit(input::WindowInputPort& port, TextEditCommand::Kind kind, bool extend, RuntimeEffects& effects,
                    bool& handled) {
  TextEditCommand command;
  command.kind = kind;
  command.extend = extend;
  const RuntimeEffects out = port.text_edit(std::move(command));
  runtime::controller::merge_outcome(effects, out);
  // handled reflects only this command's routed flag, while effects accumulates everything merged
  // so far.
  handled = out.routed;
}

// Step 2 of the keyboard rules: the text-edit shortcuts of Control or Super.
bool text_edit_shortcut(GenericRuntimeWindow& w, input::WindowInputPort& port, Key key, RuntimeEffects& effects) {
  // A true result means the key is consumed and the rest of the key chain is skipped.
  bool handled = false;
  switch (key) {
    case Key::A:
      send_text_edit(port, TextEditCommand::Kind::SelectAll, false, effects, handled);
      return handled;
    case Key::C:
      // Copy consumes the key even without a window or clipboard, so it never reaches the shortcut
      // resolver. No effects are merged.
      if (auto text = port.focused_text_value()) {
        if (w.window && w.window->has_clipboard()) w.window->set_clipboard_text(*text);
        return true;
      }
      return false;
    case Key::X:
      if (auto text = port.focused_text_value()) {
        // The selection goes only once the clipboard holds it; a failed
        // write leaves the text as it was.
        const bool written = !w.window || !w.window->has_clipboard() || w.window->set_clipboard_text(*text);
        if (!written) return true;
        send_text_edit(port, TextEditCommand::Kind::DeleteSelection, false, effects, handled);
        return handled;
      }
      return false;
    case Key::V: {
      // The read is asynchronous (a synchronous one would run the event
      // loop inside this handler): the text is inserted when it arrives.
      const std::optional<std::uint64_t> node = port.focused_node();
      if (!node || !port.focus_exposes_text() || !w.window || !w.window->has_clipboard()) return false;
      // Each request takes a fresh ticket, and pending_paste holds only the newest one. An answer
      // to an older request is later dropped as stale.
      const std::uint64_t ticket = w.input.next_ticket++;
      w.input.pending_paste = input::PendingPaste{ticket, *node};
      w.window->request_clipboard_text(ticket);
      return true;
    }
    case Key::Backspace:
      // With Control or Super, Backspace and Delete work by word. Their plain forms delete single
      // characters further down the chain.
      send_text_edit(port, TextEditCommand::Kind::DeleteWordBackward, false, effects, handled);
      return handled;
    case Key::Delete:
      send_text_edit(port, TextEditCommand::Kind::DeleteWordForward, false, effects, handled);
      return handled;
    default:
      return false;
  }
}

// Step 3: caret moves. Control moves by words and to the ends; Super moves
// by words with the arrows.
bool caret_move(input::WindowInputPort& port, Key key, std::uint32_t bits, RuntimeEffects& effects) {
  const bool control = (bits & input::kControlBit) != 0;
  const bool super = (bits & input::kSuperBit) != 0;
  const bool shift = (bits & input::kShiftBit) != 0;
  using K = TextEditCommand::Kind;
  K kind{};
  switch (key) {
    // Shift is passed as extend for every caret move, so the selection grows instead of the caret
    // just moving.
    case Key::ArrowLeft: kind = control || super ? K::WordLeft : K::MoveLeft; break;
    case Key::ArrowRight: kind = control || super ? K::WordRight : K::MoveRight; break;
    // Home and End ignore Control and Super; only Shift changes them.
    case Key::Home: kind = K::LineStart; break;
    case Key::End: kind = K::LineEnd; break;
    // Any other key is not a caret move, and the key chain continues.
    default: return false;
  }
  bool handled = false;
  send_text_edit(port, kind, shift, effects, handled);
  return handled;
}

// These compare the raw keyval, not the mapped key, so keypad Delete counts as Delete.
bool is_logical_backspace(std::uint32_t keyval) { return keyval == GDK_KEY_BackSpace; }
bool is_logical_delete(std::uint32_t keyval) { return keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete; }

}  // namespace

// Returns whether any hover line moved. The GPU-surface layer is marked dirty only then.
bool update_hover(GenericRuntimeWindow& w, LogicalPoint point) {
  input::WindowInputPort* port = port_of(w);
  gui::paint::PaintPlan* plan = port ? port->hover_plan() : nullptr;
  if (plan == nullptr) return false;
  const bool changed = gpu_surface::update_hover(*plan, point.x, point.y);
  if (changed) mark_gpu_surface_layer(w);
  return changed;
}

void refresh_hover_after_scene_rebuild(GenericRuntimeWindow& w) {
  input::WindowInputPort* port = port_of(w);
  gui::paint::PaintPlan* plan = port ? port->hover_plan() : nullptr;
  // Without a known pointer position there is nothing to refresh hover against.
  if (plan == nullptr || !w.input.pointer) return;
  scene::HoverRefreshState state;
  state.pointer = gui::layout_core::Point{w.input.pointer->x, w.input.pointer->y};
  state.pointer_held = w.controller->pointer_held();
  state.drag_preview_shown = w.controller->drag_preview_shown();
  if (scene::refresh_hover_after_rebuild(*plan, targets_of(w), state)) mark_gpu_surface_layer(w);
}

void update_cursor(GenericRuntimeWindow& w) {
  input::WindowInputPort* port = port_of(w);
  // With no pointer the cursor falls back to kind 0, even when there is no port.
  if (!w.input.pointer) {
    set_cursor_kind(w, 0);
    return;
  }
  if (port == nullptr) return;
  std::uint8_t kind = port->resolve_cursor(w.input.pointer->x, w.input.pointer->y);
  // Kinds at or above kCursorNotChosen collapse to 0.
  if (kind >= input::kCursorNotChosen) kind = 0;
  set_cursor_kind(w, kind);
}

void type_text(input::WindowInputPort& port, std::string_view text, RuntimeEffects& effects) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The loop relies on decode_one advancing pos past each decoded sequence.
    const long decoded = support::utf8::decode_one(text, pos);
    // A negative result (invalid UTF-8) becomes U+FFFD.
    const char32_t c = decoded < 0 ? U'\uFFFD' : static_cast<char32_t>(decoded);
    if (is_control_character(c)) continue;
    // Nothing is sent if effects are already routed on entry. Otherwise sending stops after the
    // first routed character: for "ab", if 'a' is routed, 'b' is never sent.
    if (effects.routed) return;
    runtime::controller::merge_outcome(effects, port.character(c));
  }
}

void handle_pointer_moved(GenericRuntimeWindow& w, LoopControl& loop, const input::PointerMoved& event) {
  input::WindowInputPort* port = port_of(w);
  // While a button is held the window keeps the pointer (an implicit grab)
  // and reports no crossing: with files offered for dragging out, the first
  // move beyond the window's edge is where the pointer leaves.
  if (port != nullptr && w.window && w.controller->pointer_held() && port->has_external_drag_payload()) {
    const PhysicalSize size = w.window->inner_size();
    if (event.x < 0.0 || event.y < 0.0 || event.x >= size.width || event.y >= size.height) {
      handle_pointer_left(w, loop);
      return;
    }
  }
  // A non-finite logical position forgets the pointer, and the cursor goes back to 0.
  const std::optional<LogicalPoint> at = input::logical_position(event.x, event.y, w.scale_factor);
  if (!at) {
    forget_pointer(w);
    return;
  }
  // The previous position is kept for the hover-target checks below. The new one is stored even
  // when there is no port.
  const std::optional<LogicalPoint> old = std::exchange(w.input.pointer, at);
  if (port == nullptr) return;
  WindowControllerPort& c = *w.controller;

  // Over a surface with a hover cursor the move only moves its hover line:
  // no routing through the tree and no scene rebuild.
  if (!c.pointer_held() && !c.drag_preview_shown() && in_hover_cursor_target(w, *at)) {
    update_hover(w, *at);
    update_cursor(w);
    request_redraw_once(w);
    return;
  }
  // On leaving a hover-cursor target, its lines at the old point are cleared. A redraw is
  // requested only if something was cleared.
  if (old && in_hover_cursor_target(w, *old)) {
    if (clear_hover_lines_at(w, *old)) {
      update_cursor(w);
      request_redraw_once(w);
    }
  }
  RuntimeEffects effects = profiled_route("pointer_move", [&] { return port->pointer_moved(at->x, at->y); });
  // The cursor is not re-resolved while a button is held, so a drag keeps the cursor it started
  // with.
  if (!c.pointer_held()) update_cursor(w);
  const Instant now = loop.now();
  // Due tick work is merged into the same effects before judging, so judge_move_effects sees
  // everything together.
  merge_due_tick(w, effects, now);
  judge_move_effects(w, effects, old, *at, now);
}

void handle_pointer_left(GenericRuntimeWindow& w, LoopControl& loop) {
  if (w.input.pointer) {
    // Hover lines are cleared at the last known position before that position is forgotten.
    if (clear_hover_lines_at(w, *w.input.pointer)) request_redraw_once(w);
  }
  forget_pointer(w);
  input::WindowInputPort* port = port_of(w);
  if (port == nullptr) return;
  // If a drag preview was hidden, a payload starts the external drag; without one, the scene is
  // rebuilt so the preview disappears. If no preview was shown, the launch is still attempted.
  if (port->hide_drag_preview()) {
    if (port->has_external_drag_payload()) {
      apply_runtime_effects(w, loop, port->launch_external_drag(w.stages.external_drag.get()));
    } else {
      rebuild_scene(w);
      request_redraw_once(w);
    }
    return;
  }
  apply_runtime_effects(w, loop, port->launch_external_drag(w.stages.external_drag.get()));
}

void handle_mouse_button(GenericRuntimeWindow& w, LoopControl& loop, const input::MouseButton& event) {
  input::WindowInputPort* port = port_of(w);
  // A known pointer position is needed. Buttons above 2 are ignored.
  if (port == nullptr || !w.input.pointer || event.button > 2) return;
  const LogicalPoint p = *w.input.pointer;
  const auto modifiers = input::packed_modifiers(w.input.modifiers);
  RuntimeEffects effects = profiled_route("pointer_button", [&] {
    return event.pressed ? port->pointer_press(p.x, p.y, event.button, modifiers)
                         : port->pointer_release(p.x, p.y, event.button, modifiers);
  });
  // The drag region of the main window's popup block moves the window.
  const auto& popup = w.options.settings.popup;
  // The window move starts only for an unrouted primary press on the main window, inside a
  // positive drag region. With a region height of 28, an unrouted press at y 10 starts the move.
  if (event.pressed && event.button == 0 && !effects.routed && !w.is_popup() && popup && popup->drag_region_height &&
      *popup->drag_region_height > 0.0f && p.y >= 0.0f && p.y <= *popup->drag_region_height && w.window) {
    // A failed move is only logged; the effects are applied either way.
    if (auto moved = w.window->begin_move_drag(); !moved) {
      slog::warn(kWindowTarget, fmt::format("corvane generic native plume: popup window drag failed: {}", moved.error()));
    }
  }
  apply_runtime_effects(w, loop, effects);
}

void handle_mouse_wheel(GenericRuntimeWindow& w, LoopControl& loop, const input::MouseWheel& event) {
  input::WindowInputPort* port = port_of(w);
  if (port == nullptr || !w.input.pointer) return;
  const LogicalPoint p = *w.input.pointer;
  const LogicalPoint d = input::convert_wheel_delta(event.delta, w.scale_factor);
  const input::ModifierBytes modifiers = input::modifier_bytes(w.input.modifiers);
  const bool coalescing = in_coalescing_target(w, p);

  // Mainly vertical steps over a coalescing target are summed instead of routed. Two steps of dy
  // -40 become one of -80, carrying the latest position and modifiers. Only hover and a redraw
  // happen now.
  if (coalescing && input::mainly_vertical(d.x, d.y)) {
    auto& pending = w.input.coalesced_wheel;
    if (!pending) {
      pending = input::CoalescedWheel{p, d, modifiers};
    } else {
      pending->position = p;
      pending->modifiers = modifiers;
      pending->delta.x += d.x;
      pending->delta.y += d.y;
    }
    update_hover(w, p);
    request_redraw_once(w);
    return;
  }
  // A step is negligible when neither axis dominates, for example both zero. rebuild_now is false
  // only for a negligible step over a coalescing target.
  const bool negligible = !input::mainly_vertical(d.x, d.y) && !input::mainly_horizontal(d.x, d.y);
  RuntimeEffects effects = profiled_route(
      "wheel", [&] { return port->wheel(p.x, p.y, d.x, d.y, modifiers, !(negligible && coalescing)); });

  // Finishing the step.
  merge_due_tick(w, effects, loop.now());
  if (!asks_for_frame(effects)) return;
  // Horizontal steps rebuild the scene. Vertical steps over a coalescing target only flag a
  // repaint, and all others rebuild.
  if (input::mainly_horizontal(d.x, d.y)) {
    rebuild_scene(w);
  } else if (coalescing) {
    w.repaint_needed = true;
  } else {
    rebuild_scene(w);
  }
  request_redraw_once(w);
}

bool deliver_coalesced_wheel(GenericRuntimeWindow& w) {
  // The pending step is emptied before anything else, so each sum is delivered at most once and is
  // dropped when no port exists. It is sent with rebuild_now false and always profiled as routed.
  std::optional<input::CoalescedWheel> step = std::exchange(w.input.coalesced_wheel, std::nullopt);
  input::WindowInputPort* port = port_of(w);
  if (!step || port == nullptr) return false;
  const RuntimeEffects out = profiled_route(
      "coalesced_wheel",
      [&] { return port->wheel(step->position.x, step->position.y, step->delta.x, step->delta.y, step->modifiers, false); },
      true);
  // True when the step was routed or asks for any frame work.
  return out.routed || out.redraw_requested || out.repaint_requested || out.repaint || out.rebuild_deferred;
}

void handle_modifiers_changed(GenericRuntimeWindow& w, LoopControl& loop, const input::ModifiersChanged& event) {
  // The bits are stored even without a port, so later key, button and wheel events see them.
  w.input.modifiers = event.bits;
  input::WindowInputPort* port = port_of(w);
  if (port == nullptr) return;
  apply_runtime_effects(w, loop, port->modifiers_changed(input::modifier_bytes(event.bits)));
}

void handle_key_pressed(GenericRuntimeWindow& w, LoopControl& loop, const input::KeyPressed& event) {
  input::WindowInputPort* port = port_of(w);
  if (port == nullptr) return;
  const Key key = input::map_key(event.keycode);
  const std::uint32_t bits = w.input.modifiers;
  const bool control = (bits & input::kControlBit) != 0;
  const bool super = (bits & input::kSuperBit) != 0;
  const bool alt = (bits & input::kAltBit) != 0;
  RuntimeEffects effects;

  if (key == Key::Unmapped) {
    // Repeats of unmapped keys are dropped. Non-repeats skip the chain and go straight to typed
    // text and the keyval checks.
    if (event.repeat) return;
  } else {
    // Returns early when accept_key_repeat rejects this press given last_repeat and the current
    // time.
    if (!input::accept_key_repeat(key, event.repeat, w.input.last_repeat, loop.now())) return;

    const auto finish = [&] { apply_runtime_effects(w, loop, effects); };
    if ((control || super) && text_edit_shortcut(w, *port, key, effects)) return finish();
    if (caret_move(*port, key, bits, effects)) return finish();
    // A space is typed only when a focused node exposes text. Otherwise the key continues to the
    // resolver.
    if (key == Key::Space && !control && !alt && !super && port->focused_node() && port->focus_exposes_text()) {
      type_text(*port, " ", effects);
      if (effects.routed) return finish();
    }
    // With text focus and no Control, Alt or Super: Enter and Tab go as navigation keys, Backspace
    // and Delete delete one character, and any other key types the event's text.
    if (!control && !alt && !super && port->focus_exposes_text()) {
      bool handled = false;
      switch (key) {
        case Key::Enter:
        case Key::Tab: {
          const RuntimeEffects out = port->navigation_key(input::navigation_code(key));
          runtime::controller::merge_outcome(effects, out);
          handled = out.routed;
          break;
        }
        case Key::Backspace:
          send_text_edit(*port, TextEditCommand::Kind::DeleteBackward, false, effects, handled);
          break;
        case Key::Delete:
          send_text_edit(*port, TextEditCommand::Kind::DeleteForward, false, effects, handled);
          break;
        default:
          type_text(*port, event.text, effects);
          handled = effects.routed;
          break;
      }
      if (handled) return finish();
    }
    // Whatever the chain did not consume goes to the shortcut resolver, with both its binding and
    // its navigation code.
    runtime::controller::merge_outcome(effects,
                                       port->shortcut_key(input::key_binding(key, bits), input::navigation_code(key)));
  }

  // Unrouted keys then try their text, and finally Backspace or Delete by keyval. An unmapped key
  // whose keyval is keypad Delete still reaches navigation_key(Delete).
  if (!effects.routed) type_text(*port, event.text, effects);
  if (!effects.routed) {
    if (is_logical_backspace(event.keyval)) {
      runtime::controller::merge_outcome(effects, port->navigation_key(NavigationKey::Backspace));
    } else if (is_logical_delete(event.keyval)) {
      runtime::controller::merge_outcome(effects, port->navigation_key(NavigationKey::Delete));
    }
  }
  apply_runtime_effects(w, loop, effects);
}

void handle_text_committed(GenericRuntimeWindow& w, LoopControl& loop, const input::TextCommitted& event) {
  input::WindowInputPort* port = port_of(w);
  // Empty commits are ignored.
  if (port == nullptr || event.text.empty()) return;
  RuntimeEffects effects;
  type_text(*port, event.text, effects);
  apply_runtime_effects(w, loop, effects);
}

void handle_clipboard_text(GenericRuntimeWindow& w, LoopControl& loop, const input::ClipboardText& event) {
  if (!w.input.pending_paste || w.input.pending_paste->ticket != event.ticket) return;  // a stale answer
  // A matching answer clears the pending paste whether or not its text is inserted.
  const input::PendingPaste paste = *std::exchange(w.input.pending_paste, std::nullopt);
  input::WindowInputPort* port = port_of(w);
  if (port == nullptr || !event.text || event.text->empty()) return;
  // The text is inserted only if focus is still on the node that asked and that node still exposes
  // text. Moving focus during the read drops the paste.
  if (port->focused_node() != std::optional<std::uint64_t>(paste.node) || !port->focus_exposes_text()) return;
  TextEditCommand command;
  command.kind = TextEditCommand::Kind::Insert;
  command.text = *event.text;
  apply_runtime_effects(w, loop, port->text_edit(std::move(command)));
}

void handle_external_drag_finished(GenericRuntimeWindow& w, LoopControl& loop,
                                   const input::ExternalDragFinished& event) {
  input::WindowInputPort* port = port_of(w);
  if (port == nullptr) return;
  // The drag id and result go straight to the controller, and its effects are applied like any
  // other outcome.
  apply_runtime_effects(w, loop, port->finish_external_drag(event.drag, event.result));
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
