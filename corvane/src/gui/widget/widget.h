// The widget interface: the common header every widget embeds, the events it
// receives, the type-erased output it produces, the mapper that alone turns
// an output into an application message, and the operations (with their
// default answers) that registration, routing, focus and painting ask.
//
// The view tree is not generic over the application's message type: an
// output and a mapped message are type-erased values. Templates stay at the
// edge (`make_message_mapper`, `WidgetOutput::make`, `widget_cast`).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "gui/layout_core/engine/output.h"
#include "gui/layout_core/types.h"
#include "gui/node_id.h"
#include "gui/paint/plan.h"
#include "gui/theme/theme.h"

namespace corvane::gui::widget {

using layout_core::Rect;
using layout_core::Size;

// ---- Type identity --------------------------------------------------------

// One constant identity per concrete type for the life of the process: the
// address of a per-type tag. Types in anonymous namespaces of different
// translation units get different identities.
class TypeIdentity {
 public:
  constexpr TypeIdentity() = default;
  friend bool operator==(const TypeIdentity&, const TypeIdentity&) = default;

  template <class T>
  friend constexpr TypeIdentity type_identity_of();

 private:
  constexpr explicit TypeIdentity(const void* tag) : tag_(tag) {}
  const void* tag_ = nullptr;
};

namespace detail {
template <class T>
struct TypeTag {
  static constexpr char tag = 0;
};
}  // namespace detail

template <class T>
constexpr TypeIdentity type_identity_of() {
  return TypeIdentity(&detail::TypeTag<std::remove_cvref_t<T>>::tag);
}

// ---- Outputs and mappers --------------------------------------------------

// The output of a widget without data.
struct UnitOutput {};

// A shared, type-erased widget output. Mappers test its type identity.
class WidgetOutput {
 public:
  template <class T>
  static WidgetOutput make(T value) {
    using V = std::remove_cvref_t<T>;
    return WidgetOutput(type_identity_of<V>(), std::make_shared<const V>(std::move(value)));
  }
  static WidgetOutput unit() { return make(UnitOutput{}); }

  TypeIdentity type_id() const { return type_; }
  template <class T>
  bool holds() const {
    return type_ == type_identity_of<T>();
  }
  // The value when the output holds a T, else null.
  template <class T>
  const T* get() const {
    return holds<T>() ? static_cast<const T*>(value_.get()) : nullptr;
  }

 private:
  WidgetOutput(TypeIdentity type, std::shared_ptr<const void> value) : type_(type), value_(std::move(value)) {}
  TypeIdentity type_;
  std::shared_ptr<const void> value_;
};

// A type-erased application message; empty means none. Messages are copyable.
using ErasedMessage = std::any;

using MapperFunction = std::function<ErasedMessage(const WidgetOutput&)>;
// Optional and shared: a cloned tree shares its mappers.
using MessageMapper = std::shared_ptr<const MapperFunction>;

// Wraps `f` (const WidgetOutput&) -> std::optional<Msg> as a mapper.
template <class Msg, class F>
MessageMapper make_message_mapper(F f) {
  return std::make_shared<const MapperFunction>([f = std::move(f)](const WidgetOutput& out) -> ErasedMessage {
    std::optional<Msg> m = f(out);
    if (!m) return {};
    return ErasedMessage(std::move(*m));
  });
}

// The message of a mapper's answer, or none when it is empty or of another
// type.
template <class Msg>
std::optional<Msg> take_message(ErasedMessage&& erased) {
  if (Msg* m = std::any_cast<Msg>(&erased)) return std::move(*m);
  return std::nullopt;
}

// ---- Header ---------------------------------------------------------------

// The size a widget declares. Layout measures it at `natural_size`.
struct SizeSpec {
  std::optional<float> baseline;
  Size min_size;
  Size natural_size;
  friend bool operator==(const SizeSpec&, const SizeSpec&) = default;
};

enum class FocusMode : std::uint8_t { NotFocusable = 0, Focusable = 1, TabStop = 2 };

// The common header every widget embeds.
struct WidgetLayout {
  SizeSpec size;
  NodeId id = 0;
  bool unclipped = false;  // painted without a clip scope
  bool focus_ring = true;
  bool visible = true;
  bool pointer_sensitive = false;  // a pointer target even when not focusable
  std::uint8_t role = 0;           // theme::StyleRole
  std::uint8_t tone = 0;           // theme::Tone
  // Interaction state, 0 or 1 each. The first six feed the style; all seven
  // are carried across rebuilds.
  std::uint8_t hovered = 0;
  std::uint8_t pressed = 0;
  std::uint8_t focused = 0;
  std::uint8_t selected = 0;
  std::uint8_t active = 0;
  std::uint8_t disabled = 0;
  std::uint8_t state_extra = 0;
  std::uint8_t focus_mode = 0;  // FocusMode

  theme::InteractionFlags interaction() const {
    return {hovered != 0, pressed != 0, focused != 0, selected != 0, active != 0, disabled != 0};
  }
  FocusMode focus() const { return static_cast<FocusMode>(focus_mode); }
};

// Copies the interaction bytes (hover, press, focus, selection, activity,
// disabled and the widget's extra state) that survive a rebuild.
inline void copy_state_bytes(WidgetLayout& to, const WidgetLayout& from) {
  to.hovered = from.hovered;
  to.pressed = from.pressed;
  to.focused = from.focused;
  to.selected = from.selected;
  to.active = from.active;
  to.disabled = from.disabled;
  to.state_extra = from.state_extra;
}

// ---- Events ---------------------------------------------------------------

enum class NavigationKey : std::uint8_t {
  Enter = 0,
  Tab = 1,
  Space = 2,
  Left = 3,
  Right = 4,
  Up = 5,
  Down = 6,
  Home = 7,
  End = 8,
  Backspace = 9,
  Delete = 10,
  None = 11,
};

// The payload of a text-edit event: owned text arrives as Insert.
struct TextEditCommand {
  enum class Kind : std::uint8_t {
    MoveLeft = 0,
    MoveRight = 1,
    WordLeft = 2,
    WordRight = 3,
    LineStart = 4,
    LineEnd = 5,
    SelectAll = 6,
    Insert = 7,
    DeleteBackward = 8,
    DeleteForward = 9,
    DeleteWordBackward = 10,
    DeleteWordForward = 11,
    DeleteSelection = 12,
  };
  Kind kind = Kind::Insert;
  bool extend = false;  // the four moves and the two line ends
  std::string text;     // Insert
};

struct PointerMoveEvent {
  float x = 0.0f;
  float y = 0.0f;
};
struct ModifiersEvent {
  bool ctrl_or_super = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const ModifiersEvent&, const ModifiersEvent&) = default;
};
// Button 0 primary, 1 secondary, 2 middle.
struct PointerButtonEvent {
  std::uint8_t button = 0;
  bool ctrl_or_super = false;
  bool shift = false;
  bool alt = false;
  float x = 0.0f;
  float y = 0.0f;
};
struct PointerPressEvent : PointerButtonEvent {};
// Sent before the PointerPress of a double click.
struct PointerDoublePressEvent : PointerButtonEvent {};
struct PointerReleaseEvent : PointerButtonEvent {};
// The pointer was released over this widget while another node was pressed.
struct DropEvent : PointerButtonEvent {};
struct WheelEvent {
  bool ctrl_or_super = false;
  bool shift = false;
  bool alt = false;
  float x = 0.0f;
  float y = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
};
struct FocusChangedEvent {
  bool gained = false;
};
struct NavigationKeyEvent {
  NavigationKey code = NavigationKey::None;
};
struct CharacterEvent {
  char32_t code_point = 0;
};
struct TextEditEvent {
  TextEditCommand command;
};

// The variant's index is the event kind code (0..10).
using WidgetEvent = std::variant<PointerMoveEvent, ModifiersEvent, PointerPressEvent, PointerDoublePressEvent,
                                 PointerReleaseEvent, DropEvent, WheelEvent, FocusChangedEvent, NavigationKeyEvent,
                                 CharacterEvent, TextEditEvent>;

// ---- The interface --------------------------------------------------------

class Widget {
 public:
  virtual ~Widget() = default;

  virtual std::unique_ptr<Widget> clone_box() const = 0;
  virtual TypeIdentity type_id() const = 0;
  // The concrete widget; read it through `widget_cast`.
  virtual const void* as_any() const = 0;
  virtual const WidgetLayout& layout() const = 0;
  virtual WidgetLayout& layout_mut() = 0;

  // The event is handed over: a text-edit string the widget does not keep is
  // freed with it.
  virtual std::optional<WidgetOutput> on_event(Rect, WidgetEvent) { return std::nullopt; }
  // `previous` is the previous frame's widget of the same node id.
  virtual void retain_state(const Widget& previous) { (void)previous; }
  virtual bool is_stateful() const { return true; }
  virtual bool exposes_text() const { return false; }
  virtual bool accepts_wheel() const { return false; }
  virtual bool wants_pointer_moves() const { return true; }
  virtual bool tracks_hover_while_pressed() const { return true; }
  // A cursor code; 12 leaves the choice to the caller.
  virtual std::uint8_t cursor_icon(Rect, float x, float y) const {
    (void)x;
    (void)y;
    return 12;
  }
  virtual bool light_hover() const { return false; }
  virtual std::optional<std::string_view> copy_text() const { return std::nullopt; }
  virtual std::optional<std::string> text_value() const { return std::nullopt; }
  // Each answers whether the value was stored.
  virtual bool set_style_flag(bool) { return false; }
  virtual bool set_style_option(std::uint8_t) { return false; }
  virtual void paint(paint::PaintPlan&, Rect, const layout_core::engine::LayoutOutput&, const theme::Theme&) const {}
  virtual void paint_overlay(paint::PaintPlan&, Rect, const layout_core::engine::LayoutOutput&,
                             const theme::Theme&) const {}
};

// The concrete widget when `w` is a T, else null.
template <class T>
const T* widget_cast(const Widget& w) {
  return w.type_id() == type_identity_of<T>() ? static_cast<const T*>(w.as_any()) : nullptr;
}

// Implements the required operations of a copyable widget type `Derived`
// over an embedded header.
template <class Derived>
class WidgetBase : public Widget {
 public:
  std::unique_ptr<Widget> clone_box() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  TypeIdentity type_id() const override { return type_identity_of<Derived>(); }
  const void* as_any() const override { return static_cast<const Derived*>(this); }
  const WidgetLayout& layout() const override { return header_; }
  WidgetLayout& layout_mut() override { return header_; }

 protected:
  WidgetLayout header_;
};

}  // namespace corvane::gui::widget
