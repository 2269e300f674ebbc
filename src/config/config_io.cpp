/*
 * Reads, relocates and writes the configuration file and its sample sources. load_config finds the
 * settings file and falls back to the legacy loader when that file is missing. An absolute
 * app_data_dir is honoured by reading or seeding a config file there and redirecting the
 * application folder before the sources are loaded from the library. Reading runs a bounded,
 * non-blocking file read, a UTF-8 check, TOML parsing, the legacy [core] merge and clamping of
 * loaded values. Saving writes the settings to a uniquely named temporary file, syncs it, renames
 * it over the target, and then stores the sources in the library.
 */
#include "config/config_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "app_dirs/resolution.h"
#include "config/legacy_migration.h"
#include "config/settings_read.h"
#include "config/toml_read.h"
#include "config/toml_write.h"
#include "logging/contract.h"
#include "sample_sources/library/library.h"
#include "support/slog.h"

namespace ombrel::config {

namespace fs = std::filesystem;
namespace library = ombrel_library::sample_sources::library;

namespace {

constexpr std::string_view kConfigLogTarget = "ombrel::config";

// Loops because write may accept only part of the text. An interrupted call is retried; any other
// error is stored in err and false is returned.
bool write_all(int fd, std::string_view text, int& err) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The components as compared: the root, then every name except empty ones
// and "." after the first component.
std::vector<std::string> lexical_components(const fs::path& path) {
  // Example: "/a//b/./c" gives ["/", "a", "b", "c"], and "a/" matches "a". A leading "." is kept,
  // so "./a" does not match "a"; ".." and links are compared as written.
  std::vector<std::string> out;
  const std::string& text = path.native();
  if (!text.empty() && text.front() == '/') out.emplace_back("/");
  std::size_t pos = 0;
  // The <= bound also handles the segment after the last slash, even an empty one.
  while (pos <= text.size()) {
    const std::size_t end = std::min(text.find('/', pos), text.size());
    std::string part = text.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || (part == "." && !out.empty())) continue;
    out.push_back(std::move(part));
  }
  return out;
}

// The legacy layout kept every setting under [core]: its entries move to the
// root unless the root already has them.
void merge_core_table(DocTable& root) {
  // Only a [core] that is a table is merged; a scalar core is left as it is.
  const auto core = std::ranges::find(root, std::string_view("core"), &DocEntry::key);
  if (core == root.end() || !core->value.table()) return;
  DocTable moved = std::move(std::get<DocTable>(core->value.value));
  root.erase(core);
  for (auto& entry : moved) {
    // Root entries win over core ones, and among duplicate names inside core the first one is
    // kept.
    if (std::ranges::find(root, entry.key, &DocEntry::key) == root.end()) root.push_back(std::move(entry));
  }
}

// Wraps a library load failure as a ConfigError of the library kind.
std::expected<std::vector<ombrel_library::sample_sources::SampleSource>, ConfigError> stored_sources() {
  auto sources = library::load_library_state();
  if (!sources) return std::unexpected(ConfigError::library_error(std::move(sources.error())));
  return std::move(*sources);
}

}  // namespace

std::expected<std::string, IoError> read_file_bytes(const fs::path& path) {
  // Opened without waiting: a FIFO would otherwise hang here until a writer
  // came. Only a regular file (links followed) of a bounded size is read, so
  // /dev/zero cannot exhaust memory.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  // Closes the descriptor on every error path after a successful open.
  const auto fail = [fd](IoError error) -> std::expected<std::string, IoError> {
    ::close(fd);
    return std::unexpected(std::move(error));
  };
  const auto too_large = [] {
    return IoError{std::make_error_code(std::errc::file_too_large),
                   fmt::format("larger than {} MiB", kMaxConfigFileBytes / (1024 * 1024))};
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(IoError::from_errno(errno));
  // A directory is reported as EISDIR rather than as the generic not-a-regular-file error.
  if (S_ISDIR(st.st_mode)) return fail(IoError::from_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail({std::make_error_code(std::errc::invalid_argument), "not a regular file"});
  if (static_cast<std::uint64_t>(st.st_size) > kMaxConfigFileBytes) return fail(too_large());
  std::string out;
  // Reserves the reported size, which the limit check above has already bounded.
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(IoError::from_errno(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<std::size_t>(n) > kMaxConfigFileBytes) return fail(too_large());
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Uses stat, so a link counts by its target, and any failure, a denied permission included, counts
// as absent.
bool path_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Compares text only, without touching the file system: "/x/./config.toml" and "/x//config.toml"
// count as the same path.
bool same_path(const fs::path& a, const fs::path& b) { return lexical_components(a) == lexical_components(b); }

// Returns an empty string for valid UTF-8, otherwise a message with the start index of the first
// bad sequence. Overlong forms, surrogates and values above U+10FFFF are rejected through the
// allowed lead-byte ranges and the narrowed range of the first continuation byte.
std::string utf8_fault(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // After 0xE0 the next byte must be at least 0xA0, excluding overlong three-byte forms; after
      // 0xED it may be at most 0x9F, excluding surrogates.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      // After 0xF0 the next byte must be at least 0x90, excluding overlong four-byte forms; after
      // 0xF4 it may be at most 0x8F, capping values at U+10FFFF.
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
    }
    for (std::size_t k = 1; k <= need; ++k) {
      // Example: the bytes E2 82 with nothing after them pass the first continuation check, then
      // report an incomplete sequence from index 0.
      if (i + k >= n) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
      const unsigned char c = s[i + k];
      const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      // k is the number of bytes checked so far, so C3 41 reports a 1-byte invalid sequence at the
      // lead byte's index.
      if (!ok) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", k, i);
    }
    i += need + 1;
  }
  return {};
}

void normalize_loaded_settings(AppSettings& settings) {
  // Loaded values are bounded instead of rejected: at most 64 workers, a queue capacity from 32 to
  // 4096, and a volume from 0 to 1. A NaN volume is replaced by the default because clamp cannot
  // order it.
  settings.analysis.analysis_worker_count = std::min<std::uint32_t>(settings.analysis.analysis_worker_count, 64);
  settings.job_message_queue_capacity = std::clamp<std::uint32_t>(settings.job_message_queue_capacity, 32, 4096);
  if (std::isnan(settings.volume)) {
    settings.volume = default_app_settings().volume;
  } else {
    settings.volume = std::clamp(settings.volume, 0.0f, 1.0f);
  }
}

// Fails with the mapped directory error when no application folder resolves.
std::expected<fs::path, ConfigError> config_file_path() {
  auto dir = ombrel_library::app_dirs::resolve_app_dir();
  if (!dir) return std::unexpected(ConfigError::from_app_dirs(dir.error()));
  return *dir / kConfigFileName;
}

// A missing file yields the defaults, not an error. Each later stage turns its failure into a read
// or parse error that names this path.
std::expected<AppSettings, ConfigError> read_config_file(const fs::path& path) {
  if (!path_exists(path)) return default_app_settings();
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(ConfigError::read(path, bytes.error()));
  if (std::string fault = utf8_fault(*bytes); !fault.empty()) {
    return std::unexpected(ConfigError::parse(path, std::move(fault)));
  }
  auto root = parse_toml_document(*bytes);
  if (!root) return std::unexpected(ConfigError::parse(path, std::move(root.error())));
  // Legacy [core] entries are lifted to the root before the settings are read from it.
  merge_core_table(*root);
  auto settings = parse_settings_toml(*root);
  if (!settings) return std::unexpected(ConfigError::parse(path, std::move(settings.error())));
  normalize_loaded_settings(*settings);
  return std::move(*settings);
}

std::expected<AppConfig, ConfigError> load_config() {
  auto settings_path = config_file_path();
  if (!settings_path) return std::unexpected(settings_path.error());
  auto legacy_path = legacy_config_path();
  if (!legacy_path) return std::unexpected(legacy_path.error());

  AppSettings settings;
  std::vector<ombrel_library::sample_sources::SampleSource> migrated_sources;
  bool migrated = false;
  // Without the settings file, the legacy loader supplies the settings, the sources it migrated,
  // and whether a migration took place.
  if (!path_exists(*settings_path)) {
    auto legacy = load_legacy_config(*legacy_path, *settings_path);
    if (!legacy) return std::unexpected(legacy.error());
    settings = std::move(legacy->config.settings);
    migrated_sources = std::move(legacy->config.sources);
    migrated = legacy->migrated;
  } else {
    auto read = read_config_file(*settings_path);
    if (!read) return std::unexpected(read.error());
    settings = std::move(*read);
  }

  // An empty folder name would make the working directory the application
  // directory; it counts as no relocation. So does a relative one ("~/Ombrel"
  // is not expanded): it would name another folder from every start folder and
  // split the user's data between them. The setting stays as written.
  if (settings.app_data_dir && settings.app_data_dir->is_relative() && !settings.app_data_dir->empty()) {
    slog::warn(kConfigLogTarget, "Ignoring relative app_data_dir; using the default application folder",
               {{"app_data_dir", slog::Quoted{settings.app_data_dir->string()}}});
  }
  // With an absolute app_data_dir, the settings stored there win when that file exists. Otherwise
  // the current settings are copied there, so the relocated folder starts from them.
  if (settings.app_data_dir && settings.app_data_dir->is_absolute()) {
    const fs::path dir = *settings.app_data_dir;
    const fs::path target = dir / kConfigFileName;
    // When the target is the file already read, nothing is re-read or copied.
    if (!same_path(target, *settings_path)) {
      if (path_exists(target)) {
        auto read = read_config_file(target);
        if (!read) return std::unexpected(read.error());
        settings = std::move(*read);
      } else if (path_exists(*settings_path)) {
        // The folder may not exist yet: the copy needs it before the
        // override below would create it.
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return std::unexpected(ConfigError::create_dir(dir, IoError::of(ec)));
        if (auto r = save_config_atomic(settings, target); !r) return std::unexpected(r.error());
      }
    }
    // dir is stored back into the returned settings, and the override is set before the sources
    // are read below.
    settings.app_data_dir = dir;
    if (auto r = ombrel_library::app_dirs::set_app_data_dir_override(dir); !r) {
      return std::unexpected(ConfigError::from_app_dirs(r.error()));
    }
    auto sources = stored_sources();
    if (!sources) return std::unexpected(sources.error());
    // Sources just migrated from config.json were stored in the library of
    // the old folder; a relocated library that holds none takes them too,
    // since the migration never runs again.
    if (migrated && sources->empty() && !migrated_sources.empty()) {
      if (auto r = library::save_library_state(migrated_sources); !r) {
        return std::unexpected(ConfigError::library_error(std::move(r.error())));
      }
      *sources = std::move(migrated_sources);
    }
    return AppConfig{std::move(*sources), std::move(settings)};
  }
  // Migrated sources come straight from the legacy loader rather than from a second library read.
  if (migrated) return AppConfig{std::move(migrated_sources), std::move(settings)};
  // Also when neither file existed: deleting config.toml resets the settings,
  // never the registered sources.
  auto sources = stored_sources();
  if (!sources) return std::unexpected(sources.error());
  return AppConfig{std::move(*sources), std::move(settings)};
}

std::expected<void, ConfigError> save_config(const AppConfig& config) {
  auto path = config_file_path();
  if (!path) return std::unexpected(path.error());
  return save_config_to(config, *path);
}

std::expected<void, ConfigError> save_config_to(const AppConfig& config, const fs::path& path) {
  // The parent folder is created first so the temporary file can be made beside the target.
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(ConfigError::create_dir(parent, IoError::of(ec)));
  }
  // Settings are written before the library, so a library failure returns its error with the new
  // settings file already in place.
  if (auto r = save_config_atomic(clone_settings(config), path); !r) return r;
  const std::vector<ombrel_library::sample_sources::SampleSource> sources = config.sources;
  if (auto r = library::save_library_state(sources); !r) {
    return std::unexpected(ConfigError::library_error(std::move(r.error())));
  }
  return {};
}

// Fills six bytes from the kernel, looping on short results and retrying interrupted calls.
std::expected<std::array<std::uint8_t, 6>, IoError> os_random_bytes() {
  std::array<std::uint8_t, 6> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::expected<void, ConfigError> save_config_atomic(const AppSettings& settings, const fs::path& path) {
  // Same as save_config_atomic_with, using the operating system's random bytes for temporary
  // names.
  return save_config_atomic_with(settings, path, os_random_bytes);
}

std::expected<void, ConfigError> save_config_atomic_with(const AppSettings& settings, const fs::path& path,
                                                         const RandomBytes& random) {
  auto text = serialize_settings_toml(settings);
  if (!text) return std::unexpected(ConfigError::serialize(path, std::move(text.error())));
  // Rejects an empty path, or one with no relative part such as "/", before any file is touched.
  const bool has_parent = !path.empty() && path.has_relative_path();
  if (!has_parent) {
    return std::unexpected(ConfigError::write(
        path, {std::make_error_code(std::errc::invalid_argument), "config path has no parent directory"}));
  }
  const fs::path name = path.filename();
  // A path ending in a separator, ".", or ".." names no file to replace.
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected(
        ConfigError::write(path, {std::make_error_code(std::errc::invalid_argument), "config path has no file name"}));
  }
  const fs::path parent = path.parent_path();

  IoError last_exists;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    auto bytes = random();
    if (!bytes) return std::unexpected(ConfigError::write(path, bytes.error()));
    std::string digits;
    ombrel::logging::hex_encode(*bytes, digits);
    // The temporary file sits in the target's folder, named after the target plus ".tmp-" and the
    // hex of the random bytes. Keeping it in the same folder means the later rename stays within
    // one file system.
    const fs::path temp = parent / fmt::format("{}.tmp-{}", name.string(), digits);

    // O_EXCL makes creation fail on an existing name instead of opening that file. Only this
    // collision retries with fresh bytes, up to kTemporaryNameAttempts times.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      if (err == EEXIST) {
        last_exists = IoError::from_errno(err);
        continue;
      }
      return std::unexpected(ConfigError::write(temp, IoError::from_errno(err)));
    }
    int err = 0;
    bool written = write_all(fd, *text, err);
    if (written && ::fsync(fd) != 0) {  // on the device before it can replace the old file
      err = errno;
      written = false;
    }
    ::close(fd);
    // Any failed write or sync removes the temporary file and leaves the old config untouched.
    if (!written) {
      ::unlink(temp.c_str());
      return std::unexpected(ConfigError::write(temp, IoError::from_errno(err)));
    }
    // Only a complete, synced file replaces the target; a failed rename also removes the temporary
    // file.
    if (auto r = rename_replacing(temp, path); !r) {
      ::unlink(temp.c_str());
      return std::unexpected(ConfigError::write(path, r.error()));
    }
    return {};
  }
  // Reached only when every attempt hit an existing name; the text of the last collision is
  // included.
  return std::unexpected(ConfigError::write(
      path, {std::make_error_code(std::errc::file_exists),
             fmt::format("failed to create temporary file for {}: {}", path.string(), last_exists.display())}));
}

// POSIX rename replaces an existing target in one step; failure reports the raw errno.
std::expected<void, IoError> rename_replacing(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::from_errno(errno));
  return {};
}

}  // namespace ombrel::config
