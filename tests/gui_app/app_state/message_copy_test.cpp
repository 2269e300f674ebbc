// Every one of the 64 messages copies with its payload: a copy keeps its
// variant and its values when the original changes or goes.
#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <type_traits>
#include <vector>

#include "gui_app/messages/messages.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;
namespace fs = std::filesystem;

// Holds one value per GuiMessage alternative, in declaration order, with non-default payloads
// wherever a message carries data.
std::vector<GuiMessage> one_of_each() {
  // Holds the hand-back, job id 7, one normalized path and a last error.
  jobs::NormalizeFinished finished{{fs::path("/s/a.wav"), true, 0.5f, std::pair{0.1f, 0.9f}}, 7, {"/s/a.wav"}, "b: bad"};
  folder_scan_actions::DiscoveryBatch batch;
  batch.source_id = "s";
  batch.scan_request = 3;
  folder_scan_actions::ScanResult scan;
  scan.source_id = "s";
  scan.label = "src";
  scan.file_count = 12;
  waveform::WaveformState wave = waveform::new_empty_waveform_state();
  wave.view_end = 99;
  wave.playhead = 0.25f;
  m::NativeFileDropEvent drop;
  drop.path = fs::path("/drop/kick.wav");
  drop.kind = m::NativeFileDropEvent::Kind::Dropped;
  drop.target = 30000;
  return {
      m::ResizeFolderBrowser{1, 240.5f}, m::FolderBrowser{}, m::FolderScanProgress{JobStatus{"s", "src", "Scanning", "a", 2, 3, 4}},
      m::FolderScanDiscoveryBatch{batch}, m::FolderScanFinished{scan}, m::NormalizeProgress{{"3 samples", "b.wav", 7, 1, 3}},
      m::NormalizeFinished{finished}, m::SelectSample{"/s/a.wav", {true, false, true}},
      m::OpenSampleContextMenu{"/s/a.wav", 1, 2}, m::BeginSampleDrag{"/s/a.wav", 1, 3, 4},
      m::ExternalDragFinished{corvane::application::runtime::ExternalDragOutcome::Copied}, m::SampleLoadProgress{5, 0.5f},
      m::SampleLoadFinished{"/s/a.wav", wave, 5}, m::PlaySelectedSample{}, m::StopPlayback{}, m::ToggleLoop{},
      m::SetVolume{0.25f}, m::ToggleAudioSettings{}, m::CloseAudioSettings{}, m::ToggleBackendDropdown{},
      m::ToggleOutputDeviceDropdown{}, m::ToggleSampleRateDropdown{}, m::CloseAudioDropdowns{},
      m::SetAudioHost{"jack"}, m::SetAudioDevice{"Speakers"}, m::SetSampleRate{44100u},
      m::SubmitTagEntry{1, "kick"}, m::MoveTagCompletion{-1}, m::ToggleTagLibrary{}, m::ToggleTagCategory{"drums"},
      m::FocusSampleTag{"kick"}, m::ToggleSampleTag{"snare"}, m::DragTag{"kick", 1, 5, 6},
      m::HoverTagDropCategory{"drums"}, m::DropTagOnCategory{"bass"}, m::OpenTagContextMenu{"kick", 7, 8},
      m::DeleteContextTag{}, m::RemoveFocusedSampleTag{}, m::MetadataTagsPersisted{{{"kick", "808"}, "locked", false}},
      m::ToggleSampleNameMode{}, m::ClearRebuildableCaches{}, m::FocusLoadedFile{}, m::AdjustRating{-2},
      m::AssignCollectionHotkey{5}, m::NormalizeSelectedSamples{}, m::CopySelectedFiles{}, m::ContextCopyPath{},
      m::ContextOpenExplorer{}, m::ContextRemoveSource{}, m::DismissContextMenu{}, m::ToggleJobDetails{},
      m::CloseJobDetails{}, m::Noop{}, m::FocusRenameInput{42}, m::DeleteSelected{}, m::ExtractPlayMarkedRange{},
      m::NavigateSelection{1, 1}, m::SelectAllSamples{}, m::CollapseSelected{}, m::ExpandSelected{},
      m::FinishInternalDrag{}, m::Waveform{{2, 1, 0, 0.5f, 1, 2}}, m::ExternalFilesDropped{drop}, m::PlaybackTick{},
  };
}

// Payload equality; the records without an equality compare what they carry.
bool same(const GuiMessage& a, const GuiMessage& b) {
  // Different alternatives never compare equal.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The index check above guarantees that b holds the same alternative T.
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, m::SampleLoadFinished>) {
          // Compares the fields one_of_each sets on the waveform, view_end and playhead, instead
          // of the whole state.
          return x.path == y.path && x.load_id == y.load_id && x.result.has_value() == y.result.has_value() &&
                 x.result->view_end == y.result->view_end && x.result->playhead == y.result->playhead;
        } else if constexpr (std::is_same_v<T, m::FolderScanProgress>) {
          return x.progress == y.progress;
        } else if constexpr (std::is_same_v<T, m::FolderScanDiscoveryBatch>) {
          // The batch and scan records are compared only on the fields the table fills in.
          return x.batch.source_id == y.batch.source_id && x.batch.scan_request == y.batch.scan_request;
        } else if constexpr (std::is_same_v<T, m::FolderScanFinished>) {
          return x.result.source_id == y.result.source_id && x.result.label == y.result.label &&
                 x.result.file_count == y.result.file_count;
        } else {
          // All the other alternatives use their own operator==.
          return x == y;
        }
      },
      a);
}

// Changes every text a payload carries.
void scribble(GuiMessage& message) {
  // Each requires clause compiles its edit only for payload types that have a matching member, so
  // a message without that member is left unchanged; for example, SelectSample's path becomes
  // "/s/a.wav!".
  std::visit(
      [](auto& x) {
        if constexpr (requires { x.path += "!"; }) x.path += "!";
        if constexpr (requires { x.tag += "!"; }) x.tag += "!";
        if constexpr (requires { x.category += "!"; }) x.category += "!";
        if constexpr (requires { x.text += "!"; }) x.text += "!";
        if constexpr (requires { x.outcome.tags.push_back("!"); }) x.outcome.tags.push_back("!");
        // Empties the normalized list of a payload whose result carries one, so a copy sharing
        // that list would lose it.
        if constexpr (requires { x.result.normalized.clear(); }) x.result.normalized.clear();
        if constexpr (requires { x.progress.label += "!"; }) x.progress.label += "!";
      },
      message);
}

TEST(GuiMessageCopy, ACopyKeepsVariantAndPayload) {
  const auto values = one_of_each();
  // A message added to the variant without an entry here fails this size check.
  ASSERT_EQ(values.size(), std::variant_size_v<GuiMessage>);
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    // The index must equal the position, so that a failure's trace number names the alternative.
    EXPECT_EQ(values[i].index(), i) << "the table follows the declaration order";
    GuiMessage original = values[i];
    GuiMessage copy = original;
    // The copy was taken before the original was changed, and it must not see the edits.
    scribble(original);
    EXPECT_TRUE(same(copy, values[i]));
    // Replacing the original destroys its payload; the copy must still hold its own values.
    original = m::Noop{};  // the original's payload is gone
    EXPECT_TRUE(same(copy, values[i]));
    // Copy assignment over a different alternative must switch to the copied alternative and take
    // its payload.
    GuiMessage assigned = m::PlaybackTick{};
    assigned = copy;
    EXPECT_TRUE(same(assigned, values[i]));
  }
}

}  // namespace
}  // namespace ombrel::gui_app
