// A file-system seam for the browser's file-operation tests: real calls by
// default, with the n-th rename made to fail, renameat2 answering EINVAL, or
// a hook run just before a rename (to take the name behind the check).
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "gui_app/folder_browser/file_ops.h"

namespace ombrel_test {

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file with exactly this text, its parents created.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ScriptedFileOps : public ombrel::gui_app::folder_browser::FileOps {
 public:
  // 1-based numbers of the renames (no-replace or plain) that fail with `fail_errno`.
  std::set<int> failing_renames;
  int fail_errno = EIO;
  bool no_replace_unsupported = false;  // renameat2 answers EINVAL
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> before_rename;
  int renames = 0;

  int rename_no_replace_raw(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (no_replace_unsupported) {
      if (before_rename) before_rename(from, to);
      return EINVAL;
    }
    if (int error = next(from, to)) return error;
    return FileOps::rename_no_replace_raw(from, to);
  }
  int rename_raw(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (int error = next(from, to)) return error;
    return FileOps::rename_raw(from, to);
  }

 private:
  int next(const std::filesystem::path& from, const std::filesystem::path& to) {
    ++renames;
    if (before_rename) before_rename(from, to);
    return failing_renames.contains(renames) ? fail_errno : 0;
  }
};

}  // namespace ombrel_test
