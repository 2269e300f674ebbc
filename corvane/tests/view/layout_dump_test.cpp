// The layout dump: one JSON line per open window with its keyed elements (in
// pre-order, a numeric-only id as "#<id>") and painted texts, the file
// replaced whole, and the appearance log of ids and texts new to a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "gui/tree/key_record.h"
#include "runtime/controller/layout_dump.h"
#include "testing/temp_dir.h"
#include "view_fixture.h"

namespace {

using namespace view_test;
using corvane::gui::tree::KeyRecord;
using corvane::runtime::controller::LaidOutFrame;
using corvane::runtime::controller::LayoutDump;
using nlohmann::json;
namespace fs = std::filesystem;

Element keyed(Element e, std::string key) { return element::set_element_id(std::move(e), std::move(key)); }

// A column "panel" of [probe "title", probe #77, probe "title"].
Element panel_view() {
  Element numeric = probe();
  numeric.numeric_id = 77;
  return keyed(element::column(list(keyed(probe(), "title"), std::move(numeric), keyed(probe(), "title")), 10.0f),
               "panel");
}

paint::PaintPlan plan_with(std::vector<std::pair<std::string, Rect>> texts) {
  paint::PaintPlan plan;
  for (auto& [text, rect] : texts) {
    paint::item::Text t;
    t.text = std::make_shared<const std::string>(text);
    t.rect = rect;
    plan.items.push_back(t);
  }
  return plan;
}

std::vector<json> read_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<json> out;
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

struct Dumped {
  KeyRecord keys;
  std::optional<LaidOut> laid;
  Dumped() {
    corvane::gui::tree::ScopedKeyRecording scope(keys);
    laid.emplace(panel_view(), Rect{0.0f, 0.0f, 200.0f, 100.0f});
  }
  LaidOutFrame frame(std::string_view window, const paint::PaintPlan& plan) const {
    return LaidOutFrame{window, keys, laid->output, plan};
  }
};

TEST(LayoutDump, OneLinePerWindowWithElementsInPreorderAndPaintedTexts) {
  ombrel_testing::TempDir dir;
  const fs::path file = dir.path() / "layout.jsonl";
  LayoutDump dump(file);
  Dumped main;
  // A file name with a byte that is not UTF-8 still gives a readable line.
  const paint::PaintPlan plan = plan_with({{"Ombrel - alpha", Rect{5, 6, 105, 26}}, {"kick\xff.wav", Rect{0, 30, 50, 44}}});
  dump.record(main.frame("audio-settings", plan_with({{"Audio Engine", Rect{1, 2, 3, 4}}})));
  dump.record(main.frame("main", plan));

  const std::vector<json> lines = read_lines(file);
  ASSERT_EQ(lines.size(), 2u);
  // The main window comes first whatever order the windows painted in.
  EXPECT_EQ(lines[0]["window"], "main");
  EXPECT_EQ(lines[1]["window"], "audio-settings");
  EXPECT_EQ(lines[0]["frame"], 1);

  std::vector<std::string> ids;
  for (const json& e : lines[0]["elements"]) ids.push_back(e["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"panel", "title", "#77", "title"}));
  const json& second_title = lines[0]["elements"][3];
  const Rect expected = *corvane::gui::tree::key_rect(main.keys, main.laid->output, "title", 1);
  EXPECT_FLOAT_EQ(second_title["x"].get<float>(), expected.x0);
  EXPECT_FLOAT_EQ(second_title["y"].get<float>(), expected.y0);
  EXPECT_FLOAT_EQ(second_title["w"].get<float>(), expected.width());
  EXPECT_FLOAT_EQ(second_title["h"].get<float>(), expected.height());

  ASSERT_EQ(lines[0]["texts"].size(), 2u);
  EXPECT_EQ(lines[0]["texts"][0]["text"], "Ombrel - alpha");
  EXPECT_EQ(lines[0]["texts"][0]["x"], 5);
  EXPECT_EQ(lines[0]["texts"][0]["w"], 100);
  EXPECT_EQ(lines[0]["texts"][1]["text"], "kick\xef\xbf\xbd.wav");
  EXPECT_FALSE(fs::exists(dir.path() / "layout.jsonl.tmp"));
}

TEST(LayoutDump, AppearanceLogHoldsWhatIsNewToAWindowWithItsFrame) {
  ombrel_testing::TempDir dir;
  const fs::path file = dir.path() / "layout.jsonl";
  LayoutDump dump(file);
  Dumped main;
  dump.record(main.frame("main", plan_with({{"Ready", {}}})));
  // A status shown for one frame only is still in the log.
  dump.record(main.frame("main", plan_with({{"Ready", {}}, {"Scanning", {}}})));
  dump.record(main.frame("main", plan_with({{"Ready", {}}})));
  dump.record(main.frame("popup", plan_with({{"Ready", {}}})));
  dump.window_closed("popup");
  dump.record(main.frame("popup", plan_with({{"Ready", {}}})));

  std::vector<std::string> entries;
  for (const json& e : read_lines(fs::path(file.string() + ".log"))) {
    const bool is_id = e.contains("id");
    entries.push_back(std::to_string(e["frame"].get<int>()) + " " + e["window"].get<std::string>() + " " +
                      (is_id ? "id " + e["id"].get<std::string>() : "text " + e["text"].get<std::string>()));
  }
  // An id that occurs twice in a frame is logged once; a window shown again
  // logs everything anew, with its frame numbers going on.
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "1 main id panel", "1 main id title", "1 main id #77", "1 main text Ready",
                         "2 main text Scanning",
                         "1 popup id panel", "1 popup id title", "1 popup id #77", "1 popup text Ready",
                         "2 popup id panel", "2 popup id title", "2 popup id #77", "2 popup text Ready"}));
  // The closed popup's line went and came back.
  const std::vector<json> lines = read_lines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["frame"], 2);
}

TEST(LayoutDump, ElementsNotLaidOutAreLeftOut) {
  ombrel_testing::TempDir dir;
  const fs::path file = dir.path() / "layout.jsonl";
  LayoutDump dump(file);
  Dumped main;
  KeyRecord keys = main.keys;
  keys.entries.push_back({0xdeadbeef, "never-laid-out"});
  const paint::PaintPlan plan;
  dump.record(LaidOutFrame{"main", keys, main.laid->output, plan});
  const std::vector<json> lines = read_lines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["elements"].size(), 4u);
  EXPECT_TRUE(lines[0]["texts"].empty());
}

}  // namespace
