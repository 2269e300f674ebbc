// The scripted folder picker: each request answers with the script's next
// line, an empty or missing line cancels, and lines added later are seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/folder_picker.h"
#include "testing/temp_dir.h"

namespace {

namespace fp = corvane::gui_runtime::native_plume::generic_runtime::folder_picker;
namespace fs = std::filesystem;

std::optional<fs::path> ask(fp::FolderPicker& picker) {
  std::vector<std::optional<fs::path>> answers;
  EXPECT_TRUE(picker.pick_folder("Add source", [&](std::optional<fs::path> folder) { answers.push_back(folder); }));
  // The answer comes at once; the picker is never left open.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_FALSE(picker.is_open());
  return answers.empty() ? std::nullopt : answers.front();
}

TEST(ScriptedFolderPicker, AnswersLineByLineAndCancelsOnEmptyOrMissingLines) {
  ombrel_testing::TempDir dir;
  const fs::path script = dir / "answers";
  {
    std::ofstream out(script, std::ios::binary);
    out << "/tmp/first source\n\n/tmp/with crlf\r\n";
  }
  fp::ScriptedFolderPicker picker(script);
  EXPECT_EQ(ask(picker), fs::path("/tmp/first source"));
  EXPECT_EQ(ask(picker), std::nullopt);  // the empty line
  EXPECT_EQ(ask(picker), fs::path("/tmp/with crlf"));
  EXPECT_EQ(ask(picker), std::nullopt);  // no line left
  // A line written while the program runs answers the next request.
  {
    std::ofstream out(script, std::ios::binary | std::ios::app);
    out << "ignored, already past\n/tmp/later\n";
  }
  EXPECT_EQ(ask(picker), fs::path("/tmp/later"));
}

TEST(ScriptedFolderPicker, AnUnreadableScriptCancelsAndTheEnvironmentChoosesIt) {
  ombrel_testing::TempDir dir;
  fp::ScriptedFolderPicker missing(dir / "no such file");
  EXPECT_EQ(ask(missing), std::nullopt);

  ::unsetenv("CORVANE_TEST_PICKER_SCRIPT");
  EXPECT_EQ(fp::scripted_folder_picker_from_env("CORVANE_TEST_PICKER_SCRIPT"), nullptr);
  ::setenv("CORVANE_TEST_PICKER_SCRIPT", "", 1);
  EXPECT_EQ(fp::scripted_folder_picker_from_env("CORVANE_TEST_PICKER_SCRIPT"), nullptr);
  {
    std::ofstream out(dir / "answers");
    out << dir.path().string() << "\n";
  }
  ::setenv("CORVANE_TEST_PICKER_SCRIPT", (dir / "answers").c_str(), 1);
  auto picker = fp::scripted_folder_picker_from_env("CORVANE_TEST_PICKER_SCRIPT");
  ::unsetenv("CORVANE_TEST_PICKER_SCRIPT");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(ask(*picker), dir.path());
}

}  // namespace
