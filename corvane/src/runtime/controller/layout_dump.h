// The layout dump: a layout observer that keeps, in one file, the last frame
// of every open window as one JSON object per line, so a program driving this
// one from outside can find elements by their text ids and read what is
// shown:
//
//   {"window":"main","frame":7,
//    "elements":[{"id":"source-add-button","x":..,"y":..,"w":..,"h":..},...],
//    "texts":[{"text":"Ombrel - alpha","x":..,"y":..,"w":..,"h":..},...]}
//
// Elements come in tree pre-order, an element with only a numeric id as
// "#<id>"; texts in paint order. The file is replaced whole (temporary file,
// then rename) after each frame, so a reader never sees half a frame.
//
// Because a status may last a single frame, every id or text that appears in
// a window (absent from that window's previous frame) is also appended to
// "<file>.log" as {"frame":7,"window":"main","id":"..."} or
// {"frame":7,"window":"main","text":"..."}.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "runtime/controller/layout_observer.h"

namespace corvane::runtime::controller {

class LayoutDump {
 public:
  explicit LayoutDump(std::filesystem::path file);

  void record(const LaidOutFrame& frame);
  void window_closed(std::string_view window_key);

  // An observer that feeds `dump` (which must outlive it).
  static LayoutObserver observer(LayoutDump& dump);

  const std::filesystem::path& file() const { return file_; }

 private:
  struct WindowFrames {
    std::uint64_t frame = 0;
    std::string line;  // the window's last frame, without the line break
    std::unordered_set<std::string> ids;
    std::unordered_set<std::string> texts;
  };

  void write_file();

  std::filesystem::path file_;
  std::ofstream log_;
  // Main window first, then the popups by key.
  std::map<std::string, WindowFrames, std::less<>> windows_;
};

// Installs a dump to `file` as the process's layout observer when the
// environment variable `variable` names one; the dump lives until exit.
// False when the variable is unset or empty.
bool install_layout_dump_from_env(const char* variable);

}  // namespace corvane::runtime::controller
