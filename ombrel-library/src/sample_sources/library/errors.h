// The error of every library database operation and the open connection that
// one operation owns.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "app_dirs/resolution.h"
#include "sqlite/connection.h"
#include "sqlite/error.h"
#include "support/json.h"

namespace ombrel_library::sample_sources::library {

struct LibraryError {
  enum class Kind { NoConfigDir, CreateDir, InvalidProfile, QueryFailed, MetadataParse, MetadataKeyParse };
  Kind kind = Kind::QueryFailed;
  std::filesystem::path path;  // CreateDir
  std::error_code io;          // CreateDir
  std::string name;            // InvalidProfile: the profile; MetadataKeyParse: the key
  sqlite::Error sqlite;        // QueryFailed
  support::json::Error json;   // MetadataParse, MetadataKeyParse

  static LibraryError no_config_dir();
  static LibraryError create_dir(std::filesystem::path path, std::error_code io);
  static LibraryError invalid_profile(std::string name);
  static LibraryError query_failed(sqlite::Error error);
  static LibraryError metadata_parse(support::json::Error error);
  static LibraryError metadata_key_parse(std::string key, support::json::Error error);
  // The library's own texts replace those of the directory errors.
  static LibraryError from_app_dirs(const app_dirs::AppDirsError& error);

  std::string display() const;
};

// One connection to `library.db`, owned by the library operation that opened
// it and closed when that operation ends. Never shared between threads.
struct LibraryDb {
  std::filesystem::path path;
  sqlite::Connection connection;
};

}  // namespace ombrel_library::sample_sources::library
