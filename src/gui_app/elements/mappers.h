// The message mappers of the main window: for every interactive element,
// which widget output it accepts and which GuiMessage that output becomes.
// An output of another type gives no message; the mapped values listed as
// such give Noop. Captured texts and messages are copied into every message,
// so one mapper serves any number of outputs.
#pragma once

#include <cstdint>
#include <string>

#include "gui/widget/widget.h"
#include "gui_app/messages/messages.h"

namespace ombrel::gui_app::elements {

using corvane::gui::widget::MessageMapper;

// M-message: a widget that hands back the whole message (status widgets,
// context-menu items, the waveform pane's input blocker).
MessageMapper message_mapper();
// M-button: a styled text or icon button; every press output (click,
// secondary press, drag phases) sends the captured message.
MessageMapper button_mapper(GuiMessage message);
// M-cell-button: a cell button's click.
MessageMapper cell_button_mapper(GuiMessage message);
// M-splitter: the folder browser splitter handle.
MessageMapper splitter_mapper();
// M-collections-resize: the handle above the collections list.
MessageMapper collections_resize_mapper();
// M-column-resize: a sample list column's resize handle.
MessageMapper column_resize_mapper(std::string column_key);
// M-inline-edit: the folder, sample and collection rename inputs.
MessageMapper inline_edit_mapper();
// M-tag-entry: the tag input.
MessageMapper tag_entry_mapper();
// M-source-row: a secondary press opens the source's menu (menu id), any
// other press selects it (source id).
MessageMapper source_row_mapper(std::string menu_id, std::string source_id);
// M-column-header: click sorts, drags move the column, a secondary press is Noop.
MessageMapper column_header_mapper(std::string sort_key, std::string drag_key);
// M-folder-row, M-sample-row, M-swatch: the list rows.
MessageMapper folder_row_mapper(std::string folder_path);
MessageMapper sample_row_mapper(std::string sample_path);
MessageMapper swatch_mapper(std::uint8_t slot);
// M-tag-pill, M-category-hit, M-empty-category-hit: the tag library pills
// and the category panel's hit areas.
MessageMapper tag_pill_mapper(std::string tag, std::string category);
MessageMapper category_hit_mapper(std::string category);
MessageMapper empty_category_hit_mapper(std::string category);
// M-scroll, M-canvas, M-folder-message, M-finish-drag, M-volume.
MessageMapper scroll_mapper();
MessageMapper canvas_mapper();
MessageMapper folder_message_mapper();
MessageMapper finish_drag_mapper();
MessageMapper volume_mapper();

// Runs a mapper over one output; no message when there is no mapper or it
// answers none.
std::optional<GuiMessage> map_output(const MessageMapper& mapper, const corvane::gui::widget::WidgetOutput& output);

}  // namespace ombrel::gui_app::elements
