// Navigation and the file-list commands on real folders: the step and its
// scroll, the splitter's limits, the delete answer, the extraction, finding
// the loaded sample, and the normalize batch from queue to result.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "audio/edit_selection.h"
#include "commands_fixture.h"
#include "gui_app/actions/navigation.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
namespace fs = std::filesystem;
using testing::CommandsRig;

// Creates count samples named lib/r00.wav, lib/r01.wav and so on, each built with 400 as the
// second argument. It returns them in creation order, so files[i] is r{i:02}, e.g. files[4] is
// lib/r04.wav.
std::vector<fs::path> numbered_samples(CommandsRig& rig, std::size_t count) {
  std::vector<fs::path> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(rig.sample(fmt::format("lib/r{:02}.wav", i), 400));
  return out;
}

// Asserts that exactly one scroll task was queued before reading scrolls[0]. Only index and
// direction vary between callers; the target, the leads of 2 on each side and the extent of 22 are
// the same fixed values for every scroll these tests cause.
void expect_scroll(const std::vector<GuiTask>& tasks, std::uint64_t index, std::int32_t direction) {
  const auto scrolls = testing::scrolls_of(tasks);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0].target, 30000u);
  EXPECT_EQ(scrolls[0].index, index);
  EXPECT_EQ(scrolls[0].lead_before, 2u);
  EXPECT_EQ(scrolls[0].lead_after, 2u);
  EXPECT_EQ(scrolls[0].item_extent, 22.0f);
  EXPECT_EQ(scrolls[0].direction, direction);
}

TEST(NavigationCommands, AStepScrollsTowardTheRowAndLoadsItAndTheEndIsAnEdge) {
  CommandsRig rig;
  const auto files = numbered_samples(rig, 5);
  rig.show_sources({{"lib", "lib"}}, "lib", "lib");
  rig.select({files[3]});
  // With r03 selected, a +1 step with no extend targets row 4 and scrolls forward. It also moves
  // the focus to r04 and queues exactly one load job, whose status names the file.
  expect_scroll(rig.send_keeping_tasks(m::NavigateSelection{1, 0}), 4, 1);
  EXPECT_EQ(rig.app->browser.focused_file, ombrel_test::key_of(files[4]));
  EXPECT_EQ(rig.jobs.size(), 1u);
  EXPECT_EQ(rig.app->status, "Loading r04.wav");

  // At the end: nothing scrolls, nothing loads, the focus stays.
  EXPECT_TRUE(rig.send_keeping_tasks(m::NavigateSelection{1, 0}).empty());
  EXPECT_EQ(rig.app->browser.focused_file, ombrel_test::key_of(files[4]));
  EXPECT_EQ(rig.jobs.size(), 1u);

  // Shift+Up extends the selection upward.
  expect_scroll(rig.send_keeping_tasks(m::NavigateSelection{-1, 1}), 3, -1);
  // Extending upward keeps r04, where the step started, and adds r03, so both keys end up
  // selected.
  EXPECT_EQ(rig.app->browser.selected_files,
            (std::set<std::string>{ombrel_test::key_of(files[3]), ombrel_test::key_of(files[4])}));
}

TEST(NavigationCommands, TheSplitterKeepsTheFolderPaneBetweenItsLimits) {
  CommandsRig rig;
  struct Step {
    std::uint32_t phase;
    float x;
    float width;
  };
  // Phase 0 records the start without changing the width. Phase 1 gives the move minus the start
  // plus the start width, within limits: 340 - 300 + 260 = 300, -500 stops at 180, and 900 stops
  // at 420. Phase 2 ends the drag at 310, giving 270.
  const std::vector<Step> steps = {
      {0, 300.0f, 260.0f},   // start: the width does not change
      {1, 340.0f, 300.0f},   // 340 - 300 + 260
      {1, -500.0f, 180.0f},  // far left
      {1, 900.0f, 420.0f},   // far right
      {2, 310.0f, 270.0f},   // end
      {1, 0.0f, 270.0f},     // a move without a start keeps the width
  };
  for (const auto& step : steps) {
    rig.send(m::ResizeFolderBrowser{step.phase, step.x});
    EXPECT_EQ(rig.app->folder_pane_width, step.width) << step.phase << " " << step.x;
  }
  // After the end step no drag is active, which is why the last phase-1 move left 270 unchanged.
  EXPECT_FALSE(rig.app->folder_pane_resize);
  rig.app->folder_pane_width = 600.0f;  // a stored width out of range is brought back
  // Even a move with no drag active brings the stored width within the limits: 600 comes back as
  // the upper limit, 420.
  rig.send(m::ResizeFolderBrowser{1, 0.0f});
  EXPECT_EQ(rig.app->folder_pane_width, 420.0f);
}

TEST(NavigationCommands, DeleteOnlyAnswersAndLeavesTheFiles) {
  // The checks run only on the child_case branch, where debug logging and the log capture are set
  // up. The other branch hands the case to expect_logged_child_passes under the label "delete".
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    CommandsRig rig;
    const auto a = rig.sample("lib/a.wav"), b = rig.sample("lib/b.wav");
    rig.show_sources({{"lib", "lib"}}, "lib", "lib");
    rig.select({a, b});
    // Two selected files get only the status message, and both stay on disk.
    rig.send(m::DeleteSelected{});
    EXPECT_EQ(rig.app->status, "Trash workflow is not available in the default GUI yet; no files were deleted");
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    // The source root with no focused file.
    rig.app->browser.focused_file.reset();
    rig.app->browser.selected_files.clear();
    rig.send(m::DeleteSelected{});
    EXPECT_EQ(rig.app->status, "Root folder cannot be deleted");
    const std::string trash = "Trash workflow is not available in the default GUI yet; no files were deleted";
    // Each of the two attempts logs exactly one action line. The first records the file count and
    // the error text; the second records a short circuit with the root message.
    EXPECT_EQ(testing::action_lines(capture),
              (std::vector<std::string>{"browser.delete_selected_files 2 files error [" + trash + "]",
                                        "folder_browser.delete_selected  short_circuit [Root folder cannot be deleted]"}));
    return;
  }
  testing::expect_logged_child_passes("delete");
}

TEST(NavigationCommands, ExtractionFlashesAndListsTheNewFile) {
  CommandsRig rig;
  const auto a = rig.sample("lib/a.wav");
  rig.show_sources({{"lib", "lib"}}, "lib", "lib");
  // With no sample loaded and no range marked, extraction only reports the missing range.
  rig.send(m::ExtractPlayMarkedRange{});
  EXPECT_EQ(rig.app->status, "Mark a play range before extracting");
  rig.load(a);
  // Marks the range from 0.25 to 0.5 of the loaded file. Extraction then writes a_extraction.wav
  // next to a.wav, sets the flash counter to 12, and the new file gets a row in the shown list.
  rig.app->waveform.play_range = audio::new_edit_selection(0.25f, 0.5f);
  rig.send(m::ExtractPlayMarkedRange{});
  EXPECT_EQ(rig.app->status, "Extracted a_extraction.wav");
  EXPECT_EQ(rig.app->waveform.extract_flash, 12);
  EXPECT_TRUE(fs::exists(rig.dir / "lib/a_extraction.wav"));
  EXPECT_NE(rig.row(rig.dir / "lib/a_extraction.wav"), nullptr);
}

TEST(NavigationCommands, FocusingTheLoadedFileScrollsTowardItsRow) {
  CommandsRig rig;
  // Sixty samples let row 40 lie after an offset of 0 or before an offset of 50. One more sample
  // sits outside the shown source.
  const auto files = numbered_samples(rig, 60);
  const auto outside = rig.sample("elsewhere/x.wav");
  rig.show_sources({{"lib", "lib"}}, "lib", "lib");
  // Focusing with nothing loaded only sets a status.
  rig.send(m::FocusLoadedFile{});
  EXPECT_EQ(rig.app->status, "Load a sample to focus it");

  rig.load(files[40]);
  struct Case {
    std::uint64_t offset;
    std::int32_t direction;
  };
  // At offset 0 the row lies ahead, so the direction is +1; at offset 50 it lies behind, so the
  // direction is -1. Focus and selection are reset each time, so both the focus and the scroll
  // come from the loaded file alone.
  for (const Case c : {Case{0, 1}, Case{50, -1}}) {
    rig.app->browser.focused_file.reset();
    rig.app->browser.selected_files.clear();
    rig.app->browser.file_list_offset = c.offset;
    expect_scroll(rig.send_keeping_tasks(m::FocusLoadedFile{}), 40, c.direction);
    EXPECT_EQ(rig.app->status, "Focused r40.wav");
    EXPECT_EQ(rig.app->browser.focused_file, ombrel_test::key_of(files[40]));
  }
  // A loaded file outside every shown source queues no task, and the status names its full path.
  rig.load(outside);
  EXPECT_TRUE(rig.send_keeping_tasks(m::FocusLoadedFile{}).empty());
  EXPECT_EQ(rig.app->status, "Loaded sample is not visible in sources: " + outside.string());
}

TEST(NavigationCommands, SelectAllCountsTheFolder) {
  CommandsRig rig;
  // Select all takes every file of the shown folder and reports the count.
  numbered_samples(rig, 3);
  rig.show_sources({{"lib", "lib"}}, "lib", "lib");
  rig.send(m::SelectAllSamples{});
  EXPECT_EQ(rig.app->status, "Selected 3 samples");
  EXPECT_EQ(rig.app->browser.selected_files.size(), 3u);
}

// The size on disk, as a row built from the file shows it.
std::size_t file_bytes(const fs::path& path) { return static_cast<std::size_t>(fs::file_size(path)); }

// Three samples a, b and c, each built with 8000 as the second argument, in one shown source; each
// normalize test starts from this layout.
struct NormalizeRig : CommandsRig {
  fs::path a, b, c;
  NormalizeRig() {
    a = sample("lib/a.wav", 8000);
    b = sample("lib/b.wav", 8000);
    c = sample("lib/c.wav", 8000);
    show_sources({{"lib", "lib"}}, "lib", "lib");
  }
};

TEST(NormalizeCommands, ABusyJobOrNoSelectionQueuesNothing) {
  NormalizeRig rig;
  // With nothing selected, the command stops at the selection check.
  rig.send(m::NormalizeSelectedSamples{});
  EXPECT_EQ(rig.app->status, "Select a sample to normalize");
  rig.select({rig.a});
  // A job record already present blocks a new batch even with a sample selected, and no job is
  // queued.
  rig.app->normalize_job = jobs::NormalizeProgress{"1 sample", "x", 7, 0, 1};
  rig.send(m::NormalizeSelectedSamples{});
  EXPECT_EQ(rig.app->status, "Normalization already in progress");
  EXPECT_TRUE(rig.jobs.empty());
}

TEST(NormalizeCommands, ThePlayingSampleStopsAndResumesWhereItWasAfterTheRewrite) {
  NormalizeRig rig;
  rig.load(rig.b);
  ASSERT_TRUE(rig.app->waveform.playing);
  rig.t += std::chrono::milliseconds(250);  // a quarter of the file plays
  // Keeps the loaded bytes so that, after the batch, a reload from the rewritten file can be told
  // apart from them.
  const auto before = rig.app->waveform.loaded->bytes;
  rig.select({rig.a, rig.b, rig.c});
  // Because the selection includes the playing b, playback stops and the play span is cleared
  // before anything is rewritten. The record starts at Queued with a total of 3.
  rig.send(m::NormalizeSelectedSamples{});
  EXPECT_FALSE(rig.app->waveform.playing);
  EXPECT_FALSE(rig.app->play_span);
  EXPECT_EQ(rig.app->status, "Normalizing 3 samples");
  ASSERT_TRUE(rig.app->normalize_job);
  EXPECT_EQ(rig.app->normalize_job->current, "Queued");
  EXPECT_EQ(rig.app->normalize_job->total, 3u);
  // Progress of the running job replaces the record; of another it is dropped.
  const std::uint64_t id = rig.app->normalize_job->job_id;
  rig.send(m::NormalizeProgress{jobs::NormalizeProgress{"3 samples", "b.wav", id, 1, 3}});
  EXPECT_EQ(rig.app->normalize_job->current, "b.wav");
  // This progress carries a job id other than the running one, so it is dropped and current stays
  // b.wav.
  rig.send(m::NormalizeProgress{jobs::NormalizeProgress{"3 samples", "x.wav", id + 1, 2, 3}});
  EXPECT_EQ(rig.app->normalize_job->current, "b.wav");

  // Running the queued job delivers its result. The record clears, b is read again from disk, the
  // selection narrows to b, and playback resumes from about 0.25 to the end.
  rig.finish_oldest_job();
  EXPECT_EQ(rig.app->status, "Normalized 3 samples");
  EXPECT_FALSE(rig.app->normalize_job);
  EXPECT_NE(*rig.app->waveform.loaded->bytes, *before);  // read again from the rewritten file
  EXPECT_EQ(rig.app->browser.selected_files, (std::set<std::string>{ombrel_test::key_of(rig.b)}));
  EXPECT_TRUE(rig.app->waveform.playing);
  ASSERT_TRUE(rig.app->play_span);
  EXPECT_NEAR(rig.app->play_span->first, 0.25f, 0.01f);
  EXPECT_EQ(rig.app->play_span->second, 1.0f);
}

TEST(NormalizeCommands, AnotherLoadedSampleIsLeftAloneAndTheRowsStillUpdate) {
  NormalizeRig rig;
  rig.load(rig.b);
  rig.select({rig.a, rig.b});
  rig.send(m::NormalizeSelectedSamples{});
  // The queued job is taken out and run by hand, so that c can be loaded between queuing and the
  // result.
  auto normalize = std::move(rig.jobs.front());
  rig.jobs.clear();
  rig.load(rig.c);  // c plays while a and b are rewritten
  ASSERT_TRUE(rig.app->waveform.playing);
  // The job returns its finishing message, which goes back in through send like any other message.
  rig.send(normalize());
  EXPECT_EQ(rig.app->status, "Normalized 2 samples");
  EXPECT_EQ(rig.app->waveform.loaded->path, rig.c);
  EXPECT_TRUE(rig.app->waveform.playing);
  // b is no longer loaded, yet its row still shows the new size on disk.
  EXPECT_EQ(rig.row(rig.b)->size, file_bytes(rig.b));
}

TEST(NormalizeCommands, AStaleResultChangesNothingAndAFailureIsReported) {
  NormalizeRig rig;
  const fs::path bad = rig.dir / "lib/bad.wav";
  // A .wav file whose content is not a wave, so that one file of the batch fails.
  testing::write_text(bad, "RIFF but not a wave");
  // Showing the source again lists bad.wav, so it can be selected.
  rig.show_sources({{"lib", "lib"}}, "lib", "lib");
  rig.select({rig.a, bad});
  rig.send(m::NormalizeSelectedSamples{});
  const auto job = rig.app->normalize_job;
  ASSERT_TRUE(job);
  // A finish message for another job id leaves both the record and the status as they were.
  rig.send(m::NormalizeFinished{jobs::NormalizeFinished{{}, job->job_id + 1, {rig.a}, std::nullopt}});
  EXPECT_EQ(rig.app->normalize_job, job);
  EXPECT_EQ(rig.app->status, "Normalizing 2 samples");

  rig.finish_oldest_job();
  // The real result counts only the successful sample, then adds the failing file's name and its
  // error after a bar.
  EXPECT_TRUE(rig.app->status.starts_with("Normalized 1 sample | bad.wav: ")) << rig.app->status;
  EXPECT_FALSE(rig.app->normalize_job);
}

}  // namespace
}  // namespace ombrel::gui_app
