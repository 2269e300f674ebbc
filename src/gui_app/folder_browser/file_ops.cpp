/*
 * Implements the file-system seam with POSIX calls, each returning 0 or the errno value, so a test
 * can substitute any error by overriding one virtual. The free functions wrap these raw results
 * into std::error_code values in the generic category. rename_no_replace is the only one that
 * combines calls: it falls back from renameat2 to an existence check plus a plain rename.
 * real_file_ops hands out one shared instance.
 */
#include "gui_app/folder_browser/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace ombrel::gui_app::folder_browser {

int FileOps::rename_no_replace_raw(const std::filesystem::path& from, const std::filesystem::path& to) {
  // AT_FDCWD for both directories makes relative paths resolve against the current working
  // directory, as rename(2) would.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int FileOps::rename_raw(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileOps::make_directory_raw(const std::filesystem::path& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool FileOps::entry_exists(const std::filesystem::path& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling link still counts as a taken name and blocks the
  // fallback rename.
  return ::lstat(path.c_str(), &info) == 0;
}

bool FileOps::is_directory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileOps::is_regular_file(const std::filesystem::path& path) { return regular_file_metadata(path).has_value(); }

std::optional<FileMetadata> FileOps::regular_file_metadata(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file passes and a link to a directory does not.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return file_metadata_of(info);
}

FileOps& real_file_ops() {
  // A function-local static is built once on first use and shared by every caller.
  static FileOps ops;
  return ops;
}

std::error_code rename_no_replace(FileOps& ops, const std::filesystem::path& from, const std::filesystem::path& to) {
  int error = ops.rename_no_replace_raw(from, to);
  if (error == EINVAL) {
    // The file system does not know the flag: the checked rename. A name
    // taken between the check and the rename is the one case left open.
    error = ops.entry_exists(to) ? EEXIST : ops.rename_raw(from, to);
  }
  return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

std::error_code make_directory(FileOps& ops, const std::filesystem::path& path) {
  const int error = ops.make_directory_raw(path);
  // Success maps to an empty error_code, so callers can test it as a bool.
  return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

std::string system_error_text(const std::error_code& error) { return error.message(); }

}  // namespace ombrel::gui_app::folder_browser
