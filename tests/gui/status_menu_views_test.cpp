// The status bar, the job details popover, the context menus and the audio
// settings window, built from a state and laid out by the real engine at the
// main window's 1280 x 800 (the root's layers fill the window, so a layer
// laid out alone lands where it lands in the root).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../gui_app/views/layout_probe.h"
#include "gui/paint/traversal.h"
#include "gui/theme/theme.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/views/audio_settings.h"
#include "gui_app/views/context_menu.h"
#include "gui_app/views/popup_windows.h"
#include "gui_app/views/status_bar.h"
#include "gui_app/widgets/status_widgets.h"
#include "gui_runtime/native_plume/widgets/push_button.h"
#include "support/channel.h"
#include "widgets/primitives/label.h"

namespace ombrel::gui_app::views {
namespace {

namespace ce = corvane::gui::element;
namespace np = corvane::gui_runtime::native_plume::widgets;
namespace m = messages;
using context_menu::ContextMenuKind;
using context_menu::ContextMenuTarget;
using view_probe::expect_rect;
using view_probe::find_element;
using view_probe::is_message;
using view_probe::LaidOutView;
using view_probe::Rect;
using view_probe::widget_of;

// The main window's full client area. Context menus and popovers are laid out alone against it.
const Rect kWindow{0, 0, 1280, 800};

// The sender goes into the GuiApp and the receiver into app.job_receiver, so the app holds both
// ends of its job channel.
GuiApp fresh_app() {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  app.job_receiver.emplace(std::move(receiver));
  return app;
}

// Every scan job comes from "Drums". A total of 0 stands for an unknown total in the cases below.
JobStatus scan(std::uint64_t done, std::uint64_t total, std::string current = "kick.wav") {
  JobStatus job;
  job.kind = "Scanning";
  job.source = "Drums";
  job.current = std::move(current);
  job.done = done;
  job.total = total;
  return job;
}

// Gathers every Label widget under e, in the order collect_widgets yields them, and returns their
// texts. Spacer labels show up as empty strings.
std::vector<std::string> label_texts(const ce::Element& e) {
  std::vector<const corvane::widgets::primitives::Label*> labels;
  view_probe::collect_widgets(e, labels);
  std::vector<std::string> out;
  for (const auto* l : labels) out.emplace_back(*l->text);
  return out;
}

// Falls back to "<no button>" when the element has no PushButton or the button has no label, so a
// mismatch still prints something readable.
std::string button_label(const ce::Element& e) {
  const auto* b = widget_of<np::PushButton>(e);
  return b && b->label ? std::string(*b->label) : std::string("<no button>");
}

// Simulates a click by sending an empty PushButtonOutcome through the element's mapper. std::get
// throws if the element is not a widget.
std::optional<GuiMessage> press_message(const ce::Element& e) {
  const auto& w = std::get<ce::kind::Widget>(e.kind);
  return elements::map_output(w.builder->mapper, corvane::gui::widget::WidgetOutput::make(np::PushButtonOutcome{}));
}

// ---- Status bar and popover -------------------------------------------------

TEST(MainWindowLayout, StatusTextFollowsTheScanThenTheNormalizeJobThenTheStatusLine) {
  // The 2 and 3 appear below as done/total. With both set to 0, the count part drops out of the
  // text.
  jobs::NormalizeProgress normalize{"3 samples", "snare.wav", 7, 2, 3};
  jobs::NormalizeProgress normalize_unknown{"3 samples", "snare.wav", 7, 0, 0};
  struct Case {
    const char* name;
    std::optional<JobStatus> job;
    std::optional<jobs::NormalizeProgress> normalize;
    std::string want;
  };
  // The cases show the rules. With no total, the done count reads as "N items found". A done count
  // above the total is clamped, so 60 of 50 reads 50/50. A scan job takes precedence over a
  // normalize job.
  const std::vector<Case> cases = {
      {"status line", std::nullopt, std::nullopt, "Select a sample to load"},
      {"scan with a total", scan(37, 50), std::nullopt, "Scanning Drums | 37/50 | kick.wav"},
      {"scan without a total", scan(37, 0), std::nullopt, "Scanning Drums | 37 items found"},
      {"done above total", scan(60, 50), std::nullopt, "Scanning Drums | 50/50 | kick.wav"},
      {"normalize with a total", std::nullopt, normalize, "Normalizing 3 samples | 2/3 | snare.wav"},
      {"normalize without", std::nullopt, normalize_unknown, "Normalizing 3 samples | snare.wav"},
      {"scan over normalize", scan(1, 2), normalize, "Scanning Drums | 1/2 | kick.wav"},
  };
  for (const Case& c : cases) {
    GuiApp app = fresh_app();
    // kStartupStatus is the text the "status line" case expects when no job runs.
    app.status = std::string(kStartupStatus);
    app.job = c.job;
    app.normalize_job = c.normalize;
    EXPECT_EQ(status_bar_text(app), c.want) << c.name;
    const ce::Element bar = status_bar_view(app);
    // Without a job the progress bar is a zero-width empty label.
    std::vector<std::string> labels{"0 samples", c.want};
    if (!c.job && !c.normalize) labels.emplace_back("");
    EXPECT_EQ(label_texts(bar), labels) << c.name;
  }
  // Only a count of 1 takes the singular; 0 and 12 both use "samples".
  EXPECT_EQ(selected_count_text(1), "1 sample");
  EXPECT_EQ(selected_count_text(0), "0 samples");
  EXPECT_EQ(selected_count_text(12), "12 samples");
}

TEST(MainWindowLayout, ProgressBarValuesAndItsPlaceInTheStatusBar) {
  using Mode = widgets::StatusProgressBar::Mode;
  struct Case {
    const char* name;
    std::optional<JobStatus> job;
    bool normalize;
    float phase;
    Mode mode;
    float value;
  };
  // Determinate values are done/total, so 37/50 gives 0.74 and 60/50 is capped at 1.0. The spinner
  // keeps the phase's fractional part wrapped into [0, 1): 1.25 gives 0.25 and -0.25 gives 0.75.
  const std::vector<Case> cases = {
      {"37 of 50", scan(37, 50), false, 0.0f, Mode::Determinate, 0.74f},
      {"past the total stays full", scan(60, 50), false, 0.0f, Mode::Determinate, 1.0f},
      {"spinner 1.25", scan(37, 0), false, 1.25f, Mode::Indeterminate, 0.25f},
      {"spinner -0.25", scan(37, 0), false, -0.25f, Mode::Indeterminate, 0.75f},
      {"normalize 2 of 3", std::nullopt, true, 0.0f, Mode::Determinate, 2.0f / 3.0f},
  };
  for (const Case& c : cases) {
    GuiApp app = fresh_app();
    app.job = c.job;
    if (c.normalize) app.normalize_job = jobs::NormalizeProgress{"3 samples", "a.wav", 1, 2, 3};
    app.spinner_phase = c.phase;
    const auto value = status_progress_value(app);
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(value->mode, c.mode) << c.name;
    EXPECT_FLOAT_EQ(value->value, c.value) << c.name;

    const ce::Element bar = status_bar_view(app);
    const ce::Element* element = find_element(bar, "bottom-status-progress-bar");
    ASSERT_NE(element, nullptr) << c.name;
    const auto* widget = widget_of<widgets::StatusProgressBar>(*element);
    ASSERT_NE(widget, nullptr);
    EXPECT_FLOAT_EQ(widget->value, c.value) << c.name;
    // 180 wide at the right end of the row, inside its 12 px padding; the
    // row's default cross alignment stretches it over the 22 px inner height.
    LaidOutView v(status_bar_view(app), {0, 770, 1280, 800});
    // Worked: 1280 - 12 = 1268 for the right edge, and 1268 - 180 = 1088 for the left. Vertically
    // the 30 px bar keeps 4 px above and below: 770 + 4 = 774 and 800 - 4 = 796.
    expect_rect(v.rect("bottom-status-progress-bar"), {1088, 774, 1268, 796}, c.name);
  }
  GuiApp idle = fresh_app();
  // With no job at all there is no progress value, and the bar element is left out rather than
  // drawn empty.
  EXPECT_FALSE(status_progress_value(idle).has_value());
  EXPECT_EQ(find_element(status_bar_view(idle), "bottom-status-progress-bar"), nullptr);
}

TEST(MainWindowLayout, JobPopoverSitsAboveTheStatusBarAtTheRight) {
  GuiApp app = fresh_app();
  // An empty current name is shown as "Current: Waiting for next item" in the popover.
  app.job = scan(37, 50, "");
  EXPECT_FALSE(job_popover_layer(app).has_value()) << "closed";
  app.job_details_open = true;
  auto layer = job_popover_layer(app);
  ASSERT_TRUE(layer.has_value());
  EXPECT_EQ(label_texts(*layer), (std::vector<std::string>{"Job Details", "Type: Scanning", "Source: Drums",
                                                           "Progress: 37/50", "Current: Waiting for next item"}));
  LaidOutView v(std::move(*layer), kWindow);
  // The popover is 300 x 132, with its right edge 14 px in from the window edge. Its bottom at 762
  // sits 38 px above the window's bottom, clearing the 30 px status bar.
  expect_rect(v.rect("bottom-job-details-popover"), {966, 630, 1266, 762}, "popover at 1280 x 800");

  app.job = scan(37, 0, "snare.wav");
  const auto unknown = job_popover_layer(app);
  // With an unknown total, progress reads "37 found" instead of a fraction.
  EXPECT_EQ(label_texts(*unknown)[3], "Progress: 37 found");
  EXPECT_EQ(label_texts(*unknown)[4], "Current: snare.wav");
  // Its close button sends CloseJobDetails.
  std::vector<const np::PushButton*> buttons;
  view_probe::collect_widgets(*unknown, buttons);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(std::string(*buttons[0]->label), "x");

  // A normalize job alone never opens it; a finished scan drops it.
  app.job.reset();
  app.normalize_job = jobs::NormalizeProgress{"1 sample", "a.wav", 1, 0, 1};
  EXPECT_FALSE(job_popover_layer(app).has_value());
}

// ---- Context menus ----------------------------------------------------------

ContextMenuTarget target(ContextMenuKind kind, float x, float y, bool with_source_id = false) {
  ContextMenuTarget t;
  t.kind = kind;
  t.label = "kick_808.wav";
  t.x = x;
  t.y = y;
  if (with_source_id) t.source_id = "source-1";
  return t;
}

TEST(MainWindowLayout, ContextMenusOpenBesideThePointerAndStayInsideTheWindow) {
  struct Case {
    const char* name;
    ContextMenuTarget target;
    Rect menu;
  };
  // The menu opens 4 px right of and below the pointer. Negative or NaN coordinates count as 0, so
  // x becomes 4. When it would overflow, it is pushed back to end 4 px inside the window. Near
  // 1200,760 the 210 x 104 menu ends at 1276,796 and starts at 1066,692. A 137-tall source menu at
  // y 790 starts at 796 - 137 = 659.
  const std::vector<Case> cases = {
      {"negative x counts as 0", target(ContextMenuKind::Sample, -20, 50), {4, 54, 214, 158}},
      {"NaN counts as 0", target(ContextMenuKind::Tag, NAN, NAN), {4, 4, 214, 75}},
      {"open space", target(ContextMenuKind::Folder, 300, 200), {304, 204, 514, 308}},
      {"near the bottom-right corner", target(ContextMenuKind::Sample, 1200, 760), {1066, 692, 1276, 796}},
      {"source with an id near the bottom", target(ContextMenuKind::Source, 10, 790, true), {14, 659, 224, 796}},
  };
  for (const Case& c : cases) {
    const ce::Element layer = context_menu_layer(c.target);
    // The menu is the only 210-wide column; find it through its first item.
    LaidOutView v(context_menu_layer(c.target), kWindow);
    const std::string first_id =
        c.target.kind == ContextMenuKind::Tag ? "metadata-tag-context-delete" : "browser-context-open-explorer";
    const auto item = v.rect(first_id);
    ASSERT_TRUE(item.has_value()) << c.name;
    // The item follows the 8 px padding, the 22 px title and 5 of spacing.
    expect_rect(Rect{item->x0 - 8, item->y0 - 35, item->x1 + 8, item->y0 - 35 + c.menu.y1 - c.menu.y0}, c.menu,
                c.name);
    // 194 plus 8 px of padding on each side gives the 210-wide column.
    EXPECT_FLOAT_EQ(item->x1 - item->x0, 194.0f) << c.name;
    // The dismiss layer spans the whole window, so a click anywhere outside the menu lands on it.
    expect_rect(v.rect("browser-context-dismiss"), kWindow, c.name);
  }
}

TEST(MainWindowLayout, ContextMenuItemsByKind) {
  struct Item {
    std::string id;
    std::string label;
    GuiMessage message;
  };
  // Open and Reveal share an id and a message and differ only in label: samples get "Reveal",
  // folders and sources get "Open".
  const Item open{"browser-context-open-explorer", "Open in File Manager", m::ContextOpenExplorer{}};
  const Item reveal{"browser-context-open-explorer", "Reveal in File Manager", m::ContextOpenExplorer{}};
  const Item copy{"browser-context-copy-path", "Copy Path", m::ContextCopyPath{}};
  const Item remove{"browser-context-remove-source", "Remove Source", m::ContextRemoveSource{}};
  const Item del{"metadata-tag-context-delete", "Delete Tag", m::DeleteContextTag{}};
  struct Case {
    const char* name;
    ContextMenuTarget target;
    std::vector<Item> items;
    float height;
  };
  // Heights go 71, 104 and 137 for one, two and three items, so each extra item adds 33 px.
  const std::vector<Case> cases = {
      {"source with an id", target(ContextMenuKind::Source, 0, 0, true), {open, copy, remove}, 137},
      {"built-in source", target(ContextMenuKind::Source, 0, 0), {open, copy}, 104},
      {"folder", target(ContextMenuKind::Folder, 0, 0), {open, copy}, 104},
      {"sample", target(ContextMenuKind::Sample, 0, 0), {reveal, copy}, 104},
      {"tag", target(ContextMenuKind::Tag, 0, 0), {del}, 71},
  };
  const std::vector<std::string> all_ids = {"browser-context-open-explorer", "browser-context-copy-path",
                                            "browser-context-remove-source", "metadata-tag-context-delete"};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(context_menu_height(c.target), c.height) << c.name;
    const ce::Element layer = context_menu_layer(c.target);
    // The spacers around the menu are empty labels; the title is the target's label.
    EXPECT_EQ(label_texts(layer), (std::vector<std::string>{"", "", "kick_808.wav", "", ""})) << c.name;
    std::vector<const widgets::ContextMenuItem*> items;
    view_probe::collect_widgets(layer, items);
    ASSERT_EQ(items.size(), c.items.size()) << c.name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->label, c.items[i].label) << c.name;
      // Only the message's variant index is compared, which checks its kind and not its payload.
      EXPECT_EQ(items[i]->message.index(), c.items[i].message.index()) << c.name;
      const ce::Element* element = find_element(layer, c.items[i].id);
      ASSERT_NE(element, nullptr) << c.name << " " << c.items[i].id;
      // Pointer equality ties each keyed element to the same widget collect_widgets found at that
      // position.
      EXPECT_EQ(widget_of<widgets::ContextMenuItem>(*element), items[i]);
    }
    std::size_t ids = 0;
    // Summing over every menu id shows that a kind carries none of the other kinds' items.
    for (const std::string& id : all_ids) ids += view_probe::count_keyed(layer, id);
    EXPECT_EQ(ids, c.items.size()) << c.name;
    // The laid-out menu is the kind's height.
    LaidOutView v(context_menu_layer(c.target), kWindow);
    const auto first = v.rect(c.items.front().id);
    const auto last = v.rect(c.items.back().id);
    ASSERT_TRUE(first && last);
    // Measured from the first item's top less 35 to the last item's bottom plus 8, which matches
    // context_menu_height.
    EXPECT_FLOAT_EQ(last->y1 + 8.0f - (first->y0 - 35.0f), c.height) << c.name;
    // The dismiss layer under it is invisible and sends DismissContextMenu.
    const ce::Element* dismiss = find_element(layer, "browser-context-dismiss");
    ASSERT_NE(dismiss, nullptr);
    EXPECT_TRUE(dismiss->hidden);
    EXPECT_TRUE(is_message(std::optional<GuiMessage>(press_message(*dismiss)), m::DismissContextMenu{}));
  }
  GuiApp app = fresh_app();
  // The overlay exists only while app.context_menu holds a target.
  EXPECT_FALSE(context_menu_overlay(app).has_value());
  app.context_menu = target(ContextMenuKind::Tag, 5, 5);
  EXPECT_TRUE(context_menu_overlay(app).has_value());
}

// ---- Audio settings ---------------------------------------------------------

AudioSettingsSnapshot snapshot() {
  // Hosts and devices carry a flag for the system default, which gets a " (default)" suffix in the
  // options. The rates run from 500 Hz, shown in Hz, to kHz values.
  AudioSettingsSnapshot s;
  s.status = "ALSA | default | 48 kHz";
  s.hosts = {{"alsa", "ALSA", true}, {"jack", "JACK", false}};
  s.devices = {{"alsa", "pulse", false}, {"alsa", "default", true}};
  s.sample_rates = {500, 48000, 44100, 22050, 11025};
  return s;
}

// A trailing " *" marks the one option flagged as selected.
std::vector<std::string> option_labels(const std::vector<dropdown::DropdownOption>& options) {
  std::vector<std::string> out;
  for (const auto& o : options) out.push_back(o.label + (o.selected ? " *" : ""));
  return out;
}

TEST(MainWindowLayout, AudioSettingsOptionsAndShownTexts) {
  AudioSettingsSnapshot s = snapshot();
  // Nothing stored: the defaults are shown and selected; the default host
  // and device keep their place in the list.
  EXPECT_EQ(backend_shown_text(s), "System default");
  EXPECT_EQ(output_device_shown_text(s), "Host default");
  EXPECT_EQ(sample_rate_shown_text(s), "Device default");
  EXPECT_EQ(option_labels(build_backend_options(s)),
            (std::vector<std::string>{"System default *", "ALSA (default)", "JACK"}));
  EXPECT_EQ(option_labels(build_output_device_options(s)),
            (std::vector<std::string>{"Host default *", "pulse", "default (default)"}));
  EXPECT_EQ(option_labels(build_sample_rate_options(s)),
            (std::vector<std::string>{"Device default *", "500 Hz", "48 kHz", "44.1 kHz", "22.0 kHz", "11.0 kHz"}));

  s.host = "alsa";
  s.device = "gone";  // a stored device the host no longer offers
  s.sample_rate = 44100;
  EXPECT_EQ(backend_shown_text(s), "ALSA (default)");
  // A stored device the host no longer lists is still shown by its name, and none of the device
  // options is marked selected.
  EXPECT_EQ(output_device_shown_text(s), "gone");
  EXPECT_EQ(sample_rate_shown_text(s), "44.1 kHz");
  EXPECT_EQ(option_labels(build_backend_options(s)),
            (std::vector<std::string>{"System default", "ALSA (default) *", "JACK"}));
  EXPECT_EQ(option_labels(build_output_device_options(s)),
            (std::vector<std::string>{"Host default", "pulse", "default (default)"}));
  // Index 3 is 44100 because "Device default" occupies index 0 ahead of the listed rates. In the
  // same way, backend index 0 is the "System default" entry, which clears the host.
  EXPECT_TRUE(is_message(std::optional<GuiMessage>(build_sample_rate_options(s)[3].message), m::SetSampleRate{44100}));
  EXPECT_TRUE(is_message(std::optional<GuiMessage>(build_backend_options(s)[0].message), m::SetAudioHost{std::nullopt}));
  EXPECT_TRUE(is_message(std::optional<GuiMessage>(build_output_device_options(s)[2].message), m::SetAudioDevice{"default"}));
  s.host = "asio";  // an unlisted host shows by its stored text
  EXPECT_EQ(backend_shown_text(s), "asio");

  // The closed panel shows three toggles with the shown texts.
  const ce::Element view = audio_settings_view(s);
  std::vector<const np::PushButton*> buttons;
  view_probe::collect_widgets(view, buttons);
  std::vector<std::string> texts;
  for (const auto* b : buttons) texts.emplace_back(*b->label);
  EXPECT_EQ(texts, (std::vector<std::string>{"asio  v", "gone  v", "44.1 kHz  v", "Clear Rebuildable Caches"}));
  EXPECT_EQ(view_probe::count_keyed(view, "dropdown-menu"), 0u);
}

const Rect kAudioWindow{0, 0, kAudioSettingsWindowWidth, kAudioSettingsWindowHeight};

TEST(MainWindowLayout, TheWholeAudioPanelShowsInItsWindow) {
  for (const bool error : {false, true}) {
    AudioSettingsSnapshot s = snapshot();
    if (error) s.error = "Audio output failed";
    LaidOutView v(audio_settings_view(s), kAudioWindow);
    // 4 px of centring spacing on each side, and nothing past the edges.
    expect_rect(v.rect("audio-settings-window"), {4, 4, 364, 348}, error ? "with an error" : "without");
    const std::optional<Rect> button = v.rect("settings-clear-rebuildable-caches");
    ASSERT_TRUE(button.has_value());
    EXPECT_LE(button->x1, kAudioWindow.x1);
    EXPECT_LE(button->y1, kAudioWindow.y1);
  }
}

TEST(MainWindowLayout, AudioSettingsMenuOpensOnItsToggleInsideTheWindow) {
  struct Case {
    const char* name;
    bool error, backend, output, rate;
    std::size_t row;  // the toggle the menu belongs to
    float y;
    std::size_t options;
  };
  // Rows sit 52 px apart without an error: 83, 135 and 187. The error line pushes them down 27, so
  // 83 becomes 110 and 135 becomes 162. When both backend and output are marked open, only the
  // output menu is built.
  const std::vector<Case> cases = {
      {"backend with an error line", true, true, false, false, 0, 110, 3},
      {"backend without", false, true, false, false, 0, 83, 3},
      {"output with an error line", true, false, true, false, 1, 162, 3},
      {"rate without", false, false, false, true, 2, 187, 6},
      {"output and backend: only the output menu", false, true, true, false, 1, 135, 3},
  };
  for (const Case& c : cases) {
    AudioSettingsSnapshot s = snapshot();
    if (c.error) s.error = "Audio output failed";
    s.backend_open = c.backend;
    s.output_open = c.output;
    s.sample_rate_open = c.rate;
    const ce::Element view = audio_settings_view(s);
    EXPECT_EQ(view_probe::count_keyed(view, "audio-settings-error"), c.error ? 1u : 0u) << c.name;
    // One menu, the window's: the toggles stay closed buttons under it.
    ASSERT_EQ(view_probe::count_keyed(view, "dropdown-menu"), 1u) << c.name;
    // Three closed toggles are keyed "dropdown", and none switches to its open "dropdown-toggle"
    // form.
    EXPECT_EQ(view_probe::count_keyed(view, "dropdown"), 3u) << c.name;
    EXPECT_EQ(view_probe::count_keyed(view, "dropdown-toggle"), 0u) << c.name;
    const ce::Element* dismiss = find_element(view, "audio-backend-dropdown-dismiss");
    ASSERT_NE(dismiss, nullptr);
    EXPECT_TRUE(dismiss->hidden);
    EXPECT_TRUE(is_message(std::optional<GuiMessage>(press_message(*dismiss)), m::CloseAudioDropdowns{}));
    // The option at index 1 shows which list the menu holds: "pulse" for output, "500 Hz" for
    // rate, and "ALSA (default)" for backend.
    const std::string second = button_label(*find_element(view, "dropdown-option-1"));
    EXPECT_EQ(second, c.output ? "pulse" : c.rate ? "500 Hz" : "ALSA (default)") << c.name;

    LaidOutView v(audio_settings_view(s), kAudioWindow);
    // The row argument picks the nth "dropdown" in layout order, which is the toggle the open menu
    // belongs to.
    const std::optional<Rect> toggle = v.rect("dropdown", c.row);
    const std::optional<Rect> menu = v.rect("dropdown-menu");
    ASSERT_TRUE(toggle && menu) << c.name;
    // The menu covers the toggle's width and opens 3 px below it, at the
    // fixed y plus the placement's spacing of 4.
    const float height = dropdown::dropdown_menu_height(c.options);
    expect_rect(menu, {toggle->x0, toggle->y1 + 3.0f, toggle->x1, toggle->y1 + 3.0f + height}, c.name);
    EXPECT_FLOAT_EQ(menu->y0, c.y + 4.0f) << c.name;
    EXPECT_LE(menu->y1, kAudioWindow.y1 - 4.0f) << c.name;
    expect_rect(v.rect("audio-backend-dropdown-dismiss"), kAudioWindow, c.name);
  }
}

TEST(MainWindowLayout, AnAudioMenuTooLongForTheWindowEndsInsideIt) {
  AudioSettingsSnapshot s = snapshot();
  // Seven rates, 8000 through 56000, bring the list to 12. With "Device default" the menu has 13
  // options, too tall to fit below its toggle.
  for (std::uint32_t rate = 8000; s.sample_rates.size() < 12; rate += 8000) s.sample_rates.push_back(rate);
  s.sample_rate_open = true;
  LaidOutView v(audio_settings_view(s), kAudioWindow);
  const float height = dropdown::dropdown_menu_height(s.sample_rates.size() + 1);
  // The menu is shifted up so its bottom sits 4 px above the window's bottom edge. Its x range, 12
  // to 356, stays that of the rate toggle.
  const float top = kAudioWindow.y1 - 4.0f - height;
  expect_rect(v.rect("dropdown-menu"), {12, top, 356, top + height}, "thirteen rates");
}

TEST(MainWindowLayout, AudioEnginePopupRequest) {
  GuiApp app = fresh_app();
  // No popup is requested until audio_settings_open is set.
  EXPECT_TRUE(build_popup_windows(app).empty());
  app.audio_settings_open = true;
  app.audio_sample_rates = {48000};
  const auto popups = build_popup_windows(app);
  ASSERT_EQ(popups.size(), 1u);
  const PopupRequest& p = popups[0];
  EXPECT_EQ(p.options.settings.title, "Audio Engine");
  const corvane::gui_runtime::native_plume::generic_runtime::LogicalPair size{368.0f, 352.0f};
  EXPECT_EQ(p.options.settings.inner_size, size);
  // The minimum equals the initial size, so the window cannot be shrunk below 368 x 352.
  EXPECT_EQ(p.options.settings.min_inner_size, size);
  EXPECT_TRUE(p.options.settings.skip_taskbar);
  EXPECT_FALSE(p.options.settings.maximized);
  EXPECT_TRUE(p.options.settings.decorations);
  EXPECT_EQ(p.options.retained_surface_capacity, 64u);
  EXPECT_EQ(p.options.target_frame_rate, 120u);
  EXPECT_EQ(p.key, "audio-settings");
  EXPECT_TRUE(is_message(std::optional<GuiMessage>(p.close_message), m::CloseAudioSettings{}));
  ASSERT_NE(p.view, nullptr);
  EXPECT_NE(p.view->container(), nullptr);
}

// ---- Paint plans -------------------------------------------------------------

namespace paint = corvane::gui::paint;

// Paints the laid-out tree with the default theme into a fresh plan, giving the ordered list of
// draw items the checks below inspect.
paint::PaintPlan paint_view(const LaidOutView& v) {
  paint::PaintPlan plan;
  paint::paint_frame_display_list(v.root, v.output, corvane::gui::theme::default_theme(), {}, plan);
  return plan;
}

// Positions in the plan of what a node draws (its clips left out).
std::vector<std::size_t> items_of(const paint::PaintPlan& plan, corvane::gui::NodeId owner) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const bool owned = std::visit(
        [&](const auto& item) {
          using T = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<T, paint::item::PushClip> || std::is_same_v<T, paint::item::PopClip>) {
            return false;
          } else if constexpr (requires { item.owner; }) {
            return item.owner == owner;
          }
          return false;
        },
        plan.items[i]);
    if (owned) at.push_back(i);
  }
  return at;
}

TEST(MainWindowPaint, ProgressFillFollowsTheScan) {
  GuiApp app = fresh_app();
  app.job = scan(37, 50);
  LaidOutView v(status_bar_view(app), {0, 770, 1280, 800});
  const paint::PaintPlan plan = paint_view(v);
  // The bar's two items are its track and then its fill. The fill starts at the bar's left edge,
  // 1088, and is 0.74 x 180 = 133.2 px wide.
  const auto owned = items_of(plan, v.ids_of("bottom-status-progress-bar").at(0));
  ASSERT_EQ(owned.size(), 2u) << "track and fill";
  const auto& fill = std::get<paint::item::FillRect>(plan.items[owned[1]]);
  EXPECT_FLOAT_EQ(fill.rect.x0, 1088.0f);
  EXPECT_NEAR(fill.rect.x1 - fill.rect.x0, 133.2f, 1e-3f);
}

TEST(MainWindowPaint, MenuAndPopoverPaintTheirPanelBeforeTheirItems) {
  // The context menu: the dismiss layer paints nothing; the menu's panel
  // comes before every item, the items in order.
  LaidOutView menu(context_menu_layer(target(ContextMenuKind::Source, 100, 100, true)), kWindow);
  const paint::PaintPlan plan = paint_view(menu);
  // The hidden dismiss layer contributes no draw items.
  EXPECT_TRUE(items_of(plan, menu.ids_of("browser-context-dismiss").at(0)).empty());
  std::vector<std::size_t> firsts;
  for (const char* id : {"browser-context-open-explorer", "browser-context-copy-path", "browser-context-remove-source"}) {
    const auto owned = items_of(plan, menu.ids_of(id).at(0));
    ASSERT_FALSE(owned.empty()) << id;
    firsts.push_back(owned.front());
  }
  // Each item's first draw comes after the previous item's, so the items paint in menu order.
  EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end()));
  // The panel is the 210-wide fill right before the first item's.
  std::optional<std::size_t> panel;
  // Keeps the last 210-wide fill found before the first item's draw. That is the panel: pointer
  // 100 + 4 gives x and y 104, and three items give a height of 137.
  for (std::size_t i = 0; i < firsts.front(); ++i) {
    if (const auto* f = std::get_if<paint::item::FillRect>(&plan.items[i]); f && f->rect.width() == 210.0f) panel = i;
  }
  ASSERT_TRUE(panel.has_value());
  const auto& panel_fill = std::get<paint::item::FillRect>(plan.items[*panel]);
  EXPECT_FLOAT_EQ(panel_fill.rect.x0, 104.0f);
  EXPECT_FLOAT_EQ(panel_fill.rect.y0, 104.0f);
  EXPECT_FLOAT_EQ(panel_fill.rect.height(), 137.0f);

  GuiApp app = fresh_app();
  app.job = scan(3, 9);
  app.job_details_open = true;
  LaidOutView popover(std::move(*job_popover_layer(app)), kWindow);
  const paint::PaintPlan popover_plan = paint_view(popover);
  const auto background = items_of(popover_plan, popover.ids_of("bottom-job-details-popover").at(0));
  ASSERT_FALSE(background.empty());
  const auto& fill = std::get<paint::item::FillRect>(popover_plan.items[background.front()]);
  // The popover's background fill matches its laid-out rect, 630 to 762.
  EXPECT_FLOAT_EQ(fill.rect.y0, 630.0f);
  EXPECT_FLOAT_EQ(fill.rect.y1, 762.0f);
  // Its texts come after it.
  std::size_t texts_after = 0;
  for (std::size_t i = background.front() + 1; i < popover_plan.items.size(); ++i) {
    if (std::holds_alternative<paint::item::Text>(popover_plan.items[i])) ++texts_after;
  }
  // The popover's five labels must all draw after the background, so none is hidden under it.
  EXPECT_GE(texts_after, 5u);
}

}  // namespace
}  // namespace ombrel::gui_app::views
