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

// The main window is 960 x 540 at the screen's origin; the peer's 300 x 300
// window goes to its right, on the 1280 x 800 screen.
constexpr int kPeerX = 970;
constexpr int kPeerY = 100;
constexpr int kPeerSize = 300;

struct Point {
  int x = 0, y = 0;
};
Point centre(const Rect& r) { return {r.cx(), r.cy()}; }

// Moves the pointer in small steps along a line, in the main window's
// coordinates (at the screen's origin, so they are the screen's too, also
// beyond the window).
void move_in_steps(Program& program, Point from, Point to, int steps) {
  ASSERT_TRUE(program.window());
  const std::string window = *program.window();
  for (int step = steps == 0 ? 0 : 1; step <= steps; ++step) {
    const int x = from.x + (to.x - from.x) * step / std::max(steps, 1);
    const int y = from.y + (to.y - from.y) * step / std::max(steps, 1);
    // A synchronous move waits for a motion: none comes when the pointer is
    // there already.
    if (pointer_at() != std::pair{x, y})
      run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
    // Pacing only: the drag machinery on both sides sees every step.
    std::this_thread::sleep_for(25ms);
  }
}

void press_at(Program& program, Point at) {
  ASSERT_NO_FATAL_FAILURE(move_in_steps(program, at, at, 0));
  run({"xdotool", "mousedown", "1"});
}

// Presses the primary button at `from` and moves to `to` with it held.
void press_and_move(Program& program, Point from, Point to) {
  ASSERT_NO_FATAL_FAILURE(press_at(program, from));
  move_in_steps(program, from, to, 16);
}

// Goes on from `from` to `to` and releases the button there, after a few
// moves on the spot so the drop target has answered the last position.
void move_and_release(Program& program, Point from, Point to) {
  ASSERT_NO_FATAL_FAILURE(move_in_steps(program, from, to, 16));
  for (int wiggle = 1; wiggle <= 6; ++wiggle) {
    ASSERT_NO_FATAL_FAILURE(move_in_steps(program, to, Point{to.x + wiggle % 2, to.y}, 1));
    std::this_thread::sleep_for(25ms);
  }
  run({"xdotool", "mouseup", "1"});
}

void drag(Program& program, Point from, Point to) {
  ASSERT_NO_FATAL_FAILURE(press_at(program, from));
  move_and_release(program, from, to);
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
  static Point centre() { return {kPeerX + kPeerSize / 2, kPeerY + kPeerSize / 2}; }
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
  ASSERT_NO_FATAL_FAILURE(drag(program, centre(*row), centre(*drums)));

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
  const auto tone = select_odd_and_tone(program, lib);
  ASSERT_TRUE(tone);

  Peer peer({"target", "copy"});
  ASSERT_TRUE(peer.ready());
  // The drag leaves the window for the gap beside it, where the window hands
  // it to the desktop; then it goes on to the peer.
  const Point gap{kPeerX - 5, tone->cy()};
  ASSERT_NO_FATAL_FAILURE(press_and_move(program, centre(*tone), gap));
  EXPECT_TRUE(wait_until([&] { return program.err().find("launching external drag") != std::string::npos; }))
      << program.err();
  ASSERT_NO_FATAL_FAILURE(move_and_release(program, gap, Peer::centre()));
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
  // A WAV from outside the library.
  const fs::path outside = folder() / "elsewhere" / "snare.wav";
  fs::create_directories(outside.parent_path());
  write_wav_file(outside, ombrel::audio::wav::WavSpec{1, 44100, 16}, std::vector<std::int32_t>(2205, 3000));
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  // Drops land in the selected folder: a subfolder, not the source's root.
  const fs::path target = lib.root / "drums";
  const auto drums = program.wait_element("folder-row-hit-" + target.string());
  ASSERT_TRUE(drums);
  program.click(*drums);
  ASSERT_TRUE(program.wait_frame([](const WindowFrame& f) { return f.text("0 audio files in selected folder").has_value(); }))
      << (program.frame() ? program.frame()->line["texts"].dump() : "no frame");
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
      // Its name is taken now.
      {outside, "snare_copy001.wav", 2205},
      // Free in the selected folder, though taken beside the file itself.
      {lib.tone, "tone.wav", Tone::kRate},
      // Refused: the tone's copy stays loaded.
      {lib.root / "tone.mp3", "", Tone::kRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped);
    const std::vector<std::string> files_before = names_in(target);
    Peer peer({"source", file_uri(c.dropped)});
    ASSERT_TRUE(peer.ready());
    ASSERT_NO_FATAL_FAILURE(drag(program, Peer::centre(), centre(*canvas)));
    if (c.copy_name.empty()) {
      EXPECT_TRUE(wait_until([&] {
        return program.appeared_text("Unsupported waveform drop: " + c.dropped.filename().string());
      })) << program.err();
      EXPECT_EQ(names_in(target), files_before) << "a refused drop changed the folder";
      EXPECT_TRUE(program.frame() && program.frame()->text(description("tone.wav", c.frames)))
          << "the loaded sample changed";
      continue;
    }
    const fs::path copy = target / c.copy_name;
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
