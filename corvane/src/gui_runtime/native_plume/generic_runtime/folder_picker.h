// The folder picker: a seam the application asks for one folder, with the
// GTK file chooser behind it. The picker is asynchronous: the window keeps
// presenting while it is open, and its answer (a folder or none) arrives
// once, on the UI thread.
#pragma once

#include <filesystem>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime/native_plume/generic_runtime/options.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::folder_picker {

using FolderAnswer = std::move_only_function<void(std::optional<std::filesystem::path>)>;

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Opens the picker titled `title`; false (and `answer` dropped unheard)
  // while one is open already.
  virtual bool pick_folder(std::string title, FolderAnswer answer) = 0;
  virtual bool is_open() const = 0;
};

// GtkFileChooserNative in select-folder mode: local folders only, no start
// folder, modal and transient for the window with this handle.
class GtkFolderPicker final : public FolderPicker {
 public:
  explicit GtkFolderPicker(NativeWindowHandle parent) : parent_(parent) {}
  ~GtkFolderPicker() override;
  bool pick_folder(std::string title, FolderAnswer answer) override;
  bool is_open() const override { return dialog_ != nullptr; }

 private:
  static void on_response(void* dialog, int response, void* self);
  NativeWindowHandle parent_;
  void* dialog_ = nullptr;  // GtkFileChooserNative*
  FolderAnswer answer_;
};

// A picker that answers from a file instead of a dialog, so a program can be
// driven from outside: each request takes the file's next line (read afresh
// each time, so lines may be added while the program runs) as the folder; an
// empty line, or no line left, cancels. The answer comes at once.
class ScriptedFolderPicker final : public FolderPicker {
 public:
  explicit ScriptedFolderPicker(std::filesystem::path script) : script_(std::move(script)) {}
  bool pick_folder(std::string title, FolderAnswer answer) override;
  bool is_open() const override { return false; }
  // The answer of the `index`-th line of `script` (from 0): none for an
  // empty line, a missing line or an unreadable file.
  static std::optional<std::filesystem::path> answer_line(const std::filesystem::path& script, std::size_t index);

 private:
  std::filesystem::path script_;
  std::size_t next_line_ = 0;
};

// The scripted picker when the environment variable `variable` names a
// file, else none.
std::unique_ptr<FolderPicker> scripted_folder_picker_from_env(const char* variable);

// A picker for tests: records the requests and answers when told.
class FakeFolderPicker final : public FolderPicker {
 public:
  bool pick_folder(std::string title, FolderAnswer answer) override {
    if (answer_) return false;
    titles.push_back(std::move(title));
    answer_ = std::move(answer);
    return true;
  }
  bool is_open() const override { return static_cast<bool>(answer_); }
  // Answers the open request; false without one.
  bool answer(std::optional<std::filesystem::path> folder) {
    if (!answer_) return false;
    FolderAnswer a = std::move(answer_);
    answer_ = nullptr;
    a(std::move(folder));
    return true;
  }
  std::vector<std::string> titles;

 private:
  FolderAnswer answer_;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::folder_picker
