// The few file-system calls the browser's renames, moves and new folders make,
// behind one seam so tests can make a chosen call fail the way a real file
// system would (a cross-device link, a flag the file system refuses, a name
// taken between the check and the rename).
//
// Nothing here ever replaces an existing entry: renames go through
// renameat2(RENAME_NOREPLACE), and where a file system refuses that flag
// (EINVAL) through a check for the destination followed by a plain rename.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "gui_app/folder_browser/folder_entry.h"

namespace ombrel::gui_app::folder_browser {

class FileOps {
 public:
  virtual ~FileOps() = default;

  // renameat2(from, to, RENAME_NOREPLACE); 0 or the errno value.
  virtual int rename_no_replace_raw(const std::filesystem::path& from, const std::filesystem::path& to);
  // rename(2); 0 or the errno value.
  virtual int rename_raw(const std::filesystem::path& from, const std::filesystem::path& to);
  // mkdir(2) of one level, mode 0777 before the umask; 0 or the errno value.
  virtual int make_directory_raw(const std::filesystem::path& path);
  // Whether anything (a dangling link included) is named by the path.
  virtual bool entry_exists(const std::filesystem::path& path);
  // Links followed.
  virtual bool is_directory(const std::filesystem::path& path);
  virtual bool is_regular_file(const std::filesystem::path& path);
  // The metadata of a regular file (links followed); none for anything else.
  virtual std::optional<FileMetadata> regular_file_metadata(const std::filesystem::path& path);
};

// The real file system.
FileOps& real_file_ops();

// Renames without replacing anything: EEXIST (with the destination untouched)
// when the destination is taken.
std::error_code rename_no_replace(FileOps& ops, const std::filesystem::path& from, const std::filesystem::path& to);
std::error_code make_directory(FileOps& ops, const std::filesystem::path& path);

// The system's text for an error ("Invalid cross-device link").
std::string system_error_text(const std::error_code& error);

}  // namespace ombrel::gui_app::folder_browser
