// Structured logging facade.
//
// Events carry a target (a module path such as "ombrel::logging"), a level, a
// fixed message and named fields. A process-wide dispatcher holds one filter
// and a list of sinks; tests install a CaptureGuard to see what was emitted.
//
// Filters are built from directive texts such as "ombrel=debug,info":
//   level          the default for every target
//   target=level   targets that begin with `target` (plain string prefix)
//   target         every level for targets that begin with `target`
// The longest matching target prefix wins; a target no directive matches is
// disabled. A filter with no valid directive at all lets only errors through.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace slog {

enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_name(Level level);

// A field value. `Quoted` is text shown in quoted, escaped form ("a \"b\"").
struct Quoted {
  std::string text;
};
using Value = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, Quoted>;

struct Field {
  std::string name;
  Value value;

  Field(std::string_view n, Value v) : name(n), value(std::move(v)) {}
  Field(std::string_view n, const char* v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, std::string_view v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const std::string& v) : name(n), value(v) {}
  Field(std::string_view n, std::string&& v) : name(n), value(std::move(v)) {}
  Field(std::string_view n, Quoted v) : name(n), value(std::move(v)) {}
  Field(std::string_view n, bool v) : name(n), value(v) {}
  Field(std::string_view n, float v) : name(n), value(static_cast<double>(v)) {}
  Field(std::string_view n, double v) : name(n), value(v) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && std::is_signed_v<I>)
  Field(std::string_view n, I v) : name(n), value(static_cast<std::int64_t>(v)) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && std::is_unsigned_v<I>)
  Field(std::string_view n, I v) : name(n), value(static_cast<std::uint64_t>(v)) {}
};

struct Event {
  Level level = Level::Info;
  std::string target;
  std::string message;
  std::vector<Field> fields;
  std::chrono::system_clock::time_point time;

  // The value of the named field, if present.
  const Value* field(std::string_view name) const;
  // The field's value in display form ("" when absent).
  std::string field_text(std::string_view name) const;
};

// Display form of a value: text as is, Quoted with quotes and escapes,
// booleans as true/false, floats in shortest round-trip form.
std::string value_text(const Value& value);
// Quote and escape a text the way Quoted values are shown.
std::string quote(std::string_view text);

struct Directive {
  std::string target;  // empty for the default directive
  Level level = Level::Trace;
  bool off = false;  // "off": nothing passes
};

struct RejectedDirective {
  std::string piece;
  std::string reason;
};

class Filter {
 public:
  Filter();  // passes everything

  // Parses a comma-separated directive text. Pieces that do not parse are
  // returned in `rejected` and skipped.
  struct Parsed;
  static Parsed parse(std::string_view text);
  // Parses one directive piece (no commas).
  static std::optional<Directive> parse_directive(std::string_view piece, std::string* reason);

  static Filter all();
  static Filter from_directives(std::vector<Directive> directives);

  bool enabled(Level level, std::string_view target) const;
  // The most verbose level any target can reach; nullopt when nothing passes.
  std::optional<Level> max_level() const;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
  bool pass_all_ = true;
};

struct Filter::Parsed {
  Filter filter;
  std::vector<RejectedDirective> rejected;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Event& event) = 0;
  // Blocks until everything written so far has reached its destination (or a
  // short time has passed); used by the panic report before the process ends.
  virtual void flush() {}
};

// Installs the process-wide filter and sinks. Succeeds once per process;
// a second call returns false and changes nothing.
bool install(Filter filter, std::vector<std::shared_ptr<Sink>> sinks);
bool is_installed();

// Whether an event of this level and target would be recorded by anyone
// (the installed dispatcher or an active capture).
bool enabled(Level level, std::string_view target);
// The most verbose level anyone records; nullopt when nothing is recorded.
std::optional<Level> max_level();

void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});
inline void emit(Level level, std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields) {
  emit(level, target, message, std::vector<Field>(fields));
}

// Flushes every installed sink (blocking, bounded).
void flush();

#define SLOG_DEFINE_LEVEL_FN(fn, lvl)                                                                \
  inline void fn(std::string_view target, std::string_view message,                                 \
                 std::initializer_list<Field> fields = {}) {                                        \
    if (enabled(lvl, target)) emit(lvl, target, message, std::vector<Field>(fields));                \
  }
SLOG_DEFINE_LEVEL_FN(trace, Level::Trace)
SLOG_DEFINE_LEVEL_FN(debug, Level::Debug)
SLOG_DEFINE_LEVEL_FN(info, Level::Info)
SLOG_DEFINE_LEVEL_FN(warn, Level::Warn)
SLOG_DEFINE_LEVEL_FN(error, Level::Error)
#undef SLOG_DEFINE_LEVEL_FN

// One log line: "<time> <LEVEL> <target>: <message> name=value ...". Control
// characters of the texts are written as escapes (\n, \t, \u{1b}) and
// ill-formed UTF-8 as U+FFFD, so every event is one line of valid UTF-8.
// The time is local time as "YYYY-MM-DD HH:MM:SS" at the given UTC offset.
std::string format_line(const Event& event, std::chrono::seconds utc_offset, bool colour);

// The local UTC offset now, or nullopt when it cannot be determined.
std::optional<std::chrono::seconds> local_utc_offset();

// Console sink on standard error, with or without ANSI colour codes. Once a
// write fails with EPIPE (the reader went away) it writes nothing more; the
// process must ignore SIGPIPE for that failure to reach it.
std::shared_ptr<Sink> make_console_sink(std::chrono::seconds utc_offset, bool colour);

// Non-blocking appending file sink: lines are handed to a background writer
// thread through a bounded queue that drops the oldest line rather than block
// the caller. The writer appends each batch it takes from the queue to the
// file at once, so a line is in the file a moment after it was logged even
// when the process is killed. Returns nullptr and sets `error` when the file
// cannot be opened.
std::shared_ptr<Sink> make_nonblocking_file_sink(const std::string& path, std::chrono::seconds utc_offset,
                                                 std::string* error);

// Test helper: while alive, every event that its filter admits is recorded
// (whatever the installed dispatcher says). Captures nest; the innermost one
// records. Process-wide: events from any thread are seen.
class CaptureGuard {
 public:
  explicit CaptureGuard(Filter filter = Filter::all());
  ~CaptureGuard();
  CaptureGuard(const CaptureGuard&) = delete;
  CaptureGuard& operator=(const CaptureGuard&) = delete;

  std::vector<Event> events() const;
  std::vector<Event> events(std::string_view target) const;
  // Number of events with this message (and target, when given).
  std::size_t count(std::string_view message, std::string_view target = {}) const;
  bool contains(std::string_view message) const { return count(message) > 0; }
  void clear();

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<State> previous_;
};

}  // namespace slog
