// `GuiMessage`: everything that changes the application state on the UI
// thread arrives as one of these 64 values, in this order, and passes through
// `update`. Every payload is owned and copyable: the shortcut table and the
// context-menu entries hold messages and hand out copies.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "application/runtime/external_drag.h"
#include "application/runtime/file_drop.h"
#include "gui_app/folder_browser/browser_message.h"
#include "gui_app/folder_browser_rename_actions/context_menu.h"
#include "gui_app/folder_scan_actions/messages.h"
#include "gui_app/jobs/normalize_records.h"
#include "gui_app/metadata_tags/persist_outcome.h"
#include "gui_app/waveform/state.h"

namespace ombrel::gui_app::messages {

using corvane::application::runtime::NativeFileDropEvent;

// Modifier keys held during a click on a sample row.
struct ClickModifiers {
  // Equality is defaulted, so SelectSample's defaulted equality compares these flags too.
  bool shift = false;
  bool control = false;
  bool alt = false;
  friend bool operator==(const ClickModifiers&, const ClickModifiers&) = default;
};

// Drag phases reported by the pointer widgets.
inline constexpr std::uint32_t kDragStarted = 0;
inline constexpr std::uint32_t kDragMoved = 1;
inline constexpr std::uint32_t kDragEnded = 2;

// Tag entry event kinds; any other value means the text changed.
inline constexpr std::uint32_t kTagEntrySubmitted = 1;

// Declares an empty message struct with defaulted equality. The macro is undefined after its last
// use, so it does not reach files that include this header.
#define OMBREL_EMPTY_MESSAGE(Name) \
  struct Name {                     \
    friend bool operator==(const Name&, const Name&) = default; \
  }

// Carries a phase and only a horizontal coordinate, with no y.
struct ResizeFolderBrowser {  // 0
  std::uint32_t phase = 0;
  float x = 0.0f;
  friend bool operator==(const ResizeFolderBrowser&, const ResizeFolderBrowser&) = default;
};
// The default constructor holds a default-constructed browser message.
struct FolderBrowser {  // 1
  FolderBrowser() = default;
  // Implicit, so that the browser's dispatcher can make the application's
  // message from its own.
  FolderBrowser(folder_browser::FolderBrowserMessage browser_message) : message(std::move(browser_message)) {}
  folder_browser::FolderBrowserMessage message;
  friend bool operator==(const FolderBrowser&, const FolderBrowser&) = default;
};
using folder_scan_actions::FolderScanProgress;        // 2
using folder_scan_actions::FolderScanDiscoveryBatch;  // 3
using folder_scan_actions::FolderScanFinished;        // 4
// Wraps jobs::NormalizeProgress in a type of its own, so the variant has a distinct alternative
// under the same name. NormalizeFinished below does the same.
struct NormalizeProgress {  // 5
  jobs::NormalizeProgress progress;
  friend bool operator==(const NormalizeProgress&, const NormalizeProgress&) = default;
};
struct NormalizeFinished {  // 6
  jobs::NormalizeFinished result;
  friend bool operator==(const NormalizeFinished&, const NormalizeFinished&) = default;
};
// Clicks on the same path with different modifiers compare unequal.
struct SelectSample {  // 7
  std::string path;
  ClickModifiers modifiers;
  friend bool operator==(const SelectSample&, const SelectSample&) = default;
};
struct OpenSampleContextMenu {  // 8
  std::string path;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const OpenSampleContextMenu&, const OpenSampleContextMenu&) = default;
};
// Carries the dragged sample's path together with the drag phase and the pointer position.
struct BeginSampleDrag {  // 9
  std::string path;
  std::uint32_t phase = 0;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const BeginSampleDrag&, const BeginSampleDrag&) = default;
};
struct ExternalDragFinished {  // 10
  // The drop effect, or the failure's text.
  corvane::application::runtime::ExternalDragResult outcome;
  friend bool operator==(const ExternalDragFinished&, const ExternalDragFinished&) = default;
};
// load_id matches a progress report with the SampleLoadFinished that carries the same id.
struct SampleLoadProgress {  // 11
  std::uint64_t load_id = 0;
  float progress = 0.0f;
  friend bool operator==(const SampleLoadProgress&, const SampleLoadProgress&) = default;
};
// Declares no equality operator, unlike its neighbours. Comparing two whole GuiMessage values with
// == therefore does not compile, so compare alternatives one by one.
struct SampleLoadFinished {  // 12
  std::string path;
  // Holds either the waveform state that was built or the error text.
  std::expected<waveform::WaveformState, std::string> result;
  std::uint64_t load_id = 0;
};
// Empty messages carry no data, so any two of the same type compare equal.
OMBREL_EMPTY_MESSAGE(PlaySelectedSample);  // 13
OMBREL_EMPTY_MESSAGE(StopPlayback);        // 14
OMBREL_EMPTY_MESSAGE(ToggleLoop);          // 15
// The new level as a float; the type itself enforces no range.
struct SetVolume {                         // 16
  float volume = 0.0f;
  friend bool operator==(const SetVolume&, const SetVolume&) = default;
};
OMBREL_EMPTY_MESSAGE(ToggleAudioSettings);         // 17
OMBREL_EMPTY_MESSAGE(CloseAudioSettings);          // 18
OMBREL_EMPTY_MESSAGE(ToggleBackendDropdown);       // 19
OMBREL_EMPTY_MESSAGE(ToggleOutputDeviceDropdown);  // 20
OMBREL_EMPTY_MESSAGE(ToggleSampleRateDropdown);    // 21
OMBREL_EMPTY_MESSAGE(CloseAudioDropdowns);         // 22
struct SetAudioHost {                              // 23
  std::optional<std::string> host;  // none: the system default
  friend bool operator==(const SetAudioHost&, const SetAudioHost&) = default;
};
struct SetAudioDevice {  // 24
  std::optional<std::string> device;  // none: the host's default
  friend bool operator==(const SetAudioDevice&, const SetAudioDevice&) = default;
};
struct SetSampleRate {  // 25
  std::optional<std::uint32_t> rate;  // Hz; none: the device's default
  friend bool operator==(const SetSampleRate&, const SetSampleRate&) = default;
};
struct SubmitTagEntry {  // 26
  std::uint32_t event = 0;  // kTagEntrySubmitted, else the text changed
  std::string text;
  friend bool operator==(const SubmitTagEntry&, const SubmitTagEntry&) = default;
};
// The step is signed, so one message type covers moves in both directions.
struct MoveTagCompletion {  // 27
  std::int32_t step = 0;
  friend bool operator==(const MoveTagCompletion&, const MoveTagCompletion&) = default;
};
OMBREL_EMPTY_MESSAGE(ToggleTagLibrary);  // 28
struct ToggleTagCategory {               // 29
  std::string category;
  friend bool operator==(const ToggleTagCategory&, const ToggleTagCategory&) = default;
};
struct FocusSampleTag {  // 30
  std::string tag;
  friend bool operator==(const FocusSampleTag&, const FocusSampleTag&) = default;
};
struct ToggleSampleTag {  // 31
  std::string tag;
  friend bool operator==(const ToggleSampleTag&, const ToggleSampleTag&) = default;
};
// Has the same shape as BeginSampleDrag: a name, a phase and a position.
struct DragTag {  // 32
  std::string tag;
  std::uint32_t phase = 0;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const DragTag&, const DragTag&) = default;
};
struct HoverTagDropCategory {  // 33
  std::string category;
  friend bool operator==(const HoverTagDropCategory&, const HoverTagDropCategory&) = default;
};
struct DropTagOnCategory {  // 34
  std::string category;
  friend bool operator==(const DropTagOnCategory&, const DropTagOnCategory&) = default;
};
struct OpenTagContextMenu {  // 35
  std::string tag;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const OpenTagContextMenu&, const OpenTagContextMenu&) = default;
};
OMBREL_EMPTY_MESSAGE(DeleteContextTag);        // 36
OMBREL_EMPTY_MESSAGE(RemoveFocusedSampleTag);  // 37
// The outcome of a tag write, delivered back to update as a message.
struct MetadataTagsPersisted {                 // 38
  metadata_tags::TagPersistOutcome outcome;
  friend bool operator==(const MetadataTagsPersisted&, const MetadataTagsPersisted&) = default;
};
OMBREL_EMPTY_MESSAGE(ToggleSampleNameMode);    // 39
OMBREL_EMPTY_MESSAGE(ClearRebuildableCaches);  // 40
OMBREL_EMPTY_MESSAGE(FocusLoadedFile);         // 41
// The step is a signed byte, so one message covers raising and lowering.
struct AdjustRating {                          // 42
  std::int8_t step = 0;
  friend bool operator==(const AdjustRating&, const AdjustRating&) = default;
};
struct AssignCollectionHotkey {  // 43
  std::uint8_t slot = 0;         // 0..5
  friend bool operator==(const AssignCollectionHotkey&, const AssignCollectionHotkey&) = default;
};
OMBREL_EMPTY_MESSAGE(NormalizeSelectedSamples);  // 44
OMBREL_EMPTY_MESSAGE(CopySelectedFiles);         // 45
OMBREL_EMPTY_MESSAGE(ContextCopyPath);           // 46
OMBREL_EMPTY_MESSAGE(ContextOpenExplorer);       // 47
OMBREL_EMPTY_MESSAGE(ContextRemoveSource);       // 48
OMBREL_EMPTY_MESSAGE(DismissContextMenu);        // 49
OMBREL_EMPTY_MESSAGE(ToggleJobDetails);          // 50
OMBREL_EMPTY_MESSAGE(CloseJobDetails);           // 51
OMBREL_EMPTY_MESSAGE(Noop);                      // 52
using folder_browser_rename_actions::FocusRenameInput;  // 53
OMBREL_EMPTY_MESSAGE(DeleteSelected);          // 54
OMBREL_EMPTY_MESSAGE(ExtractPlayMarkedRange);  // 55
// extend is a byte rather than a bool.
struct NavigateSelection {                     // 56
  std::int32_t direction = 0;  // -1 previous, +1 next
  std::uint8_t extend = 0;
  friend bool operator==(const NavigateSelection&, const NavigateSelection&) = default;
};
OMBREL_EMPTY_MESSAGE(SelectAllSamples);    // 57
OMBREL_EMPTY_MESSAGE(CollapseSelected);    // 58
OMBREL_EMPTY_MESSAGE(ExpandSelected);      // 59
OMBREL_EMPTY_MESSAGE(FinishInternalDrag);  // 60
// Wraps the waveform's own message type, in the same way FolderBrowser wraps the browser's.
struct Waveform {                          // 61
  waveform::WaveformMessage message;
  friend bool operator==(const Waveform&, const Waveform&) = default;
};
// launch.cpp's file_drop callback builds this from the runtime's drop event.
struct ExternalFilesDropped {  // 62
  NativeFileDropEvent event;
  friend bool operator==(const ExternalFilesDropped&, const ExternalFilesDropped&) = default;
};
// launch.cpp's tick_message returns this, and its tick predicate asks for a tick only while
// needs_frame_tick holds. It is the last alternative, index 63.
OMBREL_EMPTY_MESSAGE(PlaybackTick);  // 63

#undef OMBREL_EMPTY_MESSAGE

}  // namespace ombrel::gui_app::messages

namespace ombrel::gui_app {


using GuiMessage = std::variant<
    messages::ResizeFolderBrowser, messages::FolderBrowser, messages::FolderScanProgress, messages::FolderScanDiscoveryBatch,
    messages::FolderScanFinished, messages::NormalizeProgress, messages::NormalizeFinished, messages::SelectSample, messages::OpenSampleContextMenu,
    messages::BeginSampleDrag, messages::ExternalDragFinished, messages::SampleLoadProgress, messages::SampleLoadFinished,
    messages::PlaySelectedSample, messages::StopPlayback, messages::ToggleLoop, messages::SetVolume, messages::ToggleAudioSettings,
    messages::CloseAudioSettings, messages::ToggleBackendDropdown, messages::ToggleOutputDeviceDropdown, messages::ToggleSampleRateDropdown,
    messages::CloseAudioDropdowns, messages::SetAudioHost, messages::SetAudioDevice, messages::SetSampleRate, messages::SubmitTagEntry,
    messages::MoveTagCompletion, messages::ToggleTagLibrary, messages::ToggleTagCategory, messages::FocusSampleTag, messages::ToggleSampleTag,
    messages::DragTag, messages::HoverTagDropCategory, messages::DropTagOnCategory, messages::OpenTagContextMenu, messages::DeleteContextTag,
    messages::RemoveFocusedSampleTag, messages::MetadataTagsPersisted, messages::ToggleSampleNameMode, messages::ClearRebuildableCaches,
    messages::FocusLoadedFile, messages::AdjustRating, messages::AssignCollectionHotkey, messages::NormalizeSelectedSamples,
    messages::CopySelectedFiles, messages::ContextCopyPath, messages::ContextOpenExplorer, messages::ContextRemoveSource,
    messages::DismissContextMenu, messages::ToggleJobDetails, messages::CloseJobDetails, messages::Noop, messages::FocusRenameInput,
    messages::DeleteSelected, messages::ExtractPlayMarkedRange, messages::NavigateSelection, messages::SelectAllSamples, messages::CollapseSelected,
    messages::ExpandSelected, messages::FinishInternalDrag, messages::Waveform, messages::ExternalFilesDropped, messages::PlaybackTick>;

// The index comments run from 0 to 63, so this check fails if the variant's count changes. A new
// message must also be placed in the list to match its index comment.
static_assert(std::variant_size_v<GuiMessage> == 64);

}  // namespace ombrel::gui_app
