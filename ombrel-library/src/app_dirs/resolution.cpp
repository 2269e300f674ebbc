/*
 * Resolves, and creates on demand, the folders the program stores files in: a base folder, the
 * application folder under it for the active profile, and sub-folders for logs and caches. Every
 * path-returning function goes through resolve_app_dirs. It first picks the profile name, then
 * uses either an application-folder override (thread-scoped before process-wide) or base/.ombrel
 * with an optional profiles/<name>. Thread-local overrides let tests on parallel threads use
 * separate folders, and ScopedThreadOverrides saves and restores them. The process-wide override
 * and the automated-test home live in mutex-guarded globals. Nothing is cached, so each call
 * rereads the environment and recreates missing folders.
 */
#include "app_dirs/resolution.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "support/text.h"

namespace ombrel_library::app_dirs {

namespace fs = std::filesystem;

namespace {

// Per-thread values set by the set_thread_* functions and ScopedThreadOverrides. They are checked
// before any process-wide source, so tests on different threads do not see each other's settings.
thread_local std::optional<fs::path> t_base_dir;
thread_local std::optional<fs::path> t_app_dir;
thread_local std::optional<std::string> t_profile;

std::mutex g_override_mutex;
// Once set, it is replaced by later calls but never cleared.
std::optional<fs::path> g_override;  // guarded by g_override_mutex

std::mutex g_test_home_mutex;
// Set at most once per process by ensure_test_home; later calls keep the first value.
std::optional<fs::path> g_test_home;  // guarded by g_test_home_mutex

// The variable's value when it is set to valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  // An unset variable and one holding invalid UTF-8 both read as absent, so the caller falls
  // through to its next source.
  const char* v = std::getenv(name);
  if (v == nullptr || !support::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Automated test executables live in a folder named `deps` (see the build).
bool is_test_executable() {
  // Computed once per process through a function-local static. If /proc/self/exe cannot be read,
  // the program counts as not a test executable.
  static const bool result = [] {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // For example, /build/deps/foo_test has parent folder "deps", which gives true.
    return !ec && exe.parent_path().filename() == "deps";
  }();
  return result;
}

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path (an empty or relative value is ignored), else $HOME/.config.
std::optional<fs::path> roaming_config_dir() {
  // Checking for a leading '/' rejects both an empty and a relative value in one test.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  // An empty HOME counts as unset. With neither variable usable, the caller reports
  // NoBaseConfigDir.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return fs::path(home) / ".config";
  return std::nullopt;
}

std::optional<fs::path> test_home() {
  std::lock_guard lock(g_test_home_mutex);
  return g_test_home;
}

void create_test_home_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows later, when the app dir is created
}

void ensure_test_home() {
  // An explicit OMBREL_CONFIG_HOME takes precedence, so no temporary home is made.
  if (std::getenv("OMBREL_CONFIG_HOME") != nullptr) return;
  static std::once_flag once;
  static fs::path dir;
  // The folder is named and created once per process. The process id keeps concurrent test
  // processes apart: for example, pid 4242 gives <tmp>/ombrel-automated-tests-4242.
  std::call_once(once, [] {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    dir = tmp / fmt::format("ombrel-automated-tests-{}", static_cast<long>(getpid()));
    create_test_home_dir(dir);
  });
  std::lock_guard lock(g_test_home_mutex);
  // Only the first value is stored. Later calls leave g_test_home as it is.
  if (!g_test_home) g_test_home = dir;
}

std::optional<fs::path> resolve_base_dir() {
  if (t_base_dir) return t_base_dir;
  // The test home outranks OMBREL_CONFIG_HOME, but ensure_test_home installs it only while that
  // variable is unset.
  if (auto home = test_home()) return home;
  if (auto v = env_text("OMBREL_CONFIG_HOME")) return fs::path(*v);
  return roaming_config_dir();
}

std::optional<std::string> resolve_profile_name() {
  // The thread override is returned untrimmed. resolve_app_dirs trims it before validating.
  if (t_profile) return t_profile;
  if (auto v = env_text("OMBREL_CONFIG_PROFILE")) {
    const std::string_view trimmed = support::trim_unicode_whitespace(*v);
    if (!trimmed.empty()) {
      // "live" in any ASCII case means no profile, which selects B/.ombrel. "sandbox" and
      // "automated" map to canonical names, and any other name is kept trimmed, in its own case.
      if (support::ascii_iequals(trimmed, "live")) return std::nullopt;
      if (support::ascii_iequals(trimmed, "sandbox")) return std::string("sandbox");
      if (support::ascii_iequals(trimmed, "automated")) return std::string("automated-tests");
      return std::string(trimmed);
    }
  }
  // Reached when the variable is unset or blank. A test executable then gets
  // .ombrel/profiles/automated-tests instead of the Live folder.
  if (is_test_executable()) return std::string("automated-tests");
  return std::nullopt;
}

bool valid_profile_dir_name(std::string_view name) {
  // "." and ".." would name the live profile's folder or `profiles` itself.
  if (name.empty() || name == "." || name == "..") return false;
  // Only ASCII letters, digits, '-', '.' and '_' pass. This keeps the name a single path
  // component: "a/b" is rejected, and so is any non-ASCII byte.
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::expected<void, AppDirsError> create_dir(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories also succeeds when the folder already exists, so repeated calls are
  // harmless.
  if (ec) return std::unexpected(AppDirsError::create_dir(path, ec));
  // create_directories reports success when a non-directory already sits there
  // on some library versions; the caller needs a directory.
  if (!fs::is_directory(path, ec)) {
    // If is_directory itself failed, its error is reported; otherwise the error is
    // not_a_directory.
    return std::unexpected(
        AppDirsError::create_dir(path, ec ? ec : std::make_error_code(std::errc::not_a_directory)));
  }
  return {};
}

// The override in force (thread-scoped first), created while it is held.
std::optional<std::expected<fs::path, AppDirsError>> resolve_override() {
  // The outer nullopt means no override is set. An inner unexpected means an override exists but
  // could not be created, and callers must not fall back to the base folder.
  if (t_app_dir) {
    if (auto made = create_dir(*t_app_dir); !made) return std::unexpected(made.error());
    return *t_app_dir;
  }
  // The lock is held across create_dir, so the path created is the one returned even if another
  // thread replaces the override meanwhile.
  std::lock_guard lock(g_override_mutex);
  if (!g_override) return std::nullopt;
  if (auto made = create_dir(*g_override); !made) return std::unexpected(made.error());
  return *g_override;
}

}  // namespace

std::string_view PersistenceProfile::name() const {
  switch (kind) {
    case Kind::Live: return "live";
    case Kind::Sandbox: return "sandbox";
    case Kind::AutomatedTests: return "automated-tests";
    case Kind::Custom: return custom_name;
  }
  // Reached only for a kind value outside the enumerators.
  return "live";
}

PersistenceProfile profile_from_name(std::optional<std::string_view> name) {
  if (!name) return PersistenceProfile::live();
  // The canonical names that resolve_profile_name produces map back to their kinds. Any other
  // name, for example "Demo", becomes Custom and keeps its case.
  if (support::ascii_iequals(*name, "automated-tests") || support::ascii_iequals(*name, "automated")) {
    return PersistenceProfile::automated_tests();
  }
  if (support::ascii_iequals(*name, "sandbox")) return PersistenceProfile::sandbox();
  return PersistenceProfile::custom(std::string(*name));
}

std::string fmt_app_dirs_error(const AppDirsError& error) {
  switch (error.kind) {
    case AppDirsError::Kind::NoBaseConfigDir:
      return "No suitable base config directory available for application files";
    case AppDirsError::Kind::InvalidProfileName:
      return fmt::format("Invalid Ombrel profile name '{}'", error.name);
    case AppDirsError::Kind::CreateDir:
      return fmt::format("Failed to create application directory at {}: {}", error.path.string(), error.io.message());
  }
  // Reached only for a kind value outside the enumerators.
  return {};
}

std::expected<AppDirs, AppDirsError> resolve_app_dirs() {
  const std::optional<std::string> profile_name = resolve_profile_name();
  // This must run before resolve_base_dir so the temporary home outranks XDG_CONFIG_HOME and HOME.
  // It applies only to a test executable with a profile and no explicit config home.
  if (std::getenv("OMBREL_CONFIG_HOME") == nullptr && profile_name && is_test_executable()) ensure_test_home();
  const std::optional<std::string_view> profile_view =
      profile_name ? std::optional<std::string_view>(*profile_name) : std::nullopt;

  if (auto over = resolve_override()) {
    if (!*over) return std::unexpected(over->error());
    // Under an override, base_dir and app_dir are both the override path and no profiles
    // sub-folder is added. The profile is still reported from the name.
    return AppDirs{**over, **over, profile_from_name(profile_view)};
  }

  const std::optional<fs::path> base = resolve_base_dir();
  if (!base) return std::unexpected(AppDirsError::no_base_config_dir());
  // For example, base /cfg with profile "sandbox" gives /cfg/.ombrel/profiles/sandbox, and no
  // profile gives /cfg/.ombrel.
  fs::path app_dir = *base / ".ombrel";
  if (profile_name) {
    const std::string_view trimmed = support::trim_unicode_whitespace(*profile_name);
    // The error carries the name untrimmed, as it was resolved.
    if (!valid_profile_dir_name(trimmed)) return std::unexpected(AppDirsError::invalid_profile_name(*profile_name));
    app_dir = app_dir / "profiles" / std::string(trimmed);
  }
  if (auto made = create_dir(app_dir); !made) return std::unexpected(made.error());
  // The profile is built from the untrimmed name, while the folder uses the trimmed one.
  return AppDirs{*base, std::move(app_dir), profile_from_name(profile_view)};
}

std::expected<fs::path, AppDirsError> resolve_app_dir() {
  auto dirs = resolve_app_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  return std::move(dirs->app_dir);
}

std::expected<void, AppDirsError> set_app_data_dir_override(const fs::path& path) {
  // The path is created before it is stored, so a path that fails never becomes the override. made
  // already holds the error.
  if (auto made = create_dir(path); !made) return made;
  // On a thread with an app-dir or profile override, the path stays thread-local. This keeps a
  // test from changing the process-wide override.
  if (t_app_dir || t_profile) {
    t_app_dir = path;
    return {};
  }
  std::lock_guard lock(g_override_mutex);
  g_override = path;
  return {};
}

std::expected<fs::path, AppDirsError> ensure_app_subdir(std::string_view name) {
  auto app_dir = resolve_app_dir();
  if (!app_dir) return app_dir;
  fs::path dir = *app_dir / std::string(name);
  // name is appended as given and created with any missing parents.
  if (auto made = create_dir(dir); !made) return std::unexpected(made.error());
  return dir;
}

std::expected<fs::path, AppDirsError> resolve_log_dir() { return ensure_app_subdir("logs"); }

std::expected<fs::path, AppDirsError> resolve_waveform_cache_dir() {
  auto cache = ensure_app_subdir("cache");
  if (!cache) return cache;
  // cache is created first, then waveforms beneath it.
  fs::path dir = *cache / "waveforms";
  if (auto made = create_dir(dir); !made) return std::unexpected(made.error());
  return dir;
}

namespace {

// The files the program itself writes under the cache folder: waveform cache
// files and the temporary files they are written through.
bool is_rebuildable_cache_file(const fs::path& path) {
  // The comparison is exact and case-sensitive, so "a.WFC" does not match.
  const fs::path ext = path.extension();
  return ext == ".wfc" || ext == ".tmp";
}

}  // namespace

std::expected<fs::path, std::string> reset_rebuildable_caches() {
  auto app_dir = resolve_app_dir();
  if (!app_dir) return std::unexpected(fmt_app_dirs_error(app_dir.error()));
  const fs::path cache = *app_dir / "cache";
  std::error_code ec;
  // symlink_status inspects the link itself. A cache that is a symlink is therefore reported as
  // not a directory rather than followed.
  const fs::file_status st = fs::symlink_status(cache, ec);
  // A missing cache skips clearing and goes straight to creation.
  if (!ec && fs::exists(st)) {
    if (!fs::is_directory(st)) {
      return std::unexpected(fmt::format("Rebuildable cache path is not a directory: {}", cache.string()));
    }
    // Only what the program wrote goes: a file or folder someone put here
    // stays, and links are never followed.
    for (auto it = fs::recursive_directory_iterator(cache, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::file_status entry = it->symlink_status(ec);
      if (ec) break;
      // Folders are left in place, even when emptied, and so are links and files with other
      // extensions.
      if (fs::is_regular_file(entry) && is_rebuildable_cache_file(it->path())) fs::remove(it->path(), ec);
      if (ec) break;
    }
    // The first error stops the walk. Files already removed stay removed.
    if (ec) {
      return std::unexpected(fmt::format("Failed to clear rebuildable caches at {}: {}", cache.string(), ec.message()));
    }
  }
  // Recreates the folder if it was missing; an existing folder is left as it is.
  fs::create_directories(cache, ec);
  if (ec) {
    return std::unexpected(
        fmt::format("Failed to recreate rebuildable cache directory at {}: {}", cache.string(), ec.message()));
  }
  return cache;
}

// Each setter replaces this thread's value, and nullopt clears it.
void set_thread_base_dir_override(std::optional<fs::path> base) { t_base_dir = std::move(base); }
void set_thread_app_dir_override(std::optional<fs::path> app_dir) { t_app_dir = std::move(app_dir); }
void set_thread_profile_override(std::optional<std::string> profile_name) { t_profile = std::move(profile_name); }

ScopedThreadOverrides::ScopedThreadOverrides(std::optional<fs::path> base, std::optional<std::string> profile_name,
                                             std::optional<fs::path> app_dir)
    : base_(t_base_dir), app_dir_(t_app_dir), profile_(t_profile) {
  t_base_dir = std::move(base);
  t_profile = std::move(profile_name);
  t_app_dir = std::move(app_dir);
}

// All three values are restored, including any that the body had set to nullopt. This also undoes
// a set_app_data_dir_override call made inside the scope. Nested scopes restore correctly only if
// they end in reverse order.
ScopedThreadOverrides::~ScopedThreadOverrides() {
  t_base_dir = std::move(base_);
  t_app_dir = std::move(app_dir_);
  t_profile = std::move(profile_);
}

}  // namespace ombrel_library::app_dirs
