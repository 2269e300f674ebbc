// Interim: the application directory resolution is not on this branch yet,
// so the public loader reports the folder as unavailable and loads nothing.
// Replaced by the resolving version once the application directories land.
#include "sqlite_ext/load.h"

namespace ombrel_library::sqlite_ext {

std::expected<void, sqlite::Error> load_sqlite_extension(sqlite::Connection& connection) {
  return load_sqlite_extension_with(connection, []() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(std::string("No suitable base config directory available for application files"));
  });
}

}  // namespace ombrel_library::sqlite_ext
