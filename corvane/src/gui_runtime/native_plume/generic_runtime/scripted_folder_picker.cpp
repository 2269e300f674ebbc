/*
 * A folder picker that answers from a script file named by an environment variable. Its n-th call
 * takes the n-th line as the chosen folder.
 */
#include <cstdlib>
#include <fstream>

#include "gui_runtime/native_plume/generic_runtime/folder_picker.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::folder_picker {

// The file is reopened on every call and index + 1 lines are read; a missing file, too few lines
// or an empty line give no folder. An index of 2 uses the third line.
std::optional<std::filesystem::path> ScriptedFolderPicker::answer_line(const std::filesystem::path& script,
                                                                        std::size_t index) {
  std::ifstream in(script, std::ios::binary);
  std::string line;
  for (std::size_t i = 0; i <= index; ++i) {
    if (!std::getline(in, line)) return std::nullopt;
  }
  // A trailing carriage return is dropped so files with CRLF line endings give clean paths.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::nullopt;
  return std::filesystem::path(line);
}

bool ScriptedFolderPicker::pick_folder(std::string title, FolderAnswer answer) {
  (void)title;
  // The line counter advances even when no folder comes back, so each call uses up exactly one
  // line; the title is ignored.
  std::optional<std::filesystem::path> folder = answer_line(script_, next_line_++);
  if (answer) answer(std::move(folder));
  // Always true: the answer has already been given, synchronously, before this returns.
  return true;
}

std::unique_ptr<FolderPicker> scripted_folder_picker_from_env(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset or empty variable means there is no scripted picker.
  if (value == nullptr || *value == '\0') return nullptr;
  return std::make_unique<ScriptedFolderPicker>(value);
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::folder_picker
