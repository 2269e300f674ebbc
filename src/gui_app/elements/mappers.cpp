/*
 * Builds the message mappers that turn widget outputs into GuiMessage values. Nearly every mapper
 * comes from accepting, which ignores any output not of its expected type and otherwise calls a
 * lambda holding what the mapper captured: a path, a slot, a tag, a key or a ready message.
 * Messages meant for the folder browser are wrapped by browser into a FolderBrowser message, and
 * raw phase numbers become drag phases through browser_phase. map_output applies one mapper to one
 * output and extracts the GuiMessage from it.
 */
#include "gui_app/elements/mappers.h"

#include <utility>

#include "gui_app/widgets/row_events.h"
#include "gui_runtime/native_plume/widgets/icon_button.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/text_input/widget.h"

namespace ombrel::gui_app::elements {
namespace {

namespace cw = corvane::gui::widget;
namespace prim = corvane::widgets::primitives;
namespace np = corvane::gui_runtime::native_plume::widgets;
using BM = folder_browser::FolderBrowserMessage;
using Position = folder_browser::PointerPosition;

// A mapper that reads one output type `In` and builds the message with `f`.
template <class In, class F>
MessageMapper accepting(F f) {
  // The builder is moved into the lambda, so the mapper owns it and any captured strings for its
  // whole life.
  return cw::make_message_mapper<GuiMessage>([f = std::move(f)](const cw::WidgetOutput& out) -> std::optional<GuiMessage> {
    const In* value = out.get<In>();
    // An output of any other type yields no message rather than an error, so a mapper meant for
    // one widget type stays silent on others.
    if (value == nullptr) return std::nullopt;
    return f(*value);
  });
}

// Wraps any browser sub-message first in the browser message and then in the application's
// FolderBrowser message.
GuiMessage browser(auto sub) { return messages::FolderBrowser{BM{std::move(sub)}}; }

folder_browser::DragPhase browser_phase(std::uint32_t phase) {
  // 0 maps to Started, 1 to Moved, and every other value, 2 or 7 alike, to Ended.
  switch (phase) {
    case 0:
      return folder_browser::DragPhase::Started;
    case 1:
      return folder_browser::DragPhase::Moved;
    default:
      return folder_browser::DragPhase::Ended;
  }
}

// The drag phase of a push button outcome; none for a click or secondary press.
std::optional<std::uint32_t> push_phase(const np::PushButtonOutcome& p) {
  // Kinds numbered 0, 1 and 2 come back as phase numbers; a kind numbered 3 or higher yields none.
  auto k = static_cast<std::uint32_t>(p.kind);
  if (k <= 2) return k;
  return std::nullopt;
}

// A tag category is where a dragged tag pill lands: what a drop or a drop
// hover over it sends; nothing for any other action.
std::optional<GuiMessage> category_drop(const std::string& category, prim::BoxActionKind kind) {
  // Dropped sends the drop itself, DropHover the hover feedback.
  if (kind == prim::BoxActionKind::Dropped) return messages::DropTagOnCategory{category};
  if (kind == prim::BoxActionKind::DropHover) return messages::HoverTagDropCategory{category};
  return std::nullopt;
}

// A category's hit area: a drop target, and a toggle of the category when
// `toggles` (an empty category has nothing to fold).
MessageMapper category_target_mapper(std::string category, bool toggles) {
  return accepting<prim::BoxAction>(
      [category = std::move(category), toggles](const prim::BoxAction& a) -> std::optional<GuiMessage> {
        // Activation toggles the category only when the mapper was built with toggles.
        if (toggles && a.kind == prim::BoxActionKind::Activated) return messages::ToggleTagCategory{category};
        // Every other action, including activation of an empty category, becomes a drop message
        // when it is one and a Noop message otherwise, never none.
        return category_drop(category, a.kind).value_or(messages::Noop{});
      });
}

folder_browser::RenameEditEvent::Kind rename_kind(prim::text_input::TextInputEvent::Kind kind) {
  using K = prim::text_input::TextInputEvent::Kind;
  // Only Changed and Submitted keep their meaning; every other input event kind becomes Other.
  switch (kind) {
    case K::Changed:
      return folder_browser::RenameEditEvent::Kind::Changed;
    case K::Submitted:
      return folder_browser::RenameEditEvent::Kind::Submitted;
    default:
      return folder_browser::RenameEditEvent::Kind::Other;
  }
}

}  // namespace

MessageMapper message_mapper() {
  // Passes an emitted GuiMessage through unchanged.
  return accepting<GuiMessage>([](const GuiMessage& m) -> std::optional<GuiMessage> { return m; });
}

MessageMapper button_mapper(GuiMessage message) {
  // The styled text button and the icon button share the captured message.
  return cw::make_message_mapper<GuiMessage>(
      [message = std::move(message)](const cw::WidgetOutput& out) -> std::optional<GuiMessage> {
        // Any push button outcome, of every kind, and any icon button click send the same captured
        // message.
        if (out.holds<np::PushButtonOutcome>() || out.holds<np::IconButtonClick>()) return message;
        return std::nullopt;
      });
}

MessageMapper cell_button_mapper(GuiMessage message) {
  // The unit output carries no data; its arrival alone sends the captured message.
  return accepting<cw::UnitOutput>(
      [message = std::move(message)](const cw::UnitOutput&) -> std::optional<GuiMessage> { return message; });
}

MessageMapper splitter_mapper() {
  return accepting<prim::DragPhase>([](const prim::DragPhase& d) -> std::optional<GuiMessage> {
    // The drag phase goes out as its raw number with only the x coordinate, not mapped through
    // browser_phase.
    return messages::ResizeFolderBrowser{static_cast<std::uint32_t>(d.phase), d.x};
  });
}

MessageMapper collections_resize_mapper() {
  return accepting<prim::DragPhase>([](const prim::DragPhase& d) -> std::optional<GuiMessage> {
    // Unlike the splitter, this maps the phase through browser_phase and keeps both coordinates.
    return browser(BM::ResizeCollections{browser_phase(static_cast<std::uint32_t>(d.phase)), Position{d.x, d.y}});
  });
}

MessageMapper column_resize_mapper(std::string column_key) {
  return accepting<prim::DragPhase>([key = std::move(column_key)](const prim::DragPhase& d) -> std::optional<GuiMessage> {
    // The column key tells the browser which column's width the drag changes.
    return browser(BM::ResizeColumn{browser_phase(static_cast<std::uint32_t>(d.phase)), d.x, key});
  });
}

MessageMapper inline_edit_mapper() {
  return accepting<prim::text_input::TextInputEvent>(
      [](const prim::text_input::TextInputEvent& e) -> std::optional<GuiMessage> {
        // Every event carries the current text, so Changed keeps the rename buffer in step and
        // Submitted commits it.
        return browser(BM::RenameInput{folder_browser::RenameEditEvent{rename_kind(e.kind), e.text}});
      });
}

MessageMapper tag_entry_mapper() {
  return accepting<prim::text_input::TextInputEvent>(
      [](const prim::text_input::TextInputEvent& e) -> std::optional<GuiMessage> {
        // The tag entry sends the raw kind number with the text, not the three-way kind
        // rename_kind builds.
        return messages::SubmitTagEntry{static_cast<std::uint32_t>(e.kind), e.text};
      });
}

MessageMapper source_row_mapper(std::string menu_id, std::string source_id) {
  return accepting<np::PushButtonOutcome>(
      [menu_id = std::move(menu_id), source_id = std::move(source_id)](
          const np::PushButtonOutcome& p) -> std::optional<GuiMessage> {
        // A secondary click opens the menu for menu_id; every other outcome kind, drag phases
        // included, selects source_id.
        if (p.kind == np::PushButtonOutcome::Kind::SecondaryClick)
          return browser(BM::OpenSourceContextMenu{Position{p.x, p.y}, menu_id});
        return browser(BM::SelectSource{source_id});
      });
}

MessageMapper column_header_mapper(std::string sort_key, std::string drag_key) {
  return accepting<np::PushButtonOutcome>(
      [sort_key = std::move(sort_key), drag_key = std::move(drag_key)](
          const np::PushButtonOutcome& p) -> std::optional<GuiMessage> {
        // Activate is checked first, so it sorts and is never read as a drag phase of a column
        // move.
        if (p.kind == np::PushButtonOutcome::Kind::Activate) return browser(BM::SortBy{sort_key});
        if (auto phase = push_phase(p)) return browser(BM::MoveColumn{browser_phase(*phase), p.x, drag_key});
        // Outcomes that are neither activation nor phases 0..2 become a Noop message.
        return messages::Noop{};
      });
}

MessageMapper folder_row_mapper(std::string folder_path) {
  using K = widgets::FolderRowEvent::Kind;
  return accepting<widgets::FolderRowEvent>(
      [path = std::move(folder_path)](const widgets::FolderRowEvent& e) -> std::optional<GuiMessage> {
        // Each event kind becomes its own browser message, all carrying the captured folder path.
        switch (e.kind) {
          case K::Click:
            return browser(BM::ActivateFolder{path});
          case K::SecondaryPress:
            return browser(BM::OpenFolderContextMenu{Position{e.x, e.y}, path});
          case K::Drag:
            return browser(
                BM::FolderRowDrag{browser_phase(static_cast<std::uint32_t>(e.phase)), Position{e.x, e.y}, path});
          case K::Drop:
            return browser(BM::DropOnFolder{path});
          case K::Hover:
            return browser(BM::FolderRowHover{Position{e.x, e.y}, path});
        }
        // Reached only for a kind value outside the listed enumerators; such an event sends
        // nothing.
        return std::nullopt;
      });
}

MessageMapper sample_row_mapper(std::string sample_path) {
  using K = widgets::SampleRowEvent::Kind;
  return accepting<widgets::SampleRowEvent>(
      [path = std::move(sample_path)](const widgets::SampleRowEvent& e) -> std::optional<GuiMessage> {
        switch (e.kind) {
          case K::Click:
            // The click's modifiers travel with it, so the update can tell a plain click from an
            // extending one.
            return messages::SelectSample{path, e.modifiers};
          case K::SecondaryPress:
            return messages::OpenSampleContextMenu{path, e.x, e.y};
          case K::Drag:
            // The drag phase goes out as its raw number, with the pointer position.
            return messages::BeginSampleDrag{path, static_cast<std::uint32_t>(e.phase), e.x, e.y};
        }
        return std::nullopt;
      });
}

MessageMapper swatch_mapper(std::uint8_t slot) {
  using K = widgets::CollectionSwatchEvent::Kind;
  return accepting<widgets::CollectionSwatchEvent>(
      [slot](const widgets::CollectionSwatchEvent& e) -> std::optional<GuiMessage> {
        switch (e.kind) {
          case K::Click:
            // The captured slot identifies which collection the click, drop or hover is about.
            return browser(BM::CollectionClick{slot});
          case K::Drop:
            return browser(BM::DropOnCollection{slot});
          case K::Hover:
            return browser(BM::CollectionHover{slot, Position{e.x, e.y}});
        }
        return std::nullopt;
      });
}

MessageMapper tag_pill_mapper(std::string tag, std::string category) {
  using K = prim::BoxActionKind;
  return accepting<prim::BoxAction>(
      [tag = std::move(tag), category = std::move(category)](const prim::BoxAction& a) -> std::optional<GuiMessage> {
        // Tag pills send tag messages for their own actions and forward drops to the category they
        // sit in.
        switch (a.kind) {
          case K::Activated:
            return messages::ToggleSampleTag{tag};
          case K::SecondaryPress:
            return messages::OpenTagContextMenu{tag, a.x, a.y};
          case K::DragStarted:
          case K::DragMoved:
          case K::DragEnded:
            // All three drag kinds share one message, carrying the box action kind's raw number as
            // the phase.
            return messages::DragTag{tag, static_cast<std::uint32_t>(a.kind), a.x, a.y};
          case K::Dropped:
          case K::DropHover:
            // A drop on a pill counts as a drop on the pill's own category.
            return category_drop(category, a.kind);
        }
        // Reached only for a kind value outside the listed enumerators; it sends a Noop message.
        return messages::Noop{};
      });
}

// A category with tags toggles when activated.
MessageMapper category_hit_mapper(std::string category) { return category_target_mapper(std::move(category), true); }

MessageMapper empty_category_hit_mapper(std::string category) {
  // An empty category only accepts drops; activating it sends a Noop message.
  return category_target_mapper(std::move(category), false);
}

MessageMapper scroll_mapper() {
  // The scroll bar's float output is its new position.
  return accepting<float>([](float position) -> std::optional<GuiMessage> {
    waveform::WaveformMessage m;
    // The kind is stored as a raw byte in the waveform message, with the position as its value.
    m.kind = static_cast<std::uint8_t>(waveform::WaveformMessageKind::ScrollWaveform);
    m.value = position;
    return messages::Waveform{m};
  });
}

MessageMapper canvas_mapper() {
  return accepting<waveform::WaveformMessage>(
      [](const waveform::WaveformMessage& m) -> std::optional<GuiMessage> { return messages::Waveform{m}; });
}

MessageMapper folder_message_mapper() {
  // Pane targets emit complete browser messages, which are wrapped without change.
  return accepting<BM>([](const BM& m) -> std::optional<GuiMessage> { return messages::FolderBrowser{m}; });
}

MessageMapper finish_drag_mapper() {
  // Any sample list drop finishes the internal drag; the drop's own fields are not read.
  return accepting<widgets::SampleListDrop>(
      [](const widgets::SampleListDrop&) -> std::optional<GuiMessage> { return messages::FinishInternalDrag{}; });
}

MessageMapper volume_mapper() {
  // The slider's value goes out as the new volume.
  return accepting<prim::SliderValue>(
      [](const prim::SliderValue& v) -> std::optional<GuiMessage> { return messages::SetVolume{v.value}; });
}

std::optional<GuiMessage> map_output(const MessageMapper& mapper, const cw::WidgetOutput& output) {
  // A missing mapper, as paint-only elements have, maps every output to nothing.
  if (!mapper) return std::nullopt;
  // The mapper's result is unwrapped back to a GuiMessage, or none when it produced nothing.
  return cw::take_message<GuiMessage>((*mapper)(output));
}

}  // namespace ombrel::gui_app::elements
