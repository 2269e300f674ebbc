/*
 * Exercises the folder browser's internal drag state: begin_file_drag and begin_extraction_drag
 * fill state.drag and drag_pointer, drag_payload_label and external_drag_request read the payload,
 * is_valid_drop_target judges folders against it, and end_internal_drag clears it all. Each case
 * starts again from library(), so cases never share state. Starting a drag is expected to leave
 * interaction_generation alone. Ending one raises it only when some drag field was set, and it
 * wraps past the largest uint64 value.
 */
#include "gui_app/folder_browser/internal_drag.h"

#include <gtest/gtest.h>

#include "browser_tree_support.h"

namespace ombrel::gui_app::folder_browser {
namespace {

using namespace ombrel_test;

// /lib/{A/{x.wav, b.wav, c.wav}, B/}; shows A with b and c selected.
FolderBrowserState library() {
  FolderNode a = folder_node("/lib/A", {}, {file_row("/lib/A/x.wav"), file_row("/lib/A/b.wav"), file_row("/lib/A/c.wav")});
  FolderBrowserState state = state_showing(folder_node("/lib", {a, folder_node("/lib/B")}), "/lib");
  state.selected_folder = "/lib/A";
  // Stored c before b so the first case shows the drag sorting its files by byte order instead of
  // keeping the selection's order.
  state.selected_files = {"/lib/A/c.wav", "/lib/A/b.wav"};
  return state;
}

// Any payload other than Files, including no drag at all, gives an empty list, so refused drags
// compare equal to {}.
std::vector<PathKey> dragged_keys(const FolderBrowserState& state) {
  std::vector<PathKey> keys;
  if (const auto* files = std::get_if<DragPayload::Files>(&state.drag.value)) {
    for (const auto& file : files->files) keys.push_back(file.key);
  }
  return keys;
}

TEST(InternalDrag, FileDragStarts) {
  struct Case {
    const char* name;
    const char* pressed;
    bool editing = false;
    std::vector<PathKey> dragged;
    std::optional<std::string> label;
  };
  const std::vector<Case> cases = {
      {"selected row drags the selection in byte order", "/lib/A/c.wav", false, {"/lib/A/b.wav", "/lib/A/c.wav"},
       "2 files"},
      {"unselected row drags itself", "/lib/A/x.wav", false, {"/lib/A/x.wav"}, "x.wav"},
      {"not a row of the selected folder", "/lib/B/x.wav", false, {}, std::nullopt},
      {"during an edit", "/lib/A/c.wav", true, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderBrowserState state = library();
    if (c.editing) state.file_edit = FileEdit{"/lib/A/x.wav", "x", 1, 0, 1};
    const std::uint64_t generation = state.interaction_generation;
    begin_file_drag(state, c.pressed, {3.0f, 4.0f});
    EXPECT_EQ(dragged_keys(state), c.dragged);
    EXPECT_EQ(drag_payload_label(state.tree, state.drag), c.label);
    // Starting a drag, or being refused one, never bumps the generation in any of these cases.
    EXPECT_EQ(state.interaction_generation, generation);
    if (c.dragged.empty()) continue;
    EXPECT_EQ(state.drag_pointer, (PointerPosition{3.0f, 4.0f}));
    const auto offer = external_drag_request(state);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->label, c.label);
    EXPECT_EQ(offer->paths.size(), c.dragged.size());
    // Every row of A already lies in A; B accepts.
    EXPECT_FALSE(is_valid_drop_target(state, "/lib/A"));
    EXPECT_TRUE(is_valid_drop_target(state, "/lib/B"));
  }
}

TEST(InternalDrag, FolderAndExtractionPayloads) {
  FolderBrowserState state = library();
  state.drag = DragPayload{DragPayload::Folder{{"/lib/A", "/lib/A"}}};
  EXPECT_EQ(drag_payload_label(state.tree, state.drag), "A");
  // Folder drags give no external offer; the extraction drag that follows replaces the payload and
  // offers its one path, labelled by the file name.
  EXPECT_EQ(external_drag_request(state), std::nullopt);
  begin_extraction_drag(state, "/tmp/out/kick.wav", {1.0f, 1.0f});
  EXPECT_EQ(external_drag_request(state),
            (ExternalDragOffer{{std::filesystem::path("/tmp/out/kick.wav")}, "kick.wav"}));
  state.drag = DragPayload{};
  EXPECT_EQ(external_drag_request(state), std::nullopt);
}

TEST(InternalDrag, EndingGrowsTheGenerationOnlyWhenSomethingWasSet) {
  FolderBrowserState state = library();
  end_internal_drag(state);
  EXPECT_EQ(state.interaction_generation, 0u);
  state.drop_hover = "/lib/B";
  end_internal_drag(state);
  // drop_hover alone counts as something set, so this end raises the generation from 0 to 1.
  EXPECT_EQ(state.interaction_generation, 1u);
  // From the largest value, ending a real drag wraps the generation to 0 and clears both payload
  // and pointer.
  state.interaction_generation = ~std::uint64_t{0};
  begin_file_drag(state, "/lib/A/x.wav", {0.0f, 0.0f});
  end_internal_drag(state);
  EXPECT_EQ(state.interaction_generation, 0u);  // wraps
  EXPECT_TRUE(state.drag.is_none());
  EXPECT_FALSE(state.drag_pointer);
}

}  // namespace
}  // namespace ombrel::gui_app::folder_browser
