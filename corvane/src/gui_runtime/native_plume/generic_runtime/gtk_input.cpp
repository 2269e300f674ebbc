// The input signals of a GTK window, turned into the runtime's window events:
// pointer motion, buttons, scrolling, crossings, keys through the input
// method, focus changes, and the window's clipboard and cursor.
#include <gtk/gtk.h>

#include <array>
#include <map>

#include "gui_runtime/native_plume/generic_runtime/clipboard.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/input/cursor_names.h"
#include "gui_runtime/native_plume/generic_runtime/input/keys.h"
#include "gui_runtime/native_plume/generic_runtime/input/pointer.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

namespace {

// The mask is added to both the window and the drawing area so GTK delivers these events; smooth
// scrolling is included so that `delta_x` and `delta_y` arrive.
constexpr GdkEventMask kInputEvents = static_cast<GdkEventMask>(
    GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
    GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
    GDK_ENTER_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);

// Any crossing mode not listed, such as a GTK-internal grab, becomes `Other`.
input::CrossingMode crossing_mode(GdkCrossingMode mode) {
  switch (mode) {
    case GDK_CROSSING_NORMAL: return input::CrossingMode::Normal;
    case GDK_CROSSING_GRAB: return input::CrossingMode::Grab;
    case GDK_CROSSING_UNGRAB: return input::CrossingMode::Ungrab;
    default: return input::CrossingMode::Other;
  }
}

// `GDK_NOTIFY_UNKNOWN` and any unlisted detail become `Unknown`.
input::CrossingDetail crossing_detail(GdkNotifyType detail) {
  switch (detail) {
    case GDK_NOTIFY_ANCESTOR: return input::CrossingDetail::Ancestor;
    case GDK_NOTIFY_VIRTUAL: return input::CrossingDetail::Virtual;
    case GDK_NOTIFY_INFERIOR: return input::CrossingDetail::Inferior;
    case GDK_NOTIFY_NONLINEAR: return input::CrossingDetail::Nonlinear;
    case GDK_NOTIFY_NONLINEAR_VIRTUAL: return input::CrossingDetail::NonlinearVirtual;
    default: return input::CrossingDetail::Unknown;
  }
}

// `GDK_BUTTON_PRESS` and any other type not listed are treated as a plain press.
input::ButtonEventKind button_event_kind(GdkEventType type) {
  switch (type) {
    case GDK_2BUTTON_PRESS: return input::ButtonEventKind::DoublePress;
    case GDK_3BUTTON_PRESS: return input::ButtonEventKind::TriplePress;
    case GDK_BUTTON_RELEASE: return input::ButtonEventKind::Release;
    default: return input::ButtonEventKind::Press;
  }
}

// `GDK_SCROLL_SMOOTH` maps to `Smooth`; the amount then comes from the deltas.
input::ScrollDirection scroll_direction(GdkScrollDirection d) {
  switch (d) {
    case GDK_SCROLL_UP: return input::ScrollDirection::Up;
    case GDK_SCROLL_DOWN: return input::ScrollDirection::Down;
    case GDK_SCROLL_LEFT: return input::ScrollDirection::Left;
    case GDK_SCROLL_RIGHT: return input::ScrollDirection::Right;
    default: return input::ScrollDirection::Smooth;
  }
}

// The cursors of each display, created once by CSS name; a theme without a
// name gives the default cursor.
GdkCursor* cursor_for(GdkDisplay* display, std::uint8_t kind) {
  // The cache lives for the process, and its cursors are never released. A failed lookup leaves
  // the slot null, so it is tried again on the next call.
  static std::map<GdkDisplay*, std::array<GdkCursor*, 12>> cache;
  auto [it, fresh] = cache.try_emplace(display);
  if (fresh) it->second.fill(nullptr);
  // Out-of-range kinds use slot 0; kind 20, for example, gets the cursor of kind 0.
  const std::size_t index = kind < 12 ? kind : 0;
  GdkCursor*& slot = it->second[index];
  if (slot == nullptr) {
    slot = gdk_cursor_new_from_name(display, input::cursor_css_name(kind));
    // Only kinds other than 0 fall back to "default"; if kind 0 has no cursor, null is returned.
    if (slot == nullptr && index != 0) slot = gdk_cursor_new_from_name(display, "default");
  }
  return slot;
}

// The clipboard callback reads the window through this shared pointer and drops the answer when it
// holds null; `ticket` is echoed back so the caller can match the reply.
struct ClipboardRequest {
  std::shared_ptr<GtkNativeWindow*> window;
  std::uint64_t ticket = 0;
};

}  // namespace

// The handlers are connected on the top-level window, while the area gets the same event mask.
// Preedit is off, so the input method delivers only finished text through "commit".
void GtkNativeWindow::connect_input() {
  GtkWidget* w = GTK_WIDGET(window_);
  gtk_widget_add_events(w, kInputEvents);
  gtk_widget_add_events(GTK_WIDGET(area_), kInputEvents);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(w, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(w, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(w, "scroll-event", G_CALLBACK(on_scroll), this);
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(on_leave), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(w, "key-release-event", G_CALLBACK(on_key_release), this);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(on_focus_out), this);
  im_ = gtk_im_multicontext_new();
  gtk_im_context_set_client_window(im_, gtk_widget_get_window(w));
  gtk_im_context_set_use_preedit(im_, FALSE);
  g_signal_connect(im_, "commit", G_CALLBACK(on_commit), this);
}

// Calling this again does nothing once `im_` is null. Handlers are disconnected before the context
// is released, so no commit can reach this window afterwards.
void GtkNativeWindow::disconnect_input() {
  if (im_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(im_, this);
  gtk_im_context_set_client_window(im_, nullptr);
  g_object_unref(im_);
  im_ = nullptr;
}

// Root coordinates are made relative to the area: its GdkWindow origin is subtracted, plus its
// allocation offset when the area draws into its parent's window. With x_root 500, origin 100 and
// allocation x 20, the value 380 is passed to `physical_coordinate` with the scale factor.
std::pair<double, double> GtkNativeWindow::area_position(double x_root, double y_root) const {
  GtkWidget* area = GTK_WIDGET(area_);
  int ox = 0, oy = 0;
  if (GdkWindow* gw = gtk_widget_get_window(area)) gdk_window_get_origin(gw, &ox, &oy);
  if (!gtk_widget_get_has_window(area)) {
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    ox += a.x;
    oy += a.y;
  }
  const int scale = gtk_widget_get_scale_factor(area);
  return {input::physical_coordinate(x_root - ox, scale), input::physical_coordinate(y_root - oy, scale)};
}

// Only a change is emitted, so the many motion events with unchanged modifiers add no events.
void GtkNativeWindow::report_modifiers(std::uint32_t bits) {
  if (bits == reported_modifiers_) return;
  reported_modifiers_ = bits;
  emit(WindowEvent{input::ModifiersChanged{bits}});
}

// Root coordinates are used because the handler sits on the top-level window while positions must
// be relative to the area. Returning TRUE stops further handling by GTK.
gboolean GtkNativeWindow::on_motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  w->report_modifiers(input::modifier_bits_from_gdk(e->state));
  const auto [x, y] = w->area_position(e->x_root, e->y_root);
  w->emit(WindowEvent{input::PointerMoved{x, y}});
  return TRUE;
}

// A button that `translate_button_event` rejects is swallowed without a modifier report. Each
// accepted press is kept for `begin_move_drag`.
gboolean GtkNativeWindow::on_button(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  const std::optional<input::ButtonChange> change = input::translate_button_event(button_event_kind(e->type), e->button);
  if (!change) return TRUE;
  w->report_modifiers(input::modifier_bits_from_gdk(e->state));
  if (change->pressed) w->last_press_ = LastPress{e->button, e->x_root, e->y_root, e->time};
  w->emit(WindowEvent{input::MouseButton{change->pressed, change->button}});
  return TRUE;
}

// The emulated flag lets `wheel_delta_from_scroll` tell pointer-emulated scrolls apart from real
// ones; when it gives no delta, nothing is emitted.
gboolean GtkNativeWindow::on_scroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  w->report_modifiers(input::modifier_bits_from_gdk(e->state));
  const bool emulated = gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(e));
  if (auto delta = input::wheel_delta_from_scroll(scroll_direction(e->direction), e->delta_x, e->delta_y, emulated)) {
    w->emit(WindowEvent{input::MouseWheel{*delta}});
  }
  return TRUE;
}

// FALSE lets GTK continue its own handling; only crossings accepted by `crossing_leaves` emit
// `PointerLeft`.
gboolean GtkNativeWindow::on_leave(GtkWidget*, GdkEventCrossing* e, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  if (input::crossing_leaves(crossing_mode(e->mode), crossing_detail(e->detail))) {
    w->emit(WindowEvent{input::PointerLeft{}});
  }
  return FALSE;
}

gboolean GtkNativeWindow::on_key_press(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  // These bits are computed from `e->state` together with this key, so a modifier key's own press
  // is counted.
  const std::uint32_t bits = input::modifier_bits_after_key(e->state, e->keyval, true);
  // The input method sees the press first; what it commits meanwhile is the
  // text of this press.
  w->capturing_commit_ = true;
  w->commit_.clear();
  // Without an input method, nothing counts as consumed and `commit_` stays empty.
  const bool consumed = w->im_ && gtk_im_context_filter_keypress(w->im_, e);
  w->capturing_commit_ = false;
  // `held_` decides whether the key was already down, so a second press without a release is sent
  // as a repeat.
  const bool repeat = w->held_.press(e->hardware_keycode);
  // The modifier change is emitted before the key press that caused it.
  w->report_modifiers(bits);
  input::KeyPressed press{e->hardware_keycode, e->keyval, repeat,
                          input::press_text(e->keyval, w->commit_, consumed, bits)};
  // Cleared again so that later commits made outside a key press start from empty.
  w->commit_.clear();
  w->emit(WindowEvent{std::move(press)});
  return TRUE;
}

// The release is also given to the input method but its result is ignored; no key event is
// emitted, only a possible modifier change.
gboolean GtkNativeWindow::on_key_release(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  w->held_.release(e->hardware_keycode);
  if (w->im_) gtk_im_context_filter_keypress(w->im_, e);
  w->report_modifiers(input::modifier_bits_after_key(e->state, e->keyval, false));
  return TRUE;
}

gboolean GtkNativeWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  if (w->im_) gtk_im_context_focus_in(w->im_);
  return FALSE;
}

gboolean GtkNativeWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  // Keys released while another window has the keyboard are never seen here.
  w->held_.clear();
  if (w->im_) gtk_im_context_focus_out(w->im_);
  // Modifiers are reported as none so none stay held after focus is lost.
  w->report_modifiers(0);
  return FALSE;
}

// Text the input method commits on its own, outside `on_key_press`, is emitted at once; during a
// press it is collected for that press.
void GtkNativeWindow::on_commit(GtkIMContext*, const gchar* text, gpointer self) {
  auto* w = static_cast<GtkNativeWindow*>(self);
  if (text == nullptr) return;
  if (w->capturing_commit_) {
    w->commit_ += text;
  } else {
    w->emit(WindowEvent{input::TextCommitted{text}});
  }
}

// Success means only that the writer returned a value.
bool GtkNativeWindow::set_clipboard_text(const std::string& text) {
  return clipboard::gtk_clipboard_writer().write_text(text).has_value();
}

// The text arrives later through the callback; `request` is owned by that callback from here on.
void GtkNativeWindow::request_clipboard_text(std::uint64_t ticket) {
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(gtk_widget_get_display(GTK_WIDGET(window_)),
                                                          GDK_SELECTION_CLIPBOARD);
  auto* request = new ClipboardRequest{alive_, ticket};
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        // Taking ownership first frees the request on every path, including when the window is
        // gone.
        std::unique_ptr<ClipboardRequest> r(static_cast<ClipboardRequest*>(data));
        GtkNativeWindow* window = *r->window;
        if (window == nullptr) return;
        // A null text still produces an answer for the ticket, with no text.
        input::ClipboardText answer{r->ticket, std::nullopt};
        if (text != nullptr) answer.text = std::string(text);
        window->emit(WindowEvent{std::move(answer)});
      },
      request);
}

// Before the window is realized there is no GdkWindow, and this does nothing.
void GtkNativeWindow::set_cursor(std::uint8_t kind) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gw == nullptr) return;
  gdk_window_set_cursor(gw, cursor_for(gdk_window_get_display(gw), kind));
}

// The most recent press of any button is used, however old it is; without one, the call fails with
// a message.
std::expected<void, std::string> GtkNativeWindow::begin_move_drag() {
  if (!last_press_) return std::unexpected(std::string("no button press to move the window with"));
  gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), static_cast<gint>(last_press_->x_root),
                             static_cast<gint>(last_press_->y_root), last_press_->time);
  return {};
}

std::optional<PhysicalRect> GtkNativeWindow::outer_rect() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gw == nullptr) return std::nullopt;
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  // The scale is at least 1. Frame extents are multiplied by it, so 800x600 at scale 2 becomes
  // 1600x1200, and negative sizes become 0.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
  return PhysicalRect{r.x * scale, r.y * scale,
                      PhysicalSize{static_cast<std::uint32_t>(std::max(0, r.width * scale)),
                                   static_cast<std::uint32_t>(std::max(0, r.height * scale))}};
}

// Without a GdkWindow the window counts as not minimized.
bool GtkNativeWindow::minimized() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  return gw != nullptr && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool GtkNativeWindow::in_front() const { return gtk_window_is_active(window_); }

void GtkNativeWindow::bring_to_front() { gtk_window_present(window_); }

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
