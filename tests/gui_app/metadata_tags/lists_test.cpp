/*
 * Checks the tag-list helpers that read a TagCache, which maps sample paths to tags, and a
 * TagDictionary, which maps tags to category keys. They cover known tags, category lookup and
 * groups, finding samples by tag, completions and their rows, and category ordering. The TagMemo
 * tests compare each memoized list with its _fresh counterpart after each kind of cache or
 * dictionary change. They also check that revision() rises on every real change and stays put when
 * nothing changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_app/metadata_tags/lists.h"
#include "gui_app/metadata_tags/text.h"

namespace {

using namespace ombrel::gui_app::metadata_tags;
using Tags = std::vector<std::string>;

TEST(TagLists, KnownTags) {
  // Empty inputs still yield loop and one-shot, the tags of the locked Playback Type group.
  EXPECT_EQ(known_tags(TagCache{}, TagDictionary{}), (Tags{"loop", "one-shot"}));

  TagCache cache(TagMap{{"/s/a.wav", {"kick", "dark"}}, {"/s/b.wav", {"kick"}}});
  TagDictionary dictionary(TagDictionaryMap{{"kick", "drums"}, {"glass", "prefix"}});
  // A byte-ordered union of cache and dictionary tags, with kick listed once.
  EXPECT_EQ(known_tags(cache, dictionary), (Tags{"dark", "glass", "kick", "loop", "one-shot"}));
  // An entry naming no category is ignored: kick keeps its guess.
  EXPECT_EQ(category_of_tag(dictionary, "kick"), "sound-type");
  EXPECT_EQ(category_of_tag(dictionary, "glass"), "prefix");
  EXPECT_EQ(category_label_of_tag(dictionary, "kick"), "Sound Type");

  // One group per TAG_CATEGORIES entry in that order, empty ones included; only the first is
  // locked and only keys in the given set are collapsed.
  const auto groups = tag_library_groups(cache, dictionary, {"character"});
  ASSERT_EQ(groups.size(), 5u);
  const std::vector<Tags> expected = {{"loop", "one-shot"}, {"kick"}, {"dark"}, {"glass"}, {}};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].key, TAG_CATEGORIES[i].key);
    EXPECT_EQ(groups[i].label, TAG_CATEGORIES[i].label);
    EXPECT_EQ(groups[i].tags, expected[i]) << groups[i].key;
    EXPECT_EQ(groups[i].locked, i == 0);
    EXPECT_EQ(groups[i].collapsed, groups[i].key == "character");
  }
  for (const auto& group : collect_tag_category_groups({})) {
    EXPECT_FALSE(group.collapsed);
    EXPECT_TRUE(group.tags.empty());
  }

  // A tag known only from the dictionary has no samples; the kick result is sorted before
  // comparing so the test does not rely on the returned order.
  EXPECT_EQ(collect_samples_with_tag(cache, "dark"), Tags{"/s/a.wav"});
  EXPECT_TRUE(collect_samples_with_tag(cache, "glass").empty());
  auto with_kick = collect_samples_with_tag(cache, "kick");
  std::sort(with_kick.begin(), with_kick.end());
  EXPECT_EQ(with_kick, (Tags{"/s/a.wav", "/s/b.wav"}));
}

TEST(TagLists, CompletionsAndRows) {
  TagCache cache(TagMap{{"/s/a.wav", {"kick-drum", "kick_d", "lofi"}}});
  TagDictionary dictionary;
  struct Case {
    const char* typed;
    Tags candidates;
  };
  // Kick Dr matches kick-drum but not kick_d, so a space acts as a hyphen; blank or
  // punctuation-only text matches nothing, and loop comes from the built-in tags.
  const Case cases[] = {
      {"lo", {"lofi", "loop"}}, {"Kick Dr", {"kick-drum"}}, {"kick_d", {"kick_d"}}, {" ", {}},
      {"!!", {}},               {"loop", {"loop"}},         {"x", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tag_completions(cache, dictionary, c.typed), c.candidates) << c.typed;
    EXPECT_EQ(tag_completions_fresh(cache, dictionary, c.typed), c.candidates) << c.typed;
  }
  const auto rows = tag_completion_list(cache, dictionary, {.text = "lo"});
  // Rows carry the tag, its category label and whether it is highlighted; with no kept index the
  // first row is highlighted.
  EXPECT_EQ(rows, (std::vector<TagCompletionRow>{{"lofi", "Character", true}, {"loop", "Playback Type", false}}));

  // In category choice the rows are the matching categories.
  EXPECT_EQ(tag_completion_list(cache, dictionary, {.text = "s", .awaiting_category = true}),
            (std::vector<TagCompletionRow>{{"Sound Type", "Group", true}}));
  // p matches Prefix only, because the locked Playback Type is never offered as a choice.
  EXPECT_EQ(tag_completion_list(cache, dictionary, {.text = "p", .awaiting_category = true}),
            (std::vector<TagCompletionRow>{{"Prefix", "Group", true}}));

  // Seven candidates: index 8 kept for the same text highlights row 1; for
  // another text, row 0.
  TagCache seven(TagMap{{"/s/b.wav", {"k1", "k2", "k3", "k4", "k5", "k6", "k7"}}});
  const auto highlighted = [&](TagEntryInput entry) {
    const auto list = tag_completion_list(seven, dictionary, entry);
    EXPECT_EQ(list.size(), 7u);
    return std::find_if(list.begin(), list.end(), [](const auto& row) { return row.highlighted; }) - list.begin();
  };
  // K, and k with a trailing space, both count as the anchor k, so index 8 is kept and wraps over
  // seven rows to 8 mod 7 = 1.
  EXPECT_EQ(highlighted({.text = "K", .anchor = "k", .index = 8}), 1);
  EXPECT_EQ(highlighted({.text = "k ", .anchor = "k", .index = 8}), 1);
  // A different or missing anchor sends the highlight back to row 0.
  EXPECT_EQ(highlighted({.text = "k", .anchor = "kx", .index = 8}), 0);
  EXPECT_EQ(highlighted({.text = "k", .index = 8}), 0);
  EXPECT_TRUE(tag_completion_list(seven, dictionary, {.text = "!!"}).empty());
}

TEST(TagLists, CategoryOrder) {
  TagDictionary dictionary(TagDictionaryMap{{"kick", "character"}});
  const std::vector<std::pair<std::string, std::string_view>> pairs = {
      {"dark", "character"}, {"loop", "playback-type"}, {"kick", "character"}};
  // Playback Type ranks before Character, so loop moves ahead of dark and kick.
  EXPECT_EQ(sort_tags_by_category({"dark", "loop", "kick"}, pairs), (Tags{"loop", "dark", "kick"}));
  // A key that is none of the five comes after all of them; a tag without a
  // pair takes its guess.
  const std::vector<std::pair<std::string, std::string_view>> odd = {{"dark", "drums"}};
  // loop, kick and major take guesses and rank by them, while dark's unknown key drums sends it
  // last.
  EXPECT_EQ(sort_tags_by_category({"dark", "major", "kick", "loop"}, odd), (Tags{"loop", "kick", "major", "dark"}));
  EXPECT_TRUE(sort_tags_by_category({}, odd).empty());

  const Tags sample = {"dark", "kick"};
  const auto with_categories = collect_tags_with_categories(sample, dictionary);
  ASSERT_EQ(with_categories.size(), 2u);
  EXPECT_EQ(with_categories[1].first, "kick");
  // The dictionary entry character overrides kick's guessed Sound Type.
  EXPECT_EQ(with_categories[1].second, "character");

  Tags taken = {"a", "b"};
  const auto positioned = pair_tags_with_positions(taken);
  // The input is moved out, and positions count from 0.
  EXPECT_TRUE(taken.empty());
  ASSERT_EQ(positioned.size(), 2u);
  EXPECT_EQ(positioned[1].position, 1u);
  EXPECT_EQ(positioned[1].tag, "b");
}

// After every kind of change the memoized lists equal a fresh computation.
TEST(TagMemo, EqualsFreshAfterEveryChange) {
  TagCache cache;
  TagDictionary dictionary;
  const CollapsedTagCategories collapsed = {"prefix"};
  // Each check compares all three memoized lists with fresh ones.
  const auto check = [&](const char* step) {
    EXPECT_EQ(known_tags(cache, dictionary), known_tags_fresh(cache, dictionary)) << step;
    EXPECT_EQ(tag_library_groups(cache, dictionary, collapsed), tag_library_groups_fresh(cache, dictionary, collapsed))
        << step;
    EXPECT_EQ(tag_completions(cache, dictionary, "k"), tag_completions_fresh(cache, dictionary, "k")) << step;
  };
  check("empty");
  cache.insert_or_assign("/s/Drums/a.wav", {"kick", "dark"});
  check("add");
  // A second check with no change in between reads the memo as it stands.
  check("unchanged");
  cache.remove_tag("/s/Drums/a.wav", "dark");
  check("remove");
  // A toggle: the same tag off, then on again.
  cache.remove_tag("/s/Drums/a.wav", "kick");
  check("toggle off");
  cache.insert_or_assign("/s/Drums/a.wav", {"kick"});
  check("toggle on");
  dictionary.set("kick", "prefix");
  check("move");
  dictionary.set("glass-bell", "tuning-scale");
  check("category choice");
  dictionary.erase("kick");
  cache.remove_tag("/s/Drums/a.wav", "kick");
  check("delete");
  cache.merge(TagMap{{"/s/Drums/b.wav", {"kit", "snare"}}, {"/s/c.wav", {"kick"}}});
  check("refill");
  // Only the one entry below /s/Drums moves; /s/c.wav stays where it is.
  EXPECT_EQ(cache.rebase_after_move("/s/Drums", "/s/Perc"), 1u);
  check("move rebase");
  cache.insert_or_assign("/s/c.wav", {"clap", "clap"});  // a replaced entry, a repeated tag
  check("replace");
  cache.remove_tag("/s/c.wav", "clap");
  check("remove repeated");
  cache.insert_or_assign("/s/d.wav", {"dub"});
  // Renaming b.wav onto d.wav, which already has an entry, still counts as one moved entry.
  EXPECT_EQ(cache.rebase_after_move("/s/Perc/b.wav", "/s/d.wav"), 1u);  // onto an existing entry
  check("rebase onto an entry");
  cache.erase("/s/d.wav");
  check("erase");
  // A copy carries the same contents and revision; changing it gives it a
  // revision of its own, so the memo never confuses the two.
  TagCache copy = cache;
  copy.insert_or_assign("/x.wav", {"kazoo"});
  EXPECT_NE(copy.revision(), cache.revision());
  EXPECT_EQ(known_tags(copy, dictionary), known_tags_fresh(copy, dictionary));
  check("original after copy");
}

TEST(TagMemo, EveryChangeRaisesTheRevision) {
  TagCache cache(TagMap{{"/s/Drums/a.wav", {"kick"}}, {"/s/Drums2/b.wav", {"dark"}}, {"/s/x.wav", {"hat"}}});
  auto before = cache.revision();
  EXPECT_EQ(cache.rebase_after_move("/s/Drums", "/t/Kicks"), 1u);  // Drums2 is not below Drums
  EXPECT_NE(cache.revision(), before);
  ASSERT_NE(cache.find("/t/Kicks/a.wav"), nullptr);
  EXPECT_EQ(cache.find("/s/Drums/a.wav"), nullptr);
  EXPECT_NE(cache.find("/s/Drums2/b.wav"), nullptr);
  EXPECT_EQ(cache.rebase_after_move("/s/x.wav", "/s/y.wav"), 1u);  // a file rename
  EXPECT_NE(cache.find("/s/y.wav"), nullptr);
  before = cache.revision();
  // No matching path, an empty prefix, an absent tag and a missing entry each report nothing done.
  EXPECT_EQ(cache.rebase_after_move("/nowhere", "/else"), 0u);
  EXPECT_EQ(cache.rebase_after_move("", "/else"), 0u);
  EXPECT_EQ(cache.remove_tag("/s/y.wav", "kick"), 0u);
  EXPECT_FALSE(cache.erase("/nope"));
  EXPECT_EQ(cache.revision(), before);  // nothing changed, nothing revised
  EXPECT_EQ(cache.remove_tag("/s/y.wav", "hat"), 1u);
  EXPECT_EQ(cache.find("/s/y.wav"), nullptr);  // the emptied entry is dropped

  TagDictionary dictionary;
  before = dictionary.revision();
  dictionary.set("kick", "prefix");
  EXPECT_NE(dictionary.revision(), before);
  before = dictionary.revision();
  // Erasing an absent tag returns false and keeps the revision; erasing a present one raises it.
  EXPECT_FALSE(dictionary.erase("dark"));
  EXPECT_EQ(dictionary.revision(), before);
  EXPECT_TRUE(dictionary.erase("kick"));
  EXPECT_NE(dictionary.revision(), before);
}

}  // namespace
