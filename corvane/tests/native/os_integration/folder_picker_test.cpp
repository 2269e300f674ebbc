// The folder picker seam as the application uses it: one request at a time,
// one answer per request.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/folder_picker.h"

namespace {

namespace fp = corvane::gui_runtime::native_plume::generic_runtime::folder_picker;

TEST(FolderPicker, ARequestWhileOneIsOpenIsIgnoredAndEachAnswerComesOnce) {
  fp::FakeFolderPicker picker;
  std::vector<std::optional<std::filesystem::path>> answers;
  EXPECT_TRUE(picker.pick_folder("Add source", [&](auto folder) { answers.push_back(folder); }));
  EXPECT_TRUE(picker.is_open());
  // While a request is open a second one is refused and its callback never runs.
  EXPECT_FALSE(picker.pick_folder("Add source", [&](auto) { ADD_FAILURE() << "a second answer"; }));
  EXPECT_TRUE(picker.answer(std::filesystem::path("/samples")));
  // The first answer closes the request, so a second answer has nothing to go to.
  EXPECT_FALSE(picker.answer(std::filesystem::path("/again")));
  EXPECT_FALSE(picker.is_open());
  EXPECT_TRUE(picker.pick_folder("Add source", [&](auto folder) { answers.push_back(folder); }));
  EXPECT_TRUE(picker.answer(std::nullopt));
  // Titles record only accepted requests, two of the three. A cancel reaches the callback as
  // nullopt.
  EXPECT_EQ(picker.titles, (std::vector<std::string>{"Add source", "Add source"}));
  EXPECT_EQ(answers, (std::vector<std::optional<std::filesystem::path>>{std::filesystem::path("/samples"),
                                                                         std::nullopt}));
}

}  // namespace
