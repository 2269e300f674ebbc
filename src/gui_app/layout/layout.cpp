/*
 * Builds the main window's element tree from the application state. The tree is a top bar, then a
 * row holding the sources pane, the optional tag library panel, the splitter and the workspace,
 * then a status bar. The job popover and context menu are stacked over it when present. Transport
 * buttons get SVG icons generated as text and parsed once per thread for each kind and colour; if
 * parsing fails, a blank text button is used instead. Elements that are found again later get
 * fixed numeric ids through with_numeric_id, and string ids through set_element_id_str.
 */
#include "gui_app/layout/layout.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "application/details_list/cells.h"
#include "gui/element/svg.h"
#include "gui_app/audio_settings/handlers.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/elements/view_helpers.h"
#include "gui_app/metadata_tags/actions.h"
#include "gui_app/sample_browser_view/sample_browser_view.h"
#include "gui_app/views/context_menu.h"
#include "gui_app/views/sources_pane.h"
#include "gui_app/views/scroll_window.h"
#include "gui_app/views/status_bar.h"
#include "gui_app/views/tag_library.h"
#include "gui_app/views/waveform_pane.h"
#include "gui_app/widgets/status_widgets.h"
#include "gui_runtime/native_plume/widgets/header_cell.h"
#include "gui_runtime/native_plume/widgets/icon_button.h"
#include "widgets/primitives/controls.h"
#include "widgets/primitives/label.h"

namespace ombrel::gui_app::layout {

namespace ce = corvane::gui::element;
namespace cw = corvane::gui::widget;
namespace dl = corvane::application::details_list;
namespace np = corvane::gui_runtime::native_plume::widgets;
namespace prim = corvane::widgets::primitives;
namespace th = corvane::gui::theme;
using ce::Length;

namespace {

using elements::sized;

// Setting explicit_id along with numeric_id marks the id as chosen by the caller. The constants in
// layout.h, such as 32102 for Play, are applied this way.
Element with_numeric_id(Element e, std::uint64_t id) {
  e.numeric_id = id;
  e.explicit_id = true;
  return e;
}

// A 1 x 1 pointer area that takes the row's free width.
Element flexible_spacer(float height) { return elements::new_pointer_filler(Length::fill(1.0f), Length::fixed(height)); }

// The fold expression pushes the arguments in the order written, so children appear in that order.
// Rvalue arguments are moved in.
template <class... E>
std::vector<Element> children_of(E&&... e) {
  std::vector<Element> v;
  v.reserve(sizeof...(E));
  (v.push_back(std::forward<E>(e)), ...);
  return v;
}

GuiMessage transport_message(TransportButtonKind kind) {
  // Stop, and any value outside the four kinds, falls to StopPlayback. List sends FocusLoadedFile
  // rather than a playback message.
  switch (kind) {
    case TransportButtonKind::List: return messages::FocusLoadedFile{};
    case TransportButtonKind::Loop: return messages::ToggleLoop{};
    case TransportButtonKind::Play: return messages::PlaySelectedSample{};
    case TransportButtonKind::Stop:
    default: return messages::StopPlayback{};
  }
}

// The parsed icons, one per kind and colour. Only documents that parsed are
// kept, so an icon asked for before the SVG parser is installed is parsed
// again once it is.
std::optional<ce::SharedSvgDocument> transport_icon(TransportButtonKind kind, bool enabled, bool active) {
  // There are twelve slots: four kinds times three colours. The slot is kind * 3 + colour, where
  // colour is 0 for active, 1 for enabled and 2 for disabled, and a disabled button ignores
  // active. For example, a disabled Stop (3) uses slot 3 * 3 + 2 = 11, the last one.
  thread_local std::array<std::optional<ce::SharedSvgDocument>, 12> icons;
  const std::size_t colour = !enabled ? 2 : active ? 0 : 1;
  auto& kept = icons[static_cast<std::size_t>(kind) * 3 + colour];
  if (!kept) kept = ce::parse_svg_icon(transport_icon_svg(kind, transport_icon_colour(enabled, active)));
  return kept;
}

Element top_bar(const GuiApp& app) {
  // The slider is built at 92 x 20 and then given an exact size of 92 x 14.
  Element slider = elements::build_volume_slider({true, 92.0f, 20.0f, app.volume, std::nullopt});
  slider = ce::set_element_id_str(with_numeric_id(std::move(slider), kVolumeSliderId), "top-volume-slider");
  slider.size_override = elements::exact_size(92.0f, 14.0f);

  auto pill_widget = std::make_unique<widgets::AudioEnginePill>(audio_settings::audio_output_format_label(app));
  // The pill is shown active while the audio settings are open.
  pill_widget->active = app.audio_settings_open;
  Element pill = elements::new_message_widget_element(std::move(pill_widget));
  pill = ce::set_element_id_str(with_numeric_id(std::move(pill), kAudioEnginePillId), "top-audio-engine-pill");
  pill.size_override = elements::exact_size(54.0f, 18.0f);

  // The spacer between the slider and the pill takes the free width, pushing the pill to the right
  // end of the bar.
  Element bar = sized(ce::row(children_of(std::move(slider), flexible_spacer(20.0f), std::move(pill)), 8.0f),
                      Length::fill(1.0f), Length::fixed(30.0f));
  bar.padding = ce::Edges{12.0f, 12.0f, 4.0f, 4.0f};
  return bar;
}

Element sources_pane(GuiApp& app) {
  views::SourcesPaneData data = views::sources_pane_data(app);
  // The tree gets a pointer into app's scroll state, which is why this function takes a mutable
  // GuiApp.
  data.input.tree_window = &app.folder_tree_scroll;
  // The width is app.folder_pane_width and the height fills the row.
  return sized(views::sources_pane_view(data.input), Length::fixed(app.folder_pane_width), Length::fill(1.0f));
}

Element tag_library_panel(GuiApp& app) {
  Element title = sized(elements::new_text_label("Tag Editor"), Length::fill(1.0f), Length::fixed(22.0f));
  Element close = elements::new_styled_text_button("x", messages::ToggleTagLibrary{});
  close = ce::set_element_id_str(std::move(close), "metadata-tag-library-close");
  close.size_override = elements::exact_size(22.0f, 20.0f);
  Element header = sized(ce::row(children_of(std::move(title), std::move(close)), 4.0f), Length::fill(1.0f),
                         Length::fixed(24.0f));

  // drop_category views the string stored in app, so it is valid only while app.tag_drop_category
  // is unchanged.
  std::optional<std::string_view> drop_category;
  if (app.tag_drop_category) drop_category = *app.tag_drop_category;
  Element categories = views::tag_library_categories(
      metadata_tags::tag_library_groups(app), metadata_tags::selected_sample_tags(app), app.dragged_tag.has_value(),
      drop_category, &app.tag_library_scroll);
  // The list can be taller than the panel: the box scrolls it, and only the
  // pills it shows are built.
  Element box = ce::scroll(std::move(categories));
  // The scroll box gets the fixed id views::kTagLibraryScrollId.
  box.numeric_id = views::kTagLibraryScrollId;
  box.explicit_id = true;
  box = sized(std::move(box), Length::fill(1.0f), Length::fill(1.0f));

  // 220 wide: the box's pills break into lines at its inner width.
  constexpr float kPadding = 6.0f;
  // With padding 6 on each side, the panel is kTagLibraryContentWidth + 12 wide, so its inner area
  // is exactly kTagLibraryContentWidth.
  Element panel = sized(ce::column(children_of(std::move(header), std::move(box)), 4.0f),
                        Length::fixed(views::kTagLibraryContentWidth + 2.0f * kPadding), Length::fill(1.0f));
  panel = ce::set_element_id_str(std::move(panel), "metadata-tag-library-panel");
  panel.padding = ce::Edges{kPadding, kPadding, kPadding, kPadding};
  panel.style = elements::surface_style(0, 0);
  return panel;
}

Element splitter_handle() {
  Element handle = prim::wrap_drag_handle(elements::splitter_mapper());
  handle = ce::set_element_id_str(std::move(handle), "folder-browser-splitter-handle");
  handle.padding = ce::Edges{2.0f, 2.0f, 2.0f, 2.0f};
  handle.style = elements::surface_style(0, 1);
  // The handle is 11 wide including 2 of padding on each side, which leaves 7 for the drag handle
  // itself.
  return sized(std::move(handle), Length::fixed(11.0f), Length::fill(1.0f));
}

Element transport_row(const GuiApp& app) {
  // Only the Stop button depends on a loaded sample; List, Loop and Play are always enabled. List
  // is never active, Loop is active while looping is on, and Play is active while playing.
  const bool loaded = sample_loaded(app);
  // The leading spacer takes the free width, so the four buttons sit at the right end, 4 apart.
  Element row = ce::row(
      children_of(flexible_spacer(24.0f),
                  build_transport_icon_button(kTransportListId, TransportButtonKind::List, true, false),
                  build_transport_icon_button(kTransportLoopId, TransportButtonKind::Loop, true, app.loop_enabled),
                  build_transport_icon_button(kTransportPlayId, TransportButtonKind::Play, true, app.waveform.playing),
                  build_transport_icon_button(kTransportStopId, TransportButtonKind::Stop, loaded, false)),
      4.0f);
  row = sized(std::move(row), Length::fill(1.0f), Length::fixed(34.0f));
  row.padding = ce::Edges{0.0f, 0.0f, 3.0f, 3.0f};
  row.style = elements::surface_style(1, 0);
  return row;
}

Element workspace(GuiApp& app) {
  // While the folder pane is being resized, the sample list is built with resizing set.
  const bool resizing = app.folder_pane_resize.has_value();
  Element column = ce::column(children_of(transport_row(app), views::waveform_pane_view(app),
                                          sample_browser_view::sample_list_view(app, resizing)),
                              4.0f);
  column = sized(std::move(column), Length::fill(1.0f), Length::fill(1.0f));
  column.padding = ce::Edges{4.0f, 4.0f, 4.0f, 4.0f};
  return column;
}

}  // namespace

std::string_view transport_icon_colour(bool enabled, bool active) {
  // Disabled takes precedence over active: a disabled button gets the disabled colour even when
  // active.
  if (!enabled) return "#919191";
  return active ? "#ffa052" : "#eeeeee";
}

// The colour is put into every fill. List and Loop reuse argument {0} for all their shapes, while
// Play and Stop have one shape each. The shapes are wrapped in a 16 x 16 viewBox.
std::string transport_icon_svg(TransportButtonKind kind, std::string_view c) {
  std::string shapes;
  switch (kind) {
    case TransportButtonKind::List:
      shapes = fmt::format(
          R"(<rect x="3" y="3" width="2" height="2" fill="{0}"/><rect x="6" y="3.25" width="7" height="1.5" fill="{0}"/>)"
          R"(<rect x="3" y="7" width="2" height="2" fill="{0}"/><rect x="6" y="7.25" width="7" height="1.5" fill="{0}"/>)"
          R"(<rect x="3" y="11" width="2" height="2" fill="{0}"/><rect x="6" y="11.25" width="7" height="1.5" fill="{0}"/>)",
          c);
      break;
    case TransportButtonKind::Loop:
      shapes = fmt::format(
          R"(<path d="M4 3h5.4V1.5L14 5l-4.6 3.5V7H4.2C3 7 2 8 2 9.2V10H.5v-.8C.5 5.8 2 3 4 3z" fill="{0}"/>)"
          R"(<path d="M12 13H6.6v1.5L2 11l4.6-3.5V9H12c1.2 0 2-1 2-2.2V6h1.5v.8C15.5 10.2 14 13 12 13z" fill="{0}"/>)",
          c);
      break;
    case TransportButtonKind::Play:
      shapes = fmt::format(R"(<polygon points="4,3 13,8 4,13" fill="{}"/>)", c);
      break;
    case TransportButtonKind::Stop:
      shapes = fmt::format(R"(<rect x="4" y="4" width="8" height="8" fill="{}"/>)", c);
      break;
  }
  return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">{}</svg>)", shapes);
}

// Both branches get the same id and the same exact 28 x 24 size, so layout and id lookups do not
// depend on whether the icon parsed. The header's size, active and disabled flags are set only on
// the icon button.
Element build_transport_icon_button(std::uint64_t id, TransportButtonKind kind, bool enabled, bool active) {
  Element e;
  if (auto icon = transport_icon(kind, enabled, active)) {
    auto button = std::make_unique<np::IconButton>(std::move(*icon));
    button->header().size = elements::exact_size(28.0f, 24.0f);
    button->header().active = active ? 1 : 0;
    button->header().disabled = enabled ? 0 : 1;
    e = ce::wrap_widget_element(std::nullopt, std::move(button), elements::button_mapper(transport_message(kind)));
  } else {
    e = elements::new_styled_text_button("", transport_message(kind));
  }
  e = with_numeric_id(std::move(e), id);
  e.size_override = elements::exact_size(28.0f, 24.0f);
  return e;
}

bool sample_loaded(const GuiApp& app) {
  const auto& loaded = app.waveform.loaded;
  // A loaded entry with zero bytes, or with an empty path, counts as not loaded.
  return loaded && loaded->byte_count() > 0 && !loaded->path.empty();
}

Element root_view(GuiApp& app) {
  std::vector<Element> main;
  main.push_back(sources_pane(app));
  // The tag library panel is added only while it is open and a file is focused. When it is open
  // with no focused file, nothing is shown in its place.
  if (app.tag_library_open && app.browser.focused_file) main.push_back(tag_library_panel(app));
  main.push_back(splitter_handle());
  main.push_back(workspace(app));
  Element main_row = sized(ce::row(std::move(main), 4.0f), Length::fill(1.0f), Length::fill(1.0f));
  main_row.padding = ce::Edges{6.0f, 6.0f, 6.0f, 6.0f};

  Element root =
      ce::column(children_of(top_bar(app), std::move(main_row), views::status_bar_view(app)), 0.0f);
  root = sized(std::move(root), Length::fill(1.0f), Length::fill(1.0f));

  std::vector<Element> layers;
  // With no popover and no menu, the column is returned as is. Otherwise the column goes first in
  // a stack, ahead of the popover and then the menu.
  if (auto popover = views::job_popover_layer(app)) layers.push_back(std::move(*popover));
  if (auto menu = views::context_menu_overlay(app)) layers.push_back(std::move(*menu));
  if (layers.empty()) return root;
  layers.insert(layers.begin(), std::move(root));
  return sized(ce::stack(std::move(layers)), Length::fill(1.0f), Length::fill(1.0f));
}

}  // namespace ombrel::gui_app::layout
