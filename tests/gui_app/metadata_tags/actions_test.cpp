/*
 * Drives the sample-tag actions of GuiApp on the TagState fixture, both through update() with
 * messages and through the metadata_tags helpers directly. Each write to a sample's tags goes to a
 * tag writer, whose result arrives as a MetadataTagsPersisted message on the fixture's channel.
 * next_result reads one such message, and no_more_results closes the writer to prove nothing else
 * was written. Sending that message back through update() is what turns a result into a status
 * text. The tests cover adding, removing, toggling and focusing tags, refusals and write failures,
 * moving tags between dictionary categories, deleting a tag everywhere, and the entry field's
 * completions and category question.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app_dirs/resolution.h"
#include "config/config_io.h"
#include "gui_app/folder_browser/paths.h"
#include "gui_app/metadata_tags/actions.h"
#include "gui_app/metadata_tags/handlers.h"
#include "gui_app/update.h"
#include "tag_db_support.h"

namespace {

using namespace ombrel::gui_app;
namespace fs = std::filesystem;
using metadata_tags::add_tag_to_selection;
using metadata_tags::category_of_tag;
using metadata_tags::drag_tag;
using metadata_tags::highlighted_tag_completion;
using metadata_tags::is_tag_completion_active;
using metadata_tags::persist_sample_tag_change;
using metadata_tags::remove_tag_from_selection;
using metadata_tags::reset_tag_entry;
using metadata_tags::selected_sample_tags;
using metadata_tags::tag_completion_ghost_suffix;
using metadata_tags::tag_completion_list;
using metadata_tags::tag_completions;
using metadata_tags::TagCompletionRow;
using metadata_tags::TagPersistOutcome;
using tag_test::fs::path;
using Tags = std::vector<std::string>;
namespace m = messages;

// A state with one configured source holding two samples (one focused), the
// configuration in a temporary home, and the job channel's receiver kept so
// the results of the tag writes can be read.
struct TagState : ::testing::Test {
  // The settings file in a folder of this test's own, for this thread.
  tag_test::TempFolder config_home;
  // Declared after config_home: members construct in declaration order, so the folder exists
  // before its path is taken here.
  ombrel_library::app_dirs::ScopedThreadOverrides overrides{config_home.path(), std::string("automated-tests")};
  tag_test::TempFolder source;
  tag_test::TempFolder outside;
  // Both are optional so the constructor can make the channel first and then hand the sender to
  // the app.
  std::optional<support::Receiver<GuiMessage>> results;
  std::optional<GuiApp> app;
  UpdateContext context;

  TagState() {
    auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
    results.emplace(std::move(receiver));
    app.emplace(std::move(sender));
    // A fixed clock makes every time the app reads the same, on every run.
    app->clock = [] { return std::chrono::steady_clock::time_point{}; };
    folder_browser::BrowserSource s;
    s.id = "source";
    s.label = "source";
    s.root = source.path();
    app->browser.sources.push_back(std::move(s));
    // Both samples exist on disk; the writes to gone.wav later show what a missing file does.
    tag_test::write_file(source.path() / "a.wav", 10);
    tag_test::write_file(source.path() / "b.wav", 10);
    focus(source.path() / "a.wav");
  }
  ~TagState() override {
    // tag_writer is only checked here, so a test that never wrote anything needs no writer.
    if (app->tag_writer) app->tag_writer->close();
  }

  static std::string key(const path& p) { return folder_browser::path_to_lossy_string(p); }
  void focus(const path& p) { app->browser.focused_file = key(p); }
  void send(GuiMessage message) { update(*app, std::move(message), context); }
  // The first field tells a submission (kTagEntrySubmitted) apart from a plain edit of the field's
  // text (0).
  void submit(std::string text) { send(m::SubmitTagEntry{m::kTagEntrySubmitted, std::move(text)}); }
  void type(std::string text) { send(m::SubmitTagEntry{0, std::move(text)}); }
  Tags tags_of(const path& p) {
    const auto* tags = app->tag_cache.find(key(p));
    return tags ? *tags : Tags{};
  }
  // The next tag write result; fails the test when none comes.
  TagPersistOutcome next_result() {
    auto message = results->recv_timeout(std::chrono::seconds(30));
    EXPECT_TRUE(message.has_value());
    // Returns a default outcome after the failed expectation so the test can carry on and report
    // more.
    if (!message) return {};
    auto* persisted = std::get_if<m::MetadataTagsPersisted>(&*message);
    EXPECT_NE(persisted, nullptr);
    return persisted ? persisted->outcome : TagPersistOutcome{};
  }
  // True when the writer has nothing more to report.
  bool no_more_results() {
    app->tag_writer->close();
    // A zero wait polls once; any message still there is a write the test did not account for.
    return !results->recv_timeout(std::chrono::milliseconds(0)).has_value();
  }
  std::size_t preview_tasks() const {
    // Counts only previews queued in the shared context, not in the fresh contexts DragAndDrop
    // makes for each tag.
    return std::count_if(context.tasks().begin(), context.tasks().end(),
                         [](const GuiTask& t) { return t.is<GuiTask::SetDragPreview>(); });
  }
};

using TagActions = TagState;
using TagDictionary = TagState;
using TagEntry = TagState;

TEST_F(TagActions, AddRemoveToggleAndFocus) {
  const path a = source.path() / "a.wav";
  app->tag_cache.insert_or_assign(key(a), {"dark"});
  const Tags kick_dark_kick = {"kick", "dark", "kick"};
  add_tag_to_selection(*app, kick_dark_kick, context);
  // The repeated kick is added once, after the cached dark, and the status counts only the one new
  // tag.
  EXPECT_EQ(tags_of(a), (Tags{"dark", "kick"}));
  EXPECT_EQ(app->status, "Added tag kick");
  // Only the new tag goes to the writer, marked as an add; dark stays only in the cache.
  EXPECT_EQ(next_result(), (TagPersistOutcome{{"kick"}, std::nullopt, true}));
  // The database has only what was written: kick (dark was never saved).
  EXPECT_EQ(tag_test::stored_tags(source.path(), "a.wav"), Tags{"kick"});

  // Nothing new: the status stays and nothing is written.
  app->status = "before";
  add_tag_to_selection(*app, kick_dark_kick, context);
  EXPECT_EQ(app->status, "before");

  const Tags three = {"wet", "wide", "warm"};
  add_tag_to_selection(*app, three, context);
  // With several new tags the status gives their count, and the write keeps them in the order they
  // were given.
  EXPECT_EQ(app->status, "Added 3 tags");
  EXPECT_EQ(next_result(), (TagPersistOutcome{three, std::nullopt, true}));

  // Focus: a foreign tag changes nothing; removing the focused tag clears it.
  send(m::FocusSampleTag{"snare"});
  EXPECT_EQ(app->focused_tag, std::nullopt);
  send(m::FocusSampleTag{"wet"});
  EXPECT_EQ(app->focused_tag, "wet");
  // Toggling a present tag removes it; focus stays because kick was not the focused tag.
  send(m::ToggleSampleTag{"kick"});
  EXPECT_EQ(app->status, "Removed tag kick");
  EXPECT_EQ(app->focused_tag, "wet");
  send(m::RemoveFocusedSampleTag{});
  EXPECT_EQ(app->status, "Removed tag wet");
  EXPECT_EQ(app->focused_tag, std::nullopt);
  send(m::ToggleSampleTag{"kick"});
  EXPECT_EQ(app->status, "Added tag kick");
  // Three writes in send order: remove kick, remove wet, add kick.
  for (bool added : {false, false, true}) EXPECT_EQ(next_result().added, added);
  // The stored tags come back here in byte order: kick, warm, wide.
  EXPECT_EQ(tag_test::stored_tags(source.path(), "a.wav"), (Tags{"kick", "warm", "wide"}));

  // Removing the last tag drops the entry.
  focus(source.path() / "b.wav");
  send(m::ToggleSampleTag{"hat"});
  // The first toggle adds hat to b.wav and the second removes it, leaving b.wav with no cache
  // entry; both writes are read below.
  send(m::ToggleSampleTag{"hat"});
  EXPECT_EQ(app->tag_cache.find(key(source.path() / "b.wav")), nullptr);
  EXPECT_TRUE(selected_sample_tags(*app).empty());
  next_result();
  next_result();
  EXPECT_TRUE(no_more_results());
}

TEST_F(TagActions, RefusalsAndFailedWrites) {
  app->browser.focused_file.reset();
  const Tags kick = {"kick"};
  add_tag_to_selection(*app, kick, context);
  EXPECT_EQ(app->status, "Select a sample before adding tags");
  remove_tag_from_selection(*app, "kick", context);
  EXPECT_EQ(app->status, "Select a sample before removing tags");
  focus(outside.path() / "x.wav");
  add_tag_to_selection(*app, kick, context);
  // A sample outside every configured source is refused before the cache is touched.
  EXPECT_EQ(app->status, "Selected sample is not inside a configured source");
  EXPECT_TRUE(app->tag_cache.empty());

  // The four failure texts of a write; the cache is never rolled back.
  struct Case {
    TagPersistOutcome outcome;
    const char* status;
  };
  // The text picks saved or removed from the added flag, names a single tag or counts several, and
  // appends the error after a colon.
  const Case cases[] = {
      {{{"kick"}, "disk full", true}, "Tag kick not saved: disk full"},
      {{{"kick"}, "disk full", false}, "Tag kick not removed: disk full"},
      {{{"a", "b", "c"}, "disk full", true}, "3 tags not saved: disk full"},
      {{{"a", "b"}, "disk full", false}, "2 tags not removed: disk full"},
  };
  for (const auto& c : cases) {
    send(m::MetadataTagsPersisted{c.outcome});
    EXPECT_EQ(app->status, c.status);
  }
  app->status = "kept";
  // A result without an error leaves the status as it was.
  send(m::MetadataTagsPersisted{{{"kick"}, std::nullopt, true}});
  EXPECT_EQ(app->status, "kept");

  // A real failure: the sample file is gone.
  focus(source.path() / "gone.wav");
  // The cache takes the tag even though the file is missing; the writer's failure is only
  // reported.
  send(m::ToggleSampleTag{"kick"});
  const auto outcome = next_result();
  send(m::MetadataTagsPersisted{outcome});
  EXPECT_TRUE(app->status.starts_with("Tag kick not saved: Sample metadata unavailable for ")) << app->status;
  EXPECT_EQ(tags_of(source.path() / "gone.wav"), Tags{"kick"});
}

TEST_F(TagDictionary, DragAndDrop) {
  // Previews: 3, 15 and 30 characters.
  const std::pair<std::string, float> widths[] = {{"pad", 92.0f}, {std::string(15, 'x'), 153.0f},
                                                  {std::string(30, 'x'), 180.0f}, {"\xC3\xA9" "t\xC3\xA9", 92.0f}};
  // The last tag is five bytes yet gets pad's width, so width follows characters; it grows by 61
  // from 3 to 15 characters but only by 27 from 15 to 30.
  for (const auto& [tag, width] : widths) {
    UpdateContext fresh;
    // A fresh context per tag means exactly one queued task, the preview, has to be found.
    drag_tag(*app, tag, 0, 5.0f, 6.0f, fresh);
    ASSERT_EQ(fresh.size(), 1u);
    const auto* found = fresh.tasks()[0].get_if<GuiTask::SetDragPreview>();
    ASSERT_NE(found, nullptr);
    const auto& preview = *found;
    EXPECT_EQ(preview.label, "Move " + tag);
    EXPECT_EQ(preview.width, width) << tag;
    EXPECT_EQ(preview.height, 20.0f);
    EXPECT_EQ(app->status, "Moving tag " + tag);
    EXPECT_EQ(app->dragged_tag, tag);
  }

  // The locked category: no drag of its tags, no drop into it.
  for (const char* locked : {"loop", "one-shot"}) {
    send(m::DragTag{locked, 0, 0, 0});
    EXPECT_EQ(app->status, "Playback Type tags are locked");
    EXPECT_EQ(app->dragged_tag, std::nullopt);
  }
  // The locked drags queued no preview in the shared context.
  EXPECT_EQ(preview_tasks(), 0u);

  send(m::DragTag{"kick", 0, 0, 0});
  send(m::HoverTagDropCategory{"playback-type"});
  // Hovering the locked category during a drag does not mark it as the drop target.
  EXPECT_EQ(app->tag_drop_category, std::nullopt);
  send(m::HoverTagDropCategory{"prefix"});
  EXPECT_EQ(app->tag_drop_category, "prefix");
  // Dropping on the locked category is refused and also ends the drag.
  send(m::DropTagOnCategory{"playback-type"});
  EXPECT_EQ(app->status, "Playback Type is locked");
  EXPECT_EQ(app->dragged_tag, std::nullopt);
  send(m::DropTagOnCategory{"prefix"});  // after the drag ended: nothing
  EXPECT_EQ(app->status, "Playback Type is locked");

  send(m::DragTag{"kick", 0, 0, 0});
  // kick already falls in Sound Type, so nothing changes and no settings file is written.
  send(m::DropTagOnCategory{"sound-type"});
  EXPECT_EQ(app->status, "Tag kick is already in Sound Type");
  EXPECT_FALSE(fs::exists(*ombrel::config::config_file_path()));
  send(m::DragTag{"kick", 0, 0, 0});
  // drums is not a category key, so the dictionary gets no entry for kick.
  send(m::DropTagOnCategory{"drums"});
  EXPECT_EQ(app->tag_dictionary.find("kick"), nullptr);

  send(m::DragTag{"kick", 0, 0, 0});
  send(m::DropTagOnCategory{"prefix"});
  // A real move saves the dictionary to the configuration file and changes the tag's category.
  EXPECT_EQ(app->status, "Moved tag kick to Prefix");
  auto saved = ombrel::config::load_config();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.tag_dictionary, (std::map<std::string, std::string>{{"kick", "prefix"}}));
  EXPECT_EQ(category_of_tag(*app, "kick"), "prefix");

  // A drag with 2 in its second field starts nothing.
  send(m::DragTag{"kick", 2, 0, 0});
  EXPECT_EQ(app->dragged_tag, std::nullopt);
}

TEST_F(TagDictionary, DeleteEverywhere) {
  const path inside_a = source.path() / "a.wav", inside_b = source.path() / "b.wav";
  const path elsewhere = outside.path() / "c.wav";
  // Three cached assignments, one of them outside the source; only the two inside are also stored
  // in the database.
  app->tag_cache.merge({{key(inside_a), {"kick", "dark"}}, {key(inside_b), {"kick"}}, {key(elsewhere), {"kick"}}});
  for (const auto& p : {inside_a, inside_b}) {
    // persist_sample_tag_change returns no error on success.
    ASSERT_EQ(persist_sample_tag_change({p, source.path(), p.filename(), {"kick"}, true}), std::nullopt);
  }
  app->tag_dictionary.set("kick", "sound-type");
  app->focused_tag = "kick";
  context_menu::ContextMenuTarget target;
  target.kind = context_menu::ContextMenuKind::Tag;
  target.tag = "kick";
  app->context_menu = target;
  send(m::DeleteContextTag{});
  // The count covers all three cache entries, the outside one included, and the deleted tag also
  // loses its focus, its menu and its dictionary entry.
  EXPECT_EQ(app->status, "Deleted tag kick from 3 assignment(s)");
  EXPECT_EQ(app->focused_tag, std::nullopt);
  EXPECT_EQ(app->context_menu, std::nullopt);
  EXPECT_EQ(app->tag_dictionary.find("kick"), nullptr);
  EXPECT_EQ(tags_of(inside_a), Tags{"dark"});
  // elsewhere had only kick, so its whole entry is dropped.
  EXPECT_EQ(app->tag_cache.find(key(elsewhere)), nullptr);
  // One job with a request for each of the two samples inside the source.
  EXPECT_EQ(next_result(), (TagPersistOutcome{{"kick"}, std::nullopt, false}));
  EXPECT_TRUE(tag_test::stored_tags(source.path(), "a.wav").empty());
  EXPECT_TRUE(tag_test::stored_tags(source.path(), "b.wav").empty());
  // Once both files are gone, both requests fail, and the status says so in one sentence.
  app->tag_cache.merge({{key(inside_a), {"hat"}}, {key(inside_b), {"hat"}}});
  // With both files removed, the next delete sends two requests that both fail.
  fs::remove(inside_a);
  fs::remove(inside_b);
  target.tag = "hat";
  app->context_menu = target;
  send(m::DeleteContextTag{});
  EXPECT_EQ(app->status, "Deleted tag hat from 2 assignment(s)");
  send(m::MetadataTagsPersisted{next_result()});
  EXPECT_TRUE(app->status.starts_with("Tag hat not removed: Sample metadata unavailable for ")) << app->status;
  // One failure text stands for both, with the count of unwritten samples at its end.
  EXPECT_TRUE(app->status.ends_with(" (2 of 2 samples not written)")) << app->status;
  auto saved = ombrel::config::load_config();
  ASSERT_TRUE(saved);
  // The settings saved by the deletes hold no dictionary entries.
  EXPECT_TRUE(saved->settings.tag_dictionary.empty());

  // A tag on no sample: settings saved, no job.
  app->tag_dictionary.set("ghost", "prefix");
  target.tag = "ghost";
  app->context_menu = target;
  send(m::DeleteContextTag{});
  EXPECT_EQ(app->status, "Deleted tag ghost");

  struct Refusal {
    context_menu::ContextMenuKind kind;
    std::optional<std::string> tag;
    const char* status;
  };
  // Each refusal closes the context menu: a target of another kind, a tag target without a tag,
  // and a locked tag.
  const Refusal refusals[] = {
      {context_menu::ContextMenuKind::Sample, "kick", "Context target is not a tag"},
      {context_menu::ContextMenuKind::Tag, std::nullopt, "Tag is unavailable"},
      {context_menu::ContextMenuKind::Tag, "loop", "Playback Type tags are locked"},
  };
  for (const auto& r : refusals) {
    target.kind = r.kind;
    target.tag = r.tag;
    app->context_menu = target;
    send(m::DeleteContextTag{});
    EXPECT_EQ(app->status, r.status);
    EXPECT_EQ(app->context_menu, std::nullopt);
  }
  // Only the two delete jobs wrote; ghost and the refusals added none.
  EXPECT_TRUE(no_more_results());
}

TEST_F(TagEntry, CompletionHighlightAndGhost) {
  // Candidates come from b.wav even though a.wav is the focused sample.
  app->tag_cache.insert_or_assign(key(source.path() / "b.wav"), {"kick", "kit"});
  type("Ki");
  // Typed text matches case-insensitively, and candidates come in byte order.
  EXPECT_EQ(tag_completions(*app), (Tags{"kick", "kit"}));
  EXPECT_TRUE(is_tag_completion_active(*app));
  // Each pair is a move and the ghost after it, the ghost being the highlighted tag past the typed
  // Ki. Moves wrap both ways: from kick, +1 gives kit, +1 again wraps to kick, and -1 wraps back
  // to kit.
  const std::pair<int, const char*> steps[] = {{0, "ck"}, {1, "t"}, {1, "ck"}, {-1, "t"}};
  for (const auto& [step, ghost] : steps) {
    if (step != 0) send(m::MoveTagCompletion{step});
    EXPECT_EQ(tag_completion_ghost_suffix(*app), std::string(ghost)) << step;
  }
  EXPECT_EQ(highlighted_tag_completion(*app), "kit");
  type("Kic");  // typing resets the highlight
  EXPECT_EQ(highlighted_tag_completion(*app), "kick");
  type("Ki");
  // Submitting the prefix Ki adds the highlighted completion kick, not ki, to the focused a.wav
  // and empties the field.
  submit("Ki");
  EXPECT_EQ(tags_of(source.path() / "a.wav"), Tags{"kick"});
  EXPECT_EQ(app->tag_entry, "");
  type("kick");
  EXPECT_EQ(tag_completion_ghost_suffix(*app), std::nullopt);  // equal to the completion
  next_result();
}

TEST_F(TagEntry, SubmissionAndCategoryChoice) {
  // Commas and semicolons split the text, and each piece is lower-cased with its space turned into
  // a hyphen; none of these three needs a category question.
  submit("Dark Pad, kick; loop");
  EXPECT_EQ(tags_of(source.path() / "a.wav"), (Tags{"dark-pad", "kick", "loop"}));
  EXPECT_EQ(app->tag_awaiting_category, std::nullopt);
  EXPECT_EQ(next_result().tags, (Tags{"dark-pad", "kick", "loop"}));

  // glass-bell has no category yet, so it is held back and the field is cleared for the choice.
  submit("Glass Bell");
  EXPECT_EQ(app->status, "Choose a category for glass-bell");
  EXPECT_EQ(app->tag_awaiting_category, "glass-bell");
  EXPECT_EQ(app->tag_entry, "");
  EXPECT_FALSE(is_tag_completion_active(*app));  // an empty field offers nothing
  type("playback");
  EXPECT_TRUE(tag_completion_list(*app).empty());
  // During the question, playback matches no choosable category, so the submission is refused and
  // the text is kept.
  submit("playback");
  EXPECT_EQ(app->status, "Choose a category for glass-bell");
  EXPECT_EQ(app->tag_entry, "playback");
  type("tun");
  EXPECT_EQ(tag_completion_list(*app), (std::vector<TagCompletionRow>{{"Tuning/Scale", "Group", true}}));
  // The ghost completes toward the category key tuning-scale, not toward its label.
  EXPECT_EQ(tag_completion_ghost_suffix(*app), "ing-scale");
  submit("tun");
  EXPECT_EQ(app->tag_awaiting_category, std::nullopt);
  EXPECT_EQ(app->tag_dictionary.find("glass-bell") ? *app->tag_dictionary.find("glass-bell") : "", "tuning-scale");
  auto saved = ombrel::config::load_config();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.tag_dictionary.at("glass-bell"), "tuning-scale");
  // Answering the question stores the category, saves the settings and then adds the held tag,
  // which is written alone.
  EXPECT_EQ(tags_of(source.path() / "a.wav"), (Tags{"dark-pad", "kick", "loop", "glass-bell"}));
  EXPECT_EQ(next_result().tags, Tags{"glass-bell"});

  // Without a focused sample the question is still asked; the dictionary
  // takes the tag, the add is refused.
  app->browser.focused_file.reset();
  submit("a_b");
  // The underscore is kept in the tag as typed.
  EXPECT_EQ(app->tag_awaiting_category, "a_b");
  type("Prefix");
  // The full label, in its own capitals, also chooses the category.
  submit("Prefix");
  EXPECT_EQ(*app->tag_dictionary.find("a_b"), "prefix");
  EXPECT_EQ(app->status, "Select a sample before adding tags");

  // Only separators add nothing.
  focus(source.path() / "b.wav");
  app->status = "kept";
  submit(" ,;, ");
  // Text made only of separators yields no tag, so nothing changes.
  EXPECT_EQ(app->status, "kept");
  EXPECT_TRUE(tags_of(source.path() / "b.wav").empty());

  reset_tag_entry(*app);
  EXPECT_EQ(app->tag_entry, "");
  EXPECT_TRUE(no_more_results());
}

}  // namespace
