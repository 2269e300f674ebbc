// The context menu's commands on real files: the target chosen on a right
// click, the path put on a recording clipboard, the file manager asked (a
// recording fake), the source removed and the settings written.
#include <gtest/gtest.h>

#include "commands_fixture.h"
#include "config/config_io.h"
#include "gui_app/actions/context_menu.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
namespace fs = std::filesystem;
using context_menu::ContextMenuKind;
using context_menu::ContextMenuTarget;
using testing::CommandsRig;

// Builds a menu target whose label is the file name. x and y keep their defaults, and only a Tag
// target gets the tag "kick".
ContextMenuTarget target_of(ContextMenuKind kind, const fs::path& path, std::optional<std::string> source_id = {}) {
  ContextMenuTarget target;
  target.kind = kind;
  target.path = path;
  target.label = path.filename().string();
  target.source_id = std::move(source_id);
  if (kind == ContextMenuKind::Tag) target.tag = "kick";
  return target;
}

TEST(ContextMenuActions, ARightClickKeepsTheSelectionAndActsOnTheFocusedFile) {
  CommandsRig rig;
  const auto a = rig.sample("lib/a.wav"), b = rig.sample("lib/b.wav"), c = rig.sample("lib/c.wav");
  rig.show_sources({{"lib", "lib"}}, "lib", "lib");
  rig.select({a, b});
  // b is inside the two-file selection, so the menu opens on b at the click's position and the
  // selection is kept.
  rig.send(m::OpenSampleContextMenu{b.string(), 40.0f, 50.0f});
  ASSERT_TRUE(rig.app->context_menu);
  EXPECT_EQ(rig.app->context_menu->path, b);
  EXPECT_EQ(rig.app->context_menu->label, "b.wav");
  EXPECT_EQ(rig.app->context_menu->kind, ContextMenuKind::Sample);
  EXPECT_EQ((std::pair{rig.app->context_menu->x, rig.app->context_menu->y}), (std::pair{40.0f, 50.0f}));
  EXPECT_EQ(rig.app->browser.selected_files.size(), 2u);

  // Outside the selection: the clicked file alone is selected.
  rig.send(m::OpenSampleContextMenu{c.string(), 1.0f, 2.0f});
  EXPECT_EQ(rig.app->context_menu->path, c);
  EXPECT_EQ(rig.app->browser.selected_files, (std::set<std::string>{ombrel_test::key_of(c)}));

  // A row that went away keeps the open menu as it was.
  fs::remove(a);
  // The missing file sets the status and the menu opened on c stays.
  rig.send(m::OpenSampleContextMenu{a.string(), 3.0f, 4.0f});
  EXPECT_EQ(rig.app->status, "Sample file is missing");
  EXPECT_EQ(rig.app->context_menu->path, c);
}

TEST(ContextMenuActions, CopyPathQuotesASpaceAndRefusesAMissingFile) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    CommandsRig rig;
    const auto spaced = rig.sample("lib/kick one.wav"), plain = rig.sample("lib/snare.wav");
    struct Case {
      fs::path path;
      std::string text;
    };
    // The path with a space is wrapped in double quotes; the plain one is copied bare.
    const Case cases[] = {{spaced, "\"" + spaced.string() + "\""}, {plain, plain.string()}};
    for (const auto& c : cases) {
      rig.app->context_menu = target_of(ContextMenuKind::Sample, c.path);
      rig.send(m::ContextCopyPath{});
      EXPECT_EQ(rig.app->status, "Copied path");
      ASSERT_FALSE(rig.clipboard.texts.empty());
      EXPECT_EQ(rig.clipboard.texts.back(), c.text);
      EXPECT_FALSE(rig.app->context_menu);
    }
    // Deleted after the menu opened: nothing reaches the clipboard.
    rig.app->context_menu = target_of(ContextMenuKind::Sample, plain);
    fs::remove(plain);
    rig.send(m::ContextCopyPath{});
    EXPECT_EQ(rig.app->status, "Sample file is missing");
    // Only the two earlier successes reached the clipboard.
    EXPECT_EQ(rig.clipboard.texts.size(), 2u);
    // The clipboard's own refusal.
    rig.clipboard.refusal = "Clipboard open failed: no display";
    rig.app->context_menu = target_of(ContextMenuKind::Folder, rig.dir / "lib");
    rig.send(m::ContextCopyPath{});
    // The clipboard's refusal is reported after a "Copy path failed: " prefix.
    EXPECT_EQ(rig.app->status, "Copy path failed: Clipboard open failed: no display");
    // No menu: nothing at all.
    rig.app->status = "unchanged";
    rig.send(m::ContextCopyPath{});
    rig.send(m::ContextOpenExplorer{});
    rig.send(m::ContextRemoveSource{});
    // With no menu open, none of the three commands touches the status.
    EXPECT_EQ(rig.app->status, "unchanged");
    // One line per command that had a target: action, label, outcome and the error in brackets.
    // The three menu-less sends log nothing.
    EXPECT_EQ(testing::action_lines(capture),
              (std::vector<std::string>{
                  "browser.context_menu.copy_path kick one.wav success",
                  "browser.context_menu.copy_path snare.wav success",
                  "browser.context_menu.copy_path snare.wav error [Sample file is missing]",
                  "browser.context_menu.copy_path lib error [Clipboard open failed: no display]"}));
    return;
  }
  testing::expect_logged_child_passes("copy");
}

// Samples are revealed while folders and sources are opened. Missing paths give a status for their
// kind and no call, and a Sample target pointing at a folder counts as missing.
TEST(ContextMenuActions, RevealAsksTheFileManagerByKind) {
  CommandsRig rig;
  const auto a = rig.sample("lib/a.wav");
  const fs::path lib = rig.dir / "lib";
  struct Case {
    ContextMenuTarget target;
    std::string status;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {target_of(ContextMenuKind::Sample, a), "Revealed sample", {"reveal " + a.string()}},
      {target_of(ContextMenuKind::Folder, lib), "Opened folder", {"open " + lib.string()}},
      {target_of(ContextMenuKind::Source, lib, "lib"), "Opened source folder", {"open " + lib.string()}},
      {target_of(ContextMenuKind::Folder, rig.dir / "gone"), "Folder is missing", {}},
      {target_of(ContextMenuKind::Source, rig.dir / "gone", "gone"), "Source folder is missing", {}},
      {target_of(ContextMenuKind::Sample, rig.dir / "lib"), "Sample file is missing", {}},
      // A tag closes the menu and says nothing.
      {target_of(ContextMenuKind::Tag, {}), "before", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Calls are cleared per case so each row checks only its own.
    rig.file_manager.calls.clear();
    rig.app->status = "before";
    rig.app->context_menu = c.target;
    rig.send(m::ContextOpenExplorer{});
    EXPECT_EQ(rig.app->status, c.status);
    EXPECT_EQ(rig.file_manager.calls, c.calls);
    // Every case, including the tag and the missing ones, closes the menu.
    EXPECT_FALSE(rig.app->context_menu);
  }
  rig.file_manager.refusal = "Failed to launch file manager: no bus";
  rig.app->context_menu = target_of(ContextMenuKind::Sample, a);
  rig.send(m::ContextOpenExplorer{});
  // Unlike the clipboard, the file manager's refusal becomes the status unchanged.
  EXPECT_EQ(rig.app->status, "Failed to launch file manager: no bus");
}

TEST(ContextMenuActions, RemovingTheSourceOfThePlayingSampleStopsItAndSavesTheSources) {
  if (testing::ran_in_fresh_child()) return;
  testing::ConfigHome home;
  CommandsRig rig;
  // A longer sample than the default 4000 frames, loaded before the removals.
  const auto a = rig.sample("lib/a.wav", 40000);
  rig.sample("other/b.wav");
  rig.show_sources({{"lib", "lib"}, {"other", "other"}}, "lib", "lib");
  rig.load(a);
  ASSERT_TRUE(rig.app->waveform.playing);

  // Not a source, and the built-in source: refused, nothing removed.
  rig.app->context_menu = target_of(ContextMenuKind::Folder, rig.dir / "lib");
  rig.send(m::ContextRemoveSource{});
  EXPECT_EQ(rig.app->status, "Context target is not a source");
  // A Source target with no source id is answered as the default source and refused.
  rig.app->context_menu = target_of(ContextMenuKind::Source, rig.dir / "lib");
  rig.send(m::ContextRemoveSource{});
  EXPECT_EQ(rig.app->status, "Default source cannot be removed");
  // Neither refusal removes a source or stops playback.
  EXPECT_EQ(rig.app->browser.sources.size(), 2u);
  EXPECT_TRUE(rig.app->waveform.playing);

  rig.app->context_menu = target_of(ContextMenuKind::Source, rig.dir / "lib", "lib");
  rig.send(m::ContextRemoveSource{});
  EXPECT_EQ(rig.app->status, "Removed source lib");
  // Removing the playing sample's source stops playback, clears the loaded waveform and play span,
  // and leaves the player not playing.
  EXPECT_FALSE(rig.app->waveform.playing);
  EXPECT_FALSE(rig.app->waveform.loaded && !rig.app->waveform.loaded->path.empty());
  EXPECT_FALSE(rig.app->play_span);
  EXPECT_FALSE(rig.app->player && audio::player::is_playing(*rig.app->player));
  // The saved config holds only the remaining source "other", with its root.
  auto saved = config::load_config();
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->sources.size(), 1u);
  EXPECT_EQ(saved->sources[0].id, "other");
  EXPECT_EQ(saved->sources[0].root, rig.dir / "other");
}

}  // namespace
}  // namespace ombrel::gui_app
