/*
 * Serializes each laid-out frame of a window into one JSON line, keeps the last line per window,
 * and rewrites the whole dump file after every frame or window close. record builds the line from
 * the keyed elements that have rectangles and from the painted texts. It logs the ids and texts
 * that were missing from the window's previous frame. window_closed empties a window's line and
 * sets, so write_file omits that window until it paints again.
 */
#include "runtime/controller/layout_dump.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "support/json_write.h"
#include "support/utf8_text.h"

namespace corvane::runtime::controller {

namespace {

using gui::layout_core::Rect;

// A painted name may hold bytes that are not UTF-8 (a file name): the dump
// shows it as the window does, with replacement characters.
void append_json_string(std::string& out, std::string_view text) {
  // A false return means the text was rejected, so the lossy copy is written instead; the result
  // of that second call is not checked.
  if (!support::json::append_string(out, text)) (void)support::json::append_string(out, support::utf8::lossy(text));
}

void append_rect(std::string& out, const Rect& r) {
  // The leading comma lets the rectangle fields follow the id or text field inside the same
  // object.
  fmt::format_to(std::back_inserter(out), ",\"x\":{},\"y\":{},\"w\":{},\"h\":{}", r.x0, r.y0, r.width(), r.height());
}

struct PaintedText {
  std::string_view text;
  Rect rect;
};

std::vector<PaintedText> painted_texts(const gui::paint::PaintPlan& plan) {
  namespace item = gui::paint::item;
  std::vector<PaintedText> out;
  for (const gui::paint::PaintPrimitive& p : plan.items) {
    if (const auto* t = std::get_if<item::Text>(&p)) {
      // Null or empty texts are left out of the dump, and so is every primitive kind other than
      // the two text kinds.
      if (t->text && !t->text->empty()) out.push_back({*t->text, t->rect});
    } else if (const auto* input = std::get_if<item::TextInput>(&p)) {
      if (!input->text.empty()) out.push_back({input->text, input->rect});
    }
  }
  return out;
}

void append_log_line(std::string& out, std::uint64_t frame, std::string_view window, std::string_view field,
                     std::string_view value) {
  fmt::format_to(std::back_inserter(out), "{{\"frame\":{},\"window\":", frame);
  append_json_string(out, window);
  fmt::format_to(std::back_inserter(out), ",\"{}\":", field);
  append_json_string(out, value);
  out += "}\n";
}

}  // namespace

LayoutDump::LayoutDump(std::filesystem::path file) : file_(std::move(file)) {
  std::filesystem::path log = file_;
  log += ".log";
  log_.open(log, std::ios::binary | std::ios::app);
}

void LayoutDump::record(const LaidOutFrame& frame) {
  auto it = windows_.find(frame.window_key);
  // A window seen for the first time starts at frame 0, so its first recorded frame is numbered 1.
  if (it == windows_.end()) it = windows_.emplace(std::string(frame.window_key), WindowFrames{}).first;
  WindowFrames& w = it->second;
  ++w.frame;

  std::string line;
  std::string appeared;
  std::unordered_set<std::string> ids;
  std::unordered_set<std::string> texts;
  line += "{\"window\":";
  append_json_string(line, frame.window_key);
  fmt::format_to(std::back_inserter(line), ",\"frame\":{},\"elements\":[", w.frame);
  bool first = true;
  for (const gui::tree::KeyRecordEntry& entry : frame.keys.entries) {
    const Rect* rect = frame.layout.rect_of(entry.id);
    if (rect == nullptr) continue;  // not laid out this frame: not shown
    if (!first) line += ',';
    first = false;
    line += "{\"id\":";
    append_json_string(line, entry.key);
    append_rect(line, *rect);
    line += '}';
    // A key repeated within one frame is logged at most once, and only when the previous frame
    // lacked it.
    if (ids.insert(entry.key).second && !w.ids.contains(entry.key))
      append_log_line(appeared, w.frame, frame.window_key, "id", entry.key);
  }
  line += "],\"texts\":[";
  first = true;
  for (const PaintedText& t : painted_texts(frame.plan)) {
    if (!first) line += ',';
    first = false;
    line += "{\"text\":";
    append_json_string(line, t.text);
    append_rect(line, t.rect);
    line += '}';
    std::string text(t.text);
    // The previous frame is checked first; a text it already had is still added to this frame's
    // set through the else branch.
    if (!w.texts.contains(text) && texts.insert(text).second)
      append_log_line(appeared, w.frame, frame.window_key, "text", text);
    else
      texts.insert(std::move(text));
  }
  line += "]}";

  w.line = std::move(line);
  // The sets are replaced rather than merged, so an id that is absent for one frame and then
  // returns is logged again.
  w.ids = std::move(ids);
  w.texts = std::move(texts);
  if (!appeared.empty() && log_) {
    log_ << appeared;
    log_.flush();
  }
  write_file();
}

void LayoutDump::window_closed(std::string_view window_key) {
  const auto it = windows_.find(window_key);
  if (it == windows_.end()) return;
  // Shown again later, everything in it counts as appearing again; the frame
  // numbers go on.
  it->second.line.clear();
  it->second.ids.clear();
  it->second.texts.clear();
  write_file();
}

void LayoutDump::write_file() {
  std::string body;
  const auto main = windows_.find(kMainWindowKey);
  // The main window's line is written first. The other windows follow in the map's key order, and
  // a window with an empty line is omitted.
  if (main != windows_.end() && !main->second.line.empty()) body += main->second.line + '\n';
  for (const auto& [key, w] : windows_) {
    if (key == kMainWindowKey || w.line.empty()) continue;
    body += w.line;
    body += '\n';
  }
  std::filesystem::path temp = file_;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;  // a test seam: the reader waits for the next frame
    out << body;
    out.flush();
    if (!out) return;
  }
  std::error_code ec;
  // Renaming over the target swaps in the whole file at once. A failure is reported through ec
  // instead of throwing.
  std::filesystem::rename(temp, file_, ec);
}

LayoutObserver LayoutDump::observer(LayoutDump& dump) {
  return LayoutObserver{[&dump](const LaidOutFrame& frame) { dump.record(frame); },
                        [&dump](std::string_view key) { dump.window_closed(key); }};
}

bool install_layout_dump_from_env(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return false;
  // Lives until exit: the windows may paint until the very end.
  static std::unique_ptr<LayoutDump> dump;
  dump = std::make_unique<LayoutDump>(value);
  set_layout_observer(LayoutDump::observer(*dump));
  return true;
}

}  // namespace corvane::runtime::controller
