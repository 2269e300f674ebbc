/*
 * Structured logging. emit builds an Event and passes it to the installed dispatcher's sinks when
 * its Filter admits it, and to the newest live CaptureGuard when that capture's filter does.
 * Filters come from comma-separated directives, and the longest matching target prefix decides.
 * format_line renders each event as one escaped line. The console sink writes it to standard error
 * under a lock, while the file sink queues it to a one-thread spdlog pool that batches lines into
 * single append writes. Only the first install takes effect.
 */
#include "support/slog.h"

#include "support/text.h"
#include "support/thread_name.h"
#include "support/utf8_text.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <unistd.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace slog {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  // Reached only for a value that matches none of the enumerators.
  return "INFO";
}

namespace {

// Appends `text` so that it stays on one line and is valid UTF-8: control
// characters become escapes, ill-formed sequences U+FFFD. Quoted text also
// escapes its quotes and backslashes.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  // Printable ASCII 0x20..0x7E is copied as is, except a quote or backslash in quoted text. DEL
  // and every control byte go to the escape switch below.
  const auto plain = [quoted](unsigned char c) {
    return c >= 0x20 && c < 0x7f && !(quoted && (c == '"' || c == '\\'));
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Printable ASCII, the common case, is copied in runs.
    std::size_t run = pos;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + pos, run - pos);
    pos = run;
    if (pos >= text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    // A well-formed sequence is copied from start up to where decode_one left pos. A negative
    // result writes the replacement character instead.
    if (c >= 0x80) {
      const std::size_t start = pos;
      if (support::utf8::decode_one(text, pos) < 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.data() + start, pos - start);
      }
      continue;
    }
    ++pos;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default: out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
    }
  }
}

// A plain string is written bare but escaped, and Quoted text goes in quotation marks with its
// inner quotes escaped. Every other alternative takes value_text's form.
void append_value(std::string& out, const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    append_escaped(out, *text, false);
  } else if (const auto* q = std::get_if<Quoted>(&value)) {
    out.push_back('"');
    append_escaped(out, q->text, true);
    out.push_back('"');
  } else {
    out += value_text(value);
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  // Reserves for the unescaped size; escapes grow the string past it.
  out.reserve(text.size() + 2);
  out.push_back('"');
  append_escaped(out, text, true);
  out.push_back('"');
  return out;
}

// Unlike append_value, this returns a plain string unescaped; only Quoted text goes through quote.
// Other alternatives use fmt's default formatting.
std::string value_text(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, Quoted>) {
          return quote(v.text);
        } else {
          return fmt::format("{}", v);
        }
      },
      value);
}

// Linear search. When a name is repeated, the first field wins; the result is null when the name
// is absent.
const Value* Event::field(std::string_view name) const {
  for (const auto& f : fields) {
    if (f.name == name) return &f.value;
  }
  return nullptr;
}

std::string Event::field_text(std::string_view name) const {
  const Value* v = field(name);
  // An absent field and a field holding empty text both give an empty string.
  return v ? value_text(*v) : std::string();
}

// ---------------------------------------------------------------------------
// Filter

namespace {

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Parses a level word; `off` is reported through the flag.
bool parse_level(std::string_view word, Level* level, bool* off) {
  // Case-insensitive, so `WARN` and `Warn` match alike. For `off`, *level is left as it was and
  // only the flag is set.
  const std::string w = support::ascii_lower(word);
  *off = false;
  if (w == "trace") *level = Level::Trace;
  else if (w == "debug") *level = Level::Debug;
  else if (w == "info") *level = Level::Info;
  else if (w == "warn") *level = Level::Warn;
  else if (w == "error") *level = Level::Error;
  else if (w == "off") *off = true;
  else return false;
  return true;
}

// Rejects the characters that separate or decorate directives, so a target can hold no whitespace,
// brackets, braces, `=` or `,`.
bool valid_target(std::string_view t) {
  return std::none_of(t.begin(), t.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '=' || c == ',';
  });
}

}  // namespace

Filter::Filter() = default;

Filter Filter::all() { return Filter(); }

Filter Filter::from_directives(std::vector<Directive> directives) {
  Filter f;
  // Makes enabled() go by the directives; an empty list then admits only Error.
  f.pass_all_ = false;
  f.directives_ = std::move(directives);
  return f;
}

std::optional<Directive> Filter::parse_directive(std::string_view piece, std::string* reason) {
  std::string_view p = trim_ascii(piece);
  auto fail = [&](std::string why) -> std::optional<Directive> {
    if (reason) *reason = std::move(why);
    return std::nullopt;
  };
  if (p.empty()) return fail("empty directive");
  // Checked before the split at `=`, so `a[b]=info` fails on the bracket rather than as an invalid
  // target.
  if (p.find('[') != std::string_view::npos || p.find('{') != std::string_view::npos) {
    return fail("span and field filters are not supported");
  }
  Directive d;
  const auto eq = p.find('=');
  if (eq == std::string_view::npos) {
    Level level{};
    bool off = false;
    // The level reading comes first, so a target spelt like a level word (`info`) can only be
    // given as `info=...`. Any other bare word enables its target from Trace up.
    if (parse_level(p, &level, &off)) {
      d.level = level;
      d.off = off;
      return d;
    }
    if (!valid_target(p)) return fail(fmt::format("invalid target `{}`", p));
    d.target = std::string(p);
    d.level = Level::Trace;
    return d;
  }
  // Both sides are trimmed, so `net = warn` equals `net=warn`. Only the first `=` splits, so
  // `a=b=c` yields the level word `b=c` and fails.
  const std::string_view target = trim_ascii(p.substr(0, eq));
  const std::string_view level_word = trim_ascii(p.substr(eq + 1));
  if (target.empty()) return fail("missing target before `=`");
  if (!valid_target(target)) return fail(fmt::format("invalid target `{}`", target));
  Level level{};
  bool off = false;
  if (!parse_level(level_word, &level, &off)) {
    return fail(fmt::format("invalid level `{}`: expected one of trace, debug, info, warn, error, off", level_word));
  }
  d.target = std::string(target);
  d.level = level;
  d.off = off;
  return d;
}

Filter::Parsed Filter::parse(std::string_view text) {
  // A bad piece does not abort parsing: it is listed in rejected with its reason, and the
  // remaining pieces still form the filter.
  Parsed out{from_directives({}), {}};
  std::vector<Directive> directives;
  std::size_t start = 0;
  // `<=` lets the piece after a trailing comma be examined. An empty piece, as in the middle of
  // `a,,b`, is skipped silently. A piece of only spaces reaches parse_directive and is rejected as
  // empty.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = text.substr(start, comma - start);
    if (!piece.empty()) {
      std::string reason;
      if (auto d = parse_directive(piece, &reason)) {
        directives.push_back(std::move(*d));
      } else {
        out.rejected.push_back({std::string(piece), reason});
      }
    }
    start = comma + 1;
  }
  out.filter = from_directives(std::move(directives));
  return out;
}

bool Filter::enabled(Level level, std::string_view target) const {
  if (pass_all_) return true;
  if (directives_.empty()) return level >= Level::Error;
  // Prefixes are plain string prefixes: `net` also covers `network`. The longest match wins, and
  // `>=` gives a tie to the later directive. With `net=debug,net::tcp=off`, target `net::tcp` is
  // dropped, `net::udp` passes from Debug, and `ui` matches nothing and is dropped.
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (target.starts_with(d.target) && (best == nullptr || d.target.size() >= best->target.size())) {
      best = &d;
    }
  }
  if (best == nullptr || best->off) return false;
  return level >= best->level;
}

// The most verbose level any directive admits, or nullopt when every directive is off. Off
// directives are ignored here even where they shadow others, so this can be more verbose than
// anything enabled() lets through.
std::optional<Level> Filter::max_level() const {
  if (pass_all_) return Level::Trace;
  if (directives_.empty()) return Level::Error;
  std::optional<Level> most;
  for (const auto& d : directives_) {
    if (d.off) continue;
    if (!most || d.level < *most) most = d.level;
  }
  return most;
}

// ---------------------------------------------------------------------------
// Dispatcher and captures

struct CaptureGuard::State {
  Filter filter;
  // Guards events. The filter is set before the state is published and is not changed afterwards.
  mutable std::mutex mutex;
  std::vector<Event> events;
};

namespace {

struct Dispatcher {
  Filter filter;
  std::vector<std::shared_ptr<Sink>> sinks;
};

// Installed once and never freed: threads may log until the process ends.
std::atomic<Dispatcher*> g_dispatcher{nullptr};
// Serialises install, so two racing callers cannot both see null and both publish.
std::mutex g_install_mutex;

// Lets the logging path skip g_capture_mutex while no capture exists. It is only changed while
// g_capture_mutex is held.
std::atomic<bool> g_capture_active{false};
std::mutex g_capture_mutex;
std::shared_ptr<CaptureGuard::State> g_capture;  // guarded by g_capture_mutex

// Returns a shared copy, so a guard destroyed on another thread cannot free the state while an
// event is being stored in it.
std::shared_ptr<CaptureGuard::State> current_capture() {
  if (!g_capture_active.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard lock(g_capture_mutex);
  return g_capture;
}

// std::atexit takes a plain function with no arguments.
void flush_at_exit() { flush(); }

}  // namespace

// Later calls return false and drop their filter and sinks. The release store lets any thread that
// loads the pointer see the fully built dispatcher. The exit flush is registered once, with the
// winning install.
bool install(Filter filter, std::vector<std::shared_ptr<Sink>> sinks) {
  std::lock_guard lock(g_install_mutex);
  if (g_dispatcher.load(std::memory_order_acquire) != nullptr) return false;
  auto* d = new Dispatcher{std::move(filter), std::move(sinks)};
  g_dispatcher.store(d, std::memory_order_release);
  std::atexit(flush_at_exit);
  return true;
}

bool is_installed() { return g_dispatcher.load(std::memory_order_acquire) != nullptr; }

// True when either destination would take the event, matching the two checks in emit.
bool enabled(Level level, std::string_view target) {
  const Dispatcher* d = g_dispatcher.load(std::memory_order_acquire);
  if (d != nullptr && d->filter.enabled(level, target)) return true;
  if (auto cap = current_capture()) return cap->filter.enabled(level, target);
  return false;
}

// The more verbose of the dispatcher's and the capture's levels; nullopt only when neither gives
// one.
std::optional<Level> max_level() {
  std::optional<Level> most;
  const Dispatcher* d = g_dispatcher.load(std::memory_order_acquire);
  if (d != nullptr) most = d->filter.max_level();
  if (auto cap = current_capture()) {
    auto c = cap->filter.max_level();
    if (c && (!most || *c < *most)) most = c;
  }
  return most;
}

void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
  Event ev;
  ev.level = level;
  ev.target = std::string(target);
  ev.message = std::string(message);
  ev.fields = std::move(fields);
  ev.time = std::chrono::system_clock::now();
  // Sinks run on the caller's thread, in install order. They must come before the capture push,
  // which moves the event away.
  if (const Dispatcher* d = g_dispatcher.load(std::memory_order_acquire); d && d->filter.enabled(level, target)) {
    for (const auto& s : d->sinks) s->write(ev);
  }
  if (auto cap = current_capture(); cap && cap->filter.enabled(level, target)) {
    // The capture's lock is held only for the push.
    std::lock_guard lock(cap->mutex);
    cap->events.push_back(std::move(ev));
  }
}

void flush() {
  if (const Dispatcher* d = g_dispatcher.load(std::memory_order_acquire)) {
    for (const auto& s : d->sinks) s->flush();
  }
}

// Only the newest capture receives events; the one it replaces is restored by the destructor.
// Guards therefore have to end in reverse order of creation, as nested scopes do.
CaptureGuard::CaptureGuard(Filter filter) : state_(std::make_shared<State>()) {
  state_->filter = std::move(filter);
  std::lock_guard lock(g_capture_mutex);
  previous_ = g_capture;
  g_capture = state_;
  g_capture_active.store(true, std::memory_order_release);
}

CaptureGuard::~CaptureGuard() {
  std::lock_guard lock(g_capture_mutex);
  g_capture = previous_;
  // Stays true when an outer capture is restored.
  g_capture_active.store(g_capture != nullptr, std::memory_order_release);
}

std::vector<Event> CaptureGuard::events() const {
  // Returns a copy taken under the lock, so the caller can read it while logging goes on.
  std::lock_guard lock(state_->mutex);
  return state_->events;
}

std::vector<Event> CaptureGuard::events(std::string_view target) const {
  std::lock_guard lock(state_->mutex);
  std::vector<Event> out;
  for (const auto& e : state_->events) {
    if (e.target == target) out.push_back(e);
  }
  return out;
}

std::size_t CaptureGuard::count(std::string_view message, std::string_view target) const {
  std::lock_guard lock(state_->mutex);
  // Messages are compared exactly and fields are ignored; an empty target counts matches from
  // every target.
  return static_cast<std::size_t>(std::count_if(state_->events.begin(), state_->events.end(), [&](const Event& e) {
    return e.message == message && (target.empty() || e.target == target);
  }));
}

void CaptureGuard::clear() {
  std::lock_guard lock(state_->mutex);
  state_->events.clear();
}

// ---------------------------------------------------------------------------
// Line format and sinks

std::string format_line(const Event& event, std::chrono::seconds utc_offset, bool colour) {
  using namespace std::chrono;
  // Seconds are floored, then shifted by the fixed offset. For example, 23:30:15 UTC with an
  // offset of +3600 s prints 00:30:15 of the next day.
  const auto local = floor<seconds>(event.time) + utc_offset;
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss hms{local - day};
  std::string line = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} ", static_cast<int>(ymd.year()),
                                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                 hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  const std::string_view name = level_name(event.level);
  if (colour) {
    const char* code = "";
    switch (event.level) {
      case Level::Trace: code = "\x1b[35m"; break;
      case Level::Debug: code = "\x1b[34m"; break;
      case Level::Info: code = "\x1b[32m"; break;
      case Level::Warn: code = "\x1b[33m"; break;
      case Level::Error: code = "\x1b[31m"; break;
    }
    // `{:>5}` right-aligns, so INFO and WARN line up with DEBUG. Each reset code ends its colour
    // so the text after it does not inherit the colour.
    line += fmt::format("{}{:>5}\x1b[0m \x1b[2m", code, name);
    append_escaped(line, event.target, false);
    line += ":\x1b[0m ";
  } else {
    line += fmt::format("{:>5} ", name);
    append_escaped(line, event.target, false);
    line += ": ";
  }
  // One line per event whatever the texts hold: a newline in a folder name
  // must not start what reads as a line of its own.
  append_escaped(line, event.message, false);
  // Each field is written as ` name=value`, with the name escaped like the message.
  for (const auto& f : event.fields) {
    line.push_back(' ');
    if (colour) line += "\x1b[3m";
    append_escaped(line, f.name, false);
    if (colour) line += "\x1b[0m";
    line.push_back('=');
    append_value(line, f.value);
  }
  return line;
}

// The offset in effect at the moment of the call. Sinks keep the offset they were made with, so a
// daylight-saving change during the run does not move their timestamps.
std::optional<std::chrono::seconds> local_utc_offset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return std::nullopt;
  return std::chrono::seconds(local.tm_gmtoff);
}

namespace {

// Writes the whole text to `fd`; false with errno set when a write fails.
bool write_fully(int fd, std::string_view text) {
  // Retries after EINTR and continues after a partial write.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Each line is formatted before the lock is taken, so the lock serialises only the write and keeps
// lines from different threads from interleaving.
class ConsoleSink final : public Sink {
 public:
  ConsoleSink(std::chrono::seconds offset, bool colour) : offset_(offset), colour_(colour) {}
  void write(const Event& event) override {
    // The first check saves formatting once the console is closed. The check is repeated under the
    // lock because another thread may have closed it in between.
    if (closed_.load(std::memory_order_relaxed)) return;
    std::string line = format_line(event, offset_, colour_);
    line.push_back('\n');
    std::lock_guard lock(mutex_);
    if (closed_.load(std::memory_order_relaxed)) return;
    // Standard error's reader is gone (`ombrel 2>&1 | head`, a closed journal
    // socket): the console copy ends there, the file log goes on.
    if (!write_fully(STDERR_FILENO, line) && errno == EPIPE) closed_.store(true, std::memory_order_relaxed);
  }
  // Lines go straight to the descriptor: nothing is held back.
  void flush() override {}

 private:
  std::chrono::seconds offset_;
  bool colour_;
  std::mutex mutex_;
  std::atomic<bool> closed_{false};
};

// spdlog back end on the writer thread: it collects the lines of a batch (all
// that the queue held) and appends them to the file with one write as soon as
// the queue is empty, so a line is on disk a moment after it was logged and a
// killed run keeps its log. Completed flushes are counted so a caller can wait
// for one that the writer thread carries out.
class BatchFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit BatchFileSink(int fd) : fd_(fd) {}
  // The sink owns the descriptor and writes any pending batch before closing it.
  ~BatchFileSink() override {
    write_pending();
    ::close(fd_);
  }

  // The queue whose emptiness ends a batch; set before the first line.
  void watch_queue(spdlog::details::thread_pool* pool) { pool_ = pool; }

  std::uint64_t flushes() {
    std::lock_guard lock(count_mutex_);
    return flushes_;
  }
  // True when a flush completed after `seen` was read; false on timeout.
  bool wait_for_flush_after(std::uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(count_mutex_);
    return count_cv_.wait_for(lock, timeout, [&] { return flushes_ > seen; });
  }

 protected:
  // Runs on the pool's worker thread under base_sink's mutex. When no queue is watched, every line
  // is written at once.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    pending_.append(msg.payload.data(), msg.payload.size());
    pending_.push_back('\n');
    // A queue that never runs dry still gets its lines out within moments.
    if (pending_.size() >= kMaxBatchBytes || pool_ == nullptr || pool_->queue_size() == 0 ||
        std::chrono::steady_clock::now() - last_write_ >= kMaxBatchAge) {
      write_pending();
    }
  }
  // The flush is counted only after its write, so a waiter that wakes knows the lines are in the
  // file.
  void flush_() override {
    write_pending();
    {
      std::lock_guard lock(count_mutex_);
      ++flushes_;
    }
    count_cv_.notify_all();
  }

 private:
  static constexpr std::size_t kMaxBatchBytes = 64 * 1024;
  static constexpr auto kMaxBatchAge = std::chrono::milliseconds(50);

  // A batch the file refuses (a full disk) is dropped: the writer never
  // stalls the queue on it.
  void write_pending() {
    // Restarts the age even when nothing is pending, so the 50 ms limit counts from the last
    // attempt. The result of the write is ignored.
    last_write_ = std::chrono::steady_clock::now();
    if (pending_.empty()) return;
    write_fully(fd_, pending_);
    pending_.clear();
  }

  int fd_;
  spdlog::details::thread_pool* pool_ = nullptr;
  std::string pending_;
  std::chrono::steady_clock::time_point last_write_ = std::chrono::steady_clock::now();
  std::mutex count_mutex_;
  std::condition_variable count_cv_;
  std::uint64_t flushes_ = 0;
};

// Queues preformatted lines to an async logger. The Filter has already chosen the events, so the
// logger admits every level and logs each line at info, since the level is already in the text.
class NonBlockingFileSink final : public Sink {
 public:
  NonBlockingFileSink(std::shared_ptr<BatchFileSink> file_sink, std::shared_ptr<spdlog::details::thread_pool> pool,
                      std::chrono::seconds offset)
      : file_sink_(std::move(file_sink)), pool_(std::move(pool)), offset_(offset) {
    file_sink_->watch_queue(pool_.get());
    logger_ = std::make_shared<spdlog::async_logger>("ombrel-file", file_sink_, pool_,
                                                     spdlog::async_overflow_policy::overrun_oldest);
    logger_->set_level(spdlog::level::trace);
  }

  void write(const Event& event) override {
    const std::string line = format_line(event, offset_, false);
    logger_->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
  }

  // The count is read before the flush is queued, so only a flush the writer carries out after
  // this call ends the wait. The 2 s limit keeps exit from hanging on a stuck writer.
  void flush() override {
    const std::uint64_t seen = file_sink_->flushes();
    logger_->flush();
    file_sink_->wait_for_flush_after(seen, std::chrono::milliseconds(2000));
  }

 private:
  std::shared_ptr<BatchFileSink> file_sink_;
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::async_logger> logger_;
  std::chrono::seconds offset_;
};

}  // namespace

std::shared_ptr<Sink> make_console_sink(std::chrono::seconds utc_offset, bool colour) {
  return std::make_shared<ConsoleSink>(utc_offset, colour);
}

std::shared_ptr<Sink> make_nonblocking_file_sink(const std::string& path, std::chrono::seconds utc_offset,
                                                 std::string* error) {
  // O_APPEND adds each run's lines to the end of the file, and O_CLOEXEC keeps the descriptor out
  // of child processes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  auto file_sink = std::make_shared<BatchFileSink>(fd);
  // A queue of 8192 messages and a single worker thread, so lines reach the file in the order they
  // were queued.
  auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1, [] { support::set_thread_name("ombrel-log"); });
  return std::make_shared<NonBlockingFileSink>(std::move(file_sink), std::move(pool), utc_offset);
}

}  // namespace slog
