// Files dragged as a user drags them, with the real pointer through the X
// server: a row moved onto a folder of the tree, rows dragged out of the
// window onto another desktop program, and files of another program dropped
// onto the waveform canvas.
//
// The other program is the drag peer of the window tests; without a window
// manager it opens where it asks, over the main window, so each scenario
// moves it beside the main window first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../gui/os_fixture.h"
#include "e2e_fixture.h"

namespace {

using namespace e2e;

class EndToEnd : public Scenario {};

// The main window is 960 x 540 at the screen's origin; the peer's 300 x 300
// window goes to its right, on the 1280 x 800 screen.
constexpr int kPeerX = 970;
constexpr int kPeerY = 100;
constexpr int kPeerSize = 300;

// Where the pointer is on the screen.
std::optional<std::pair<int, int>> pointer_at() {
  const std::string out = run({"xdotool", "getmouselocation"}).value_or("");
  int x = 0, y = 0;
  if (std::sscanf(out.c_str(), "x:%d y:%d", &x, &y) != 2) return std::nullopt;
  return std::pair{x, y};
}

// Presses the primary button at `from`, moves the pointer to `to` in small
// steps and releases it there; coordinates are the main window's (at the
// screen's origin, so they are the screen's too, also beyond the window).
void drag(Program& program, int from_x, int from_y, int to_x, int to_y) {
  ASSERT_TRUE(program.window());
  const std::string window = *program.window();
  const auto move = [&](int x, int y) {
    // A synchronous move waits for a motion: none comes when the pointer is
    // there already.
    if (pointer_at() == std::pair{x, y}) return;
    run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
  };
  move(from_x, from_y);
  run({"xdotool", "mousedown", "1"});
  constexpr int kSteps = 24;
  for (int step = 1; step <= kSteps; ++step) {
    move(from_x + (to_x - from_x) * step / kSteps, from_y + (to_y - from_y) * step / kSteps);
    // Pacing only: the drag machinery on both sides sees every step.
    std::this_thread::sleep_for(25ms);
  }
  // A few moves on the spot, so the drop target has answered the last position.
  for (int wiggle = 1; wiggle <= 4; ++wiggle) {
    move(to_x + (wiggle % 2), to_y);
    std::this_thread::sleep_for(50ms);
  }
  run({"xdotool", "mouseup", "1"});
}

// The drag peer in its own process, its window beside the main window.
class Peer {
 public:
  explicit Peer(std::vector<std::string> args) {
    args.insert(args.begin(), os_test::deps_file("ombrel_drag_peer").string());
    process_ = std::make_unique<os_test::Process>(args);
    ready_ = process_->read_line(10s) == std::optional<std::string>("ready");
    if (!ready_) return;
    const std::string title = args[1] == "target" ? "^drag peer target$" : "^drag peer source$";
    auto found = run({"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                      std::to_string(process_->pid()), "--name", title});
    if (!found || found->empty()) {
      ready_ = false;
      return;
    }
    window_ = found->substr(0, found->find('\n'));
    run({"xdotool", "windowmove", "--sync", window_, std::to_string(kPeerX), std::to_string(kPeerY)});
  }
  bool ready() const { return ready_; }
  // The centre of its window, in the screen's coordinates.
  static int cx() { return kPeerX + kPeerSize / 2; }
  static int cy() { return kPeerY + kPeerSize / 2; }
  // The lines it printed about a drop: "uri <uri>"... then "action <action>".
  std::vector<std::string> drop_report() {
    std::vector<std::string> lines;
    while (auto line = process_->read_line(10s)) {
      lines.push_back(*line);
      if (line->starts_with("action ")) break;
    }
    return lines;
  }

 private:
  std::unique_ptr<os_test::Process> process_;
  std::string window_;
  bool ready_ = false;
};

std::string file_uri(const fs::path& path) {
  std::string uri = "file://";
  for (unsigned char c : fs::canonical(path).string()) {
    if (c == 0xFF) {
      uri += "%FF";
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(EndToEnd, MoveOntoFolder) {
  const Library lib = Library::make(folder() / "library");
  // The oddly named file: its row's key is a lossy text, the move must reach
  // the real name on disk.
  const fs::path before = lib.odd_name;
  const fs::path target = lib.root / "drums";
  const fs::path after = target / before.filename();
  const std::string bytes = read_text(before);
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  const auto row = program.wait_element("sample-row-hit-" + shown(before) + "-0");
  const auto drums = program.wait_element("folder-row-hit-" + target.string());
  ASSERT_TRUE(row && drums);
  ASSERT_NO_FATAL_FAILURE(drag(program, row->cx(), row->cy(), drums->cx(), drums->cy()));

  EXPECT_TRUE(wait_until([&] { return fs::exists(after) && !fs::exists(before); }))
      << "not moved on disk\n" << program.err();
  EXPECT_TRUE(read_text(after) == bytes) << "the moved file's bytes differ";
  EXPECT_TRUE(wait_until([&] { return program.appeared_text("Moved 1 file"); })) << program.err();
  // The list follows: the target folder is selected, the file listed in it...
  EXPECT_TRUE(program.wait_frame([&](const WindowFrame& f) {
    return f.element("sample-row-" + shown(after)) && f.text("1 audio file in selected folder");
  })) << (program.frame() ? program.frame()->line["texts"].dump() : "no frame");
  // ...and gone from the folder it left.
  const auto root = program.wait_element("folder-row-hit-" + lib.root.string());
  ASSERT_TRUE(root);
  program.click(*root);
  EXPECT_TRUE(program.wait_frame([&](const WindowFrame& f) {
    return f.element("sample-row-" + lib.tone.string()) && !f.element("sample-row-" + shown(before)) &&
           f.text("5 audio files in selected folder");
  })) << (program.frame() ? program.frame()->line["texts"].dump() : "no frame");
  keep_screenshot(program);
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, DragOut) {
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  // Two rows selected (one with the byte 0xFF in its name); dragging one of
  // them carries both.
  const auto odd = program.wait_element("sample-row-hit-" + shown(lib.odd_name) + "-0");
  const auto tone = program.wait_element("sample-row-hit-" + lib.tone.string() + "-0");
  ASSERT_TRUE(odd && tone);
  program.click(*odd);
  run({"xdotool", "keydown", "ctrl"});
  program.click(*tone);
  run({"xdotool", "keyup", "ctrl"});

  Peer peer({"target", "copy"});
  ASSERT_TRUE(peer.ready());
  ASSERT_NO_FATAL_FAILURE(drag(program, tone->cx(), tone->cy(), Peer::cx(), Peer::cy()));
  const std::vector<std::string> report = peer.drop_report();
  const std::vector<std::string> expected = {"uri " + file_uri(lib.odd_name), "uri " + file_uri(lib.tone),
                                             "action copy"};
  EXPECT_EQ(report, expected);
  EXPECT_TRUE(wait_until([&] { return program.appeared_text("Dragged item externally"); })) << program.err();
  // A copy: the files stay where they are.
  EXPECT_TRUE(fs::exists(lib.odd_name) && fs::exists(lib.tone));
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, DropIn) {
  const Library lib = Library::make(folder() / "library");
  // A WAV from outside the library, whose name is free in the selected folder.
  const fs::path outside = folder() / "elsewhere" / "snare.wav";
  fs::create_directories(outside.parent_path());
  write_wav_file(outside, ombrel::audio::wav::WavSpec{1, 44100, 16}, std::vector<std::int32_t>(2205, 3000));
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  const auto canvas = program.wait_element("#12");
  ASSERT_TRUE(canvas);

  // The waveform pane's description of a loaded mono 44.1 kHz file.
  const auto description = [](const std::string& name, std::size_t frames) {
    return name + " | 44100 Hz | 1 channel -> mono | " + std::to_string(frames) + " frames";
  };
  struct Case {
    fs::path dropped;
    std::string copy_name;  // empty: refused
    std::size_t frames;     // of the copy; refused: of what stays loaded
  };
  const std::vector<Case> cases = {
      {outside, "snare.wav", 2205},
      // The name is taken in the selected folder (the file itself is there).
      {lib.tone, "tone_copy001.wav", Tone::kRate},
      // Refused: the copy of the tone stays loaded.
      {lib.root / "tone.mp3", "", Tone::kRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped);
    const std::vector<std::string> files_before = names_in(lib.root);
    Peer peer({"source", file_uri(c.dropped)});
    ASSERT_TRUE(peer.ready());
    ASSERT_NO_FATAL_FAILURE(drag(program, Peer::cx(), Peer::cy(), canvas->cx(), canvas->cy()));
    if (c.copy_name.empty()) {
      EXPECT_TRUE(wait_until([&] {
        return program.appeared_text("Unsupported waveform drop: " + c.dropped.filename().string());
      })) << program.err();
      EXPECT_EQ(names_in(lib.root), files_before) << "a refused drop changed the folder";
      EXPECT_TRUE(program.frame() && program.frame()->text(description("tone_copy001.wav", c.frames)))
          << "the loaded sample changed";
      continue;
    }
    const fs::path copy = lib.root / c.copy_name;
    EXPECT_TRUE(wait_until([&] { return fs::exists(copy); })) << "no copy\n" << program.err();
    EXPECT_TRUE(read_text(copy) == read_text(c.dropped)) << "the copy's bytes differ";
    EXPECT_TRUE(fs::exists(c.dropped)) << "the dropped file is gone";
    // Listed, and loaded: the waveform pane describes it.
    EXPECT_TRUE(program.wait_frame([&](const WindowFrame& f) {
      return f.element("sample-row-" + copy.string()) && f.text(description(c.copy_name, c.frames));
    })) << (program.frame() ? program.frame()->line["texts"].dump() : "no frame");
  }
  keep_screenshot(program);
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

}  // namespace
