// The key record: which conversions it sees, the order and ids it writes, and
// the rectangle a text id gives back from the layout.
#include <gtest/gtest.h>

#include "gui/tree/key_record.h"
#include "view_fixture.h"

namespace {

using namespace view_test;
using corvane::gui::tree::KeyRecord;
using corvane::gui::tree::KeyRecordEntry;
using corvane::gui::tree::ScopedKeyRecording;

Element keyed(Element e, std::string key) { return element::set_element_id(std::move(e), std::move(key)); }

// A column "outer" of [probe "a", row [probe "b", probe 900 "c", probe "a"]].
Element sample_view() {
  Element c = keyed(probe(), "c");
  c.numeric_id = 900;
  Element inner = element::row(list(keyed(probe(), "b"), std::move(c), keyed(probe(), "a")), 5.0f);
  return keyed(element::column(list(keyed(probe(), "a"), std::move(inner)), 10.0f), "outer");
}

TEST(KeyRecord, RecordsKeyedElementsInPreorderWithTheirNodeIds) {
  KeyRecord record;
  const tree::ViewNode root = tree::build_element_tree_recorded(sample_view(), record);
  std::vector<std::string> keys;
  for (const auto& e : record.entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"outer", "a", "b", "c", "a"}));
  // Each recorded id is the id the converted node carries: the numeric id
  // where there is one, else the key's hash under its parent.
  const std::vector<NodeId> ids = preorder_ids(root);
  EXPECT_EQ(record.entries[0].id, root.id());
  EXPECT_EQ(record.entries[3].id, 900u);
  for (const auto& e : record.entries) EXPECT_NE(std::find(ids.begin(), ids.end(), e.id), ids.end()) << e.key;
  EXPECT_EQ(record.count("a"), 2u);
  EXPECT_NE(record.find("a", 0), record.find("a", 1));
  EXPECT_FALSE(record.find("a", 2).has_value());
  EXPECT_FALSE(record.find("missing").has_value());
}

TEST(KeyRecord, OffByDefaultAndEachBuildStartsAfresh) {
  KeyRecord record;
  EXPECT_EQ(tree::active_key_record(), nullptr);
  (void)tree::build_element_tree(sample_view());
  EXPECT_TRUE(record.entries.empty());
  {
    ScopedKeyRecording scope(record);
    EXPECT_EQ(tree::active_key_record(), &record);
    (void)tree::build_element_tree(sample_view());
    (void)tree::build_element_tree(keyed(probe(), "only"));
    KeyRecord inner;
    {
      ScopedKeyRecording nested(inner);
      (void)tree::build_element_tree(sample_view());
    }
    EXPECT_EQ(inner.entries.size(), 5u);
    EXPECT_EQ(tree::active_key_record(), &record);
  }
  EXPECT_EQ(tree::active_key_record(), nullptr);
  EXPECT_EQ(record.entries, (std::vector<KeyRecordEntry>{{record.entries.at(0).id, "only"}}));
}

TEST(KeyRecord, RectOfTheNthOccurrence) {
  KeyRecord record;
  std::optional<LaidOut> laid;
  {
    ScopedKeyRecording scope(record);
    laid.emplace(sample_view(), Rect{0.0f, 0.0f, 400.0f, 300.0f});
  }
  struct Case {
    const char* key;
    std::size_t occurrence;
    std::optional<Rect> rect;
  };
  const Case cases[] = {
      {"a", 0, Rect{0.0f, 0.0f, 400.0f, 20.0f}},  // a column stretches its children
      {"b", 0, Rect{0.0f, 30.0f, 40.0f, 50.0f}},
      {"c", 0, Rect{45.0f, 30.0f, 85.0f, 50.0f}},
      {"a", 1, Rect{90.0f, 30.0f, 130.0f, 50.0f}},
      {"a", 2, std::nullopt},
      {"nothing", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tree::key_rect(record, laid->output, c.key, c.occurrence), c.rect) << c.key << " " << c.occurrence;
  }
}

}  // namespace
