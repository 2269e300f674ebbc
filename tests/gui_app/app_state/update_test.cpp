// The inline arms of `update`, over a table of message sequences, and the
// events two of them emit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app_state_fixture.h"
#include "gui_app/update.h"
#include "logging/contract.h"
#include "logging/setup.h"
#include "support/slog.h"
#include "testing/child_process.h"

namespace ombrel::gui_app {
namespace {

namespace m = messages;

// An app built on a fresh unbounded channel's sender. The receiver is destroyed on return.
GuiApp fresh_app() {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  return GuiApp(std::move(sender));
}

// Feeds each message with its own UpdateContext. It expects exactly one task for SelectSample and
// none for anything else.
void run(GuiApp& app, std::vector<GuiMessage> messages) {
  for (auto& message : messages) {
    UpdateContext context;
    // A click on a sample queues its load; no inline arm asks for a task.
    const bool loads = std::holds_alternative<m::SelectSample>(message);
    update(app, std::move(message), context);
    EXPECT_EQ(context.size(), loads ? 1u : 0u) << "an inline arm asked for a task";
  }
}

// A fixed target returned by value. The last case compares the app's menu with a second call, so
// equality of the whole target is checked.
context_menu::ContextMenuTarget menu() { return {"/s/kick.wav", "kick.wav", std::nullopt, std::nullopt, 4, 5, {}}; }

// One table row: a name for SCOPED_TRACE, optional setup, the messages to send, and the check on
// the resulting app.
struct Case {
  const char* name;
  std::function<void(GuiApp&)> before;
  std::vector<GuiMessage> messages;
  std::function<void(const GuiApp&)> check;
};

// Progress messages count only while the load is Loading and their id equals current_id. This
// helper sets both.
void loading(GuiApp& app, std::uint64_t id) {
  app.sample_load.state = SampleLoadState::Phase::Loading;
  app.sample_load.current_id = id;
}

TEST(GuiUpdate, InlineArms) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Progress is held to 0..0.995, ignored for an older id or while idle, and a NaN is stored as
  // is. A second toggle of a tag category restores the set. A click or drag on a sample clears the
  // context menu, while Noop, ToggleLoop and PlaybackTick leave it equal to menu().
  const std::vector<Case> cases = {
      {"progress above the cap", [](GuiApp& a) { loading(a, 4); }, {m::SampleLoadProgress{4, 1.0f}},
       [](const GuiApp& a) { EXPECT_EQ(a.load_progress, 0.995f); }},
      {"negative progress", [](GuiApp& a) { loading(a, 4); a.load_progress = 0.5f; },
       {m::SampleLoadProgress{4, -0.5f}}, [](const GuiApp& a) { EXPECT_EQ(a.load_progress, 0.0f); }},
      {"progress of an older load", [](GuiApp& a) { loading(a, 4); a.load_progress = 0.25f; },
       {m::SampleLoadProgress{3, 0.75f}}, [](const GuiApp& a) { EXPECT_EQ(a.load_progress, 0.25f); }},
      {"progress while idle", [](GuiApp& a) { a.sample_load.current_id = 4; },
       {m::SampleLoadProgress{4, 0.75f}}, [](const GuiApp& a) { EXPECT_EQ(a.load_progress, 0.0f); }},
      {"progress not a number", [](GuiApp& a) { loading(a, 4); }, {m::SampleLoadProgress{4, nan}},
       [](const GuiApp& a) { EXPECT_TRUE(std::isnan(a.load_progress)); }},
      {"backend dropdown twice", {}, {m::ToggleBackendDropdown{}, m::ToggleBackendDropdown{}},
       [](const GuiApp& a) { EXPECT_FALSE(a.backend_dropdown_open || a.output_dropdown_open || a.sample_rate_dropdown_open); }},
      {"backend then sample rate", {}, {m::ToggleBackendDropdown{}, m::ToggleSampleRateDropdown{}},
       [](const GuiApp& a) {
         // Opening the sample-rate dropdown closes the backend one opened just before.
         EXPECT_FALSE(a.backend_dropdown_open || a.output_dropdown_open);
         EXPECT_TRUE(a.sample_rate_dropdown_open);
       }},
      {"output device dropdown", {}, {m::ToggleOutputDeviceDropdown{}},
       [](const GuiApp& a) { EXPECT_TRUE(a.output_dropdown_open); }},
      {"dropdowns closed, window open", [](GuiApp& a) { a.audio_settings_open = true; },
       {m::ToggleOutputDeviceDropdown{}, m::CloseAudioDropdowns{}},
       [](const GuiApp& a) {
         // CloseAudioDropdowns closes only the dropdowns; the settings window stays open.
         EXPECT_TRUE(a.audio_settings_open);
         EXPECT_FALSE(a.output_dropdown_open);
       }},
      {"settings window closed with its dropdowns", [](GuiApp& a) { a.audio_settings_open = true; },
       {m::ToggleSampleRateDropdown{}, m::CloseAudioSettings{}},
       [](const GuiApp& a) { EXPECT_FALSE(a.audio_settings_open || a.sample_rate_dropdown_open); }},
      {"job details without a job", [](GuiApp& a) { a.job_details_open = true; }, {m::ToggleJobDetails{}},
       [](const GuiApp& a) { EXPECT_FALSE(a.job_details_open); }},
      {"job details with a job", [](GuiApp& a) { a.job = JobStatus{"s", "src", "Scanning", "", 1, 0, 0}; },
       {m::ToggleJobDetails{}}, [](const GuiApp& a) { EXPECT_TRUE(a.job_details_open); }},
      {"job details closed", [](GuiApp& a) { a.job = JobStatus{}; a.job_details_open = true; },
       {m::CloseJobDetails{}}, [](const GuiApp& a) { EXPECT_FALSE(a.job_details_open); }},
      {"category twice", [](GuiApp& a) { a.collapsed_tag_categories = {"drums"}; },
       {m::ToggleTagCategory{"bass"}, m::ToggleTagCategory{"bass"}},
       [](const GuiApp& a) { EXPECT_EQ(a.collapsed_tag_categories, (std::unordered_set<std::string>{"drums"})); }},
      {"category folded", {}, {m::ToggleTagCategory{"drums"}},
       [](const GuiApp& a) { EXPECT_EQ(a.collapsed_tag_categories, (std::unordered_set<std::string>{"drums"})); }},
      {"tag library and name mode", {}, {m::ToggleTagLibrary{}, m::ToggleSampleNameMode{}},
       [](const GuiApp& a) { EXPECT_TRUE(a.tag_library_open && a.sample_name_mode); }},
      {"dismissed menu", [](GuiApp& a) { a.context_menu = menu(); }, {m::DismissContextMenu{}},
       [](const GuiApp& a) { EXPECT_FALSE(a.context_menu); }},
      {"dismiss without a menu", {}, {m::DismissContextMenu{}}, [](const GuiApp& a) { EXPECT_FALSE(a.context_menu); }},
      {"a click on a sample closes the menu first", [](GuiApp& a) { a.context_menu = menu(); },
       {m::SelectSample{"/s/kick.wav", {}}}, [](const GuiApp& a) { EXPECT_FALSE(a.context_menu); }},
      {"a drag of a sample closes the menu first", [](GuiApp& a) { a.context_menu = menu(); },
       {m::BeginSampleDrag{"/s/kick.wav", 0, 1, 2}}, [](const GuiApp& a) { EXPECT_FALSE(a.context_menu); }},
      {"other messages leave the menu", [](GuiApp& a) { a.context_menu = menu(); },
       {m::Noop{}, m::ToggleLoop{}, m::PlaybackTick{}}, [](const GuiApp& a) { EXPECT_EQ(a.context_menu, menu()); }},
  };
  // Each case gets its own fresh app, so no state carries from one row to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuiApp app = fresh_app();
    if (c.before) c.before(app);
    run(app, c.messages);
    c.check(app);
  }
}

TEST(GuiUpdate, TheTwoToggleEvents) {
  if (ombrel_testing::child_case()) {
    testing::init_debug_logging();
    slog::CaptureGuard capture;
    GuiApp app = fresh_app();
    // Six messages give only four events. The backend dropdown and the progress message emit
    // nothing on this target.
    run(app, {m::ToggleTagLibrary{}, m::ToggleTagLibrary{}, m::ToggleTagCategory{"bass"}, m::ToggleTagCategory{"bass"},
              m::ToggleBackendDropdown{}, m::SampleLoadProgress{0, 0.5f}});
    // Each event is flattened to "action pane source outcome". The library events have an empty
    // source, hence the double space.
    std::vector<std::string> seen;
    for (const auto& e : capture.events(logging::kActionDebugTarget)) {
      seen.push_back(e.field_text("action") + " " + e.field_text("pane") + " " + e.field_text("source") + " " +
                     e.field_text("outcome"));
    }
    // The library toggle logs opened then closed. Both category toggles log applied, although the
    // second one unfolds the category.
    EXPECT_EQ(seen, (std::vector<std::string>{"metadata_tags.toggle_library folder_browser  opened",
                                              "metadata_tags.toggle_library folder_browser  closed",
                                              "metadata_tags.toggle_category tag_editor bass applied",
                                              "metadata_tags.toggle_category tag_editor bass applied"}));
    return;
  }
  // The parent runs the child case under the name "events" and requires it to pass.
  testing::expect_logged_child_passes("events");
}

}  // namespace
}  // namespace ombrel::gui_app
