// Files leaving and entering a real window under Xvfb, with another GTK
// program as the other side: dragged out onto a drop target that copies,
// cancelled with Escape, refused by a target that only moves; dropped in
// from a source offering seven URIs, of which four name local files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "gui_runtime/native_plume/generic_runtime/file_uris.h"
#include "os_app.h"

namespace {

using namespace os_app;
using os_test::pause_ms;
using Kind = rt::NativeFileDropEvent::Kind;
using std::filesystem::path;
namespace uris = corvane::gui_runtime::native_plume::generic_runtime::file_uris;

// The DragDropWindow tests at the end call this to run the DragDropWindowChild case of the same
// name.
bool run_child(const std::string& test) { return gui_test::run_child("DragDropWindowChild", test); }

// The peer program comes from the test dependencies and takes its mode ("target" or "source")
// first. The peer must print "ready" within 10 s before the pointer is driven; a failure is an
// EXPECT, so the case goes on. The returned Process keeps the peer for the caller's scope.
std::unique_ptr<os_test::Process> start_peer(std::vector<std::string> args) {
  args.insert(args.begin(), os_test::deps_file("ombrel_drag_peer").string());
  auto peer = std::make_unique<os_test::Process>(args);
  EXPECT_EQ(peer->read_line(std::chrono::seconds(10)), std::optional<std::string>("ready"));
  return peer;
}

// The coordinates are relative to the window; the xid is handed back unchanged.
std::string move_in(const std::string& xid, int x, int y) {
  xdotool({"mousemove", "--window", xid, std::to_string(x), std::to_string(y)});
  return xid;
}
// Screen coordinates, used for the peer's window and the space outside this one.
void move_to(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

// Presses in the upper pad, leaves the window with the button held (the drag
// starts there) and goes on to the peer's window at (700, 100).
void drag_out_to_peer(const std::string& xid) {
  // A first move and then a small one give the window pointer motion over the pad before the
  // button goes down.
  move_in(xid, 100, 80);
  pause_ms(100);
  move_in(xid, 110, 82);
  pause_ms(100);
  xdotool({"mousedown", "1"});
  pause_ms(100);
  move_in(xid, 300, 90);
  pause_ms(100);
  move_to(600, 150);  // outside the window
  pause_ms(300);
  move_to(780, 200);
  pause_ms(200);
  move_to(800, 220);
  pause_ms(300);
}

// Two files in a temporary folder, one named with a space and one with a byte that is not valid
// UTF-8, written by the constructor. uri() canonicalizes first, so the expected URI matches the
// resolved path; value() throws if the path has no URI.
struct Offered {
  os_test::TempDir dir{"ombrel_dragout"};
  path a = dir.path() / "kick 01.wav";
  path b = dir.path() / std::string("\xff.wav");
  Offered() {
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
  }
  std::string uri(const path& p) const { return uris::path_to_file_uri(std::filesystem::canonical(p)).value(); }
};

// The stop condition: the run ends once any drag result has been recorded.
bool finished(gr::GenericRuntimeWindow& w, bool) { return !state_of(w).drag_results.empty(); }

// How a drag out of the window ends, one case per child process (the case
// name comes through the environment).
struct DragOutCase {
  const char* name;
  const char* peer_mode;  // what the drop target takes
  bool escape;            // Escape before the button is released
  bool delivered;         // the target receives the files (a copy)
  rt::ExternalDragOutcome outcome;
};
// The "copy" target accepts the copy. Escape cancels before the drop. A target that only moves
// cannot take the offered copy, so it also ends as Cancelled and receives nothing.
const std::vector<DragOutCase> kDragOutCases = {
    {"copy", "copy", false, true, rt::ExternalDragOutcome::Copied},
    {"escape", "copy", true, false, rt::ExternalDragOutcome::Cancelled},
    {"move-only", "move", false, false, rt::ExternalDragOutcome::Cancelled},
};
// Set by the outer test before each child run and read by the child to choose its case.
constexpr const char* kCaseVariable = "OMBREL_DRAG_OUT_CASE";

TEST(DragDropWindowChild, ADragOutEndsAsItsTargetDecides) {
  if (!gui_test::in_child()) GTEST_SKIP();
  const char* name = std::getenv(kCaseVariable);
  ASSERT_NE(name, nullptr);
  // An unset or unknown name fails the child rather than running some default.
  const auto c = std::find_if(kDragOutCases.begin(), kDragOutCases.end(),
                              [&](const DragOutCase& d) { return std::string(d.name) == name; });
  ASSERT_NE(c, kDragOutCases.end());
  Offered files;
  auto peer = start_peer({"target", c->peer_mode});
  AppState start;
  // The two files this window offers when a drag leaves it.
  start.offer = {files.a, files.b};
  const bool escape = c->escape;
  // The second field is true here and false in WithFileDropOffNothingArrives, the case in which no
  // drop events are expected. escape is captured by value for the driver lambda.
  const RunResult run = run_scenario({start, true, {}, [escape](const std::string& xid) {
                                        drag_out_to_peer(xid);
                                        if (escape) {
                                          xdotool({"key", "Escape"});
                                          pause_ms(200);
                                        }
                                        // The button is released in every case, even after Escape,
                                        // so the drag ends.
                                        xdotool({"mouseup", "1"});
                                      },
                                      finished});
  // A copying target prints one "uri" line per file, in offer order, then "action copy".
  if (c->delivered) {
    EXPECT_EQ(peer->read_line(std::chrono::seconds(5)), "uri " + files.uri(files.a));
    EXPECT_EQ(peer->read_line(std::chrono::seconds(5)), "uri " + files.uri(files.b));
    EXPECT_EQ(peer->read_line(std::chrono::seconds(5)), std::optional<std::string>("action copy"));
  } else {
    // The peer must print nothing within 500 ms.
    EXPECT_EQ(peer->read_line(std::chrono::milliseconds(500)), std::nullopt);
  }
  // One drag produces exactly one result, whichever way it ends.
  ASSERT_EQ(run.final_state.drag_results.size(), 1u);
  EXPECT_EQ(run.final_state.drag_results[0], rt::ExternalDragResult(c->outcome));
  // Nothing is moved or deleted, whatever the target did.
  EXPECT_TRUE(std::filesystem::exists(files.a));
  EXPECT_TRUE(std::filesystem::exists(files.b));
}

// Four of these are accepted: an empty host, "localhost", %20 decoded to a space, and %FF decoded
// to a raw byte. Another host, an http URI and "file:e.wav" give no path. kAccepted keeps the URI
// order.
const std::vector<std::string> kSevenUris = {
    "file:///tmp/dropped/a.wav",        "file://localhost/tmp/dropped/b.wav", "file://otherhost/tmp/dropped/c.wav",
    "http://example.com/d.wav",         "file:e.wav",                         "file:///tmp/dropped/f%20g.wav",
    "file:///tmp/dropped/%FF.wav",
};
const std::vector<path> kAccepted = {"/tmp/dropped/a.wav", "/tmp/dropped/b.wav", "/tmp/dropped/f g.wav",
                                     path(std::string("/tmp/dropped/\xff.wav"))};

// Presses in the peer source's window, drags into this window over the
// lower pad, then the upper one; `finish` ends the drag.
void drag_in_from_peer(const std::string& xid, const std::function<void()>& finish) {
  // The press lands in the peer source's window; two small moves start its drag before the pointer
  // enters this window.
  move_to(800, 200);
  pause_ms(100);
  xdotool({"mousedown", "1"});
  pause_ms(100);
  move_to(790, 205);
  pause_ms(100);
  move_to(760, 210);
  pause_ms(200);
  move_in(xid, 200, 200);  // the lower pad
  pause_ms(400);
  move_in(xid, 210, 205);
  pause_ms(300);
  move_in(xid, 100, 90);  // the upper pad
  pause_ms(300);
  move_in(xid, 102, 92);
  pause_ms(300);
  finish();
}

// Keeps the events of one kind in their original order.
std::vector<rt::NativeFileDropEvent> of_kind(const std::vector<rt::NativeFileDropEvent>& all, Kind kind) {
  std::vector<rt::NativeFileDropEvent> out;
  for (const auto& e : all) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

TEST(DragDropWindowChild, ADropGivesHoversThenOneDropPerAcceptedPath) {
  if (!gui_test::in_child()) GTEST_SKIP();
  std::vector<std::string> args = {"source"};
  args.insert(args.end(), kSevenUris.begin(), kSevenUris.end());
  auto peer = start_peer(args);
  const RunResult run = run_scenario({{}, true, {}, [](const std::string& xid) {
                                  drag_in_from_peer(xid, [] { xdotool({"mouseup", "1"}); });
                                },
                                [](gr::GenericRuntimeWindow& w, bool) {
                                  // The run ends once all four accepted paths have been dropped.
                                  return of_kind(state_of(w).drops, Kind::Dropped).size() >= 4;
                                }});
  const auto& drops = run.final_state.drops;
  // At least 12 events: 4 hovers over each pad and 4 drops.
  ASSERT_GE(drops.size(), 12u);
  // The first hovers name the lower pad, those after the move the upper one.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(drops[i].kind, Kind::Hovered);
    EXPECT_EQ(drops[i].path, std::optional<path>(kAccepted[i]));
    EXPECT_EQ(drops[i].target, std::optional<std::uint64_t>(kLower));
  }
  const auto hovers = of_kind(drops, Kind::Hovered);
  // Exactly 8 hovers: entering each pad gives one hover per accepted path, and further motion
  // inside the same pad adds none.
  ASSERT_EQ(hovers.size(), 8u);
  for (std::size_t i = 4; i < 8; ++i) {
    EXPECT_EQ(hovers[i].path, std::optional<path>(kAccepted[i - 4]));
    EXPECT_EQ(hovers[i].target, std::optional<std::uint64_t>(kUpper));
  }
  const auto dropped = of_kind(drops, Kind::Dropped);
  ASSERT_EQ(dropped.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dropped[i].path, std::optional<path>(kAccepted[i]));
    EXPECT_EQ(dropped[i].target, std::optional<std::uint64_t>(kUpper));
    // The drop position falls inside the upper pad's bounds, near the release point (102, 92).
    ASSERT_TRUE(dropped[i].position.has_value());
    EXPECT_GE(dropped[i].position->y, 40.0f);
    EXPECT_LE(dropped[i].position->y, 140.0f);
    EXPECT_LE(dropped[i].position->x, 400.0f);
  }
  // A completed drop produces no cancel.
  EXPECT_TRUE(of_kind(drops, Kind::HoverCancelled).empty());
}

TEST(DragDropWindowChild, LeavingWithoutADropGivesOneCancel) {
  if (!gui_test::in_child()) GTEST_SKIP();
  std::vector<std::string> args = {"source"};
  args.insert(args.end(), kSevenUris.begin(), kSevenUris.end());
  auto peer = start_peer(args);
  const RunResult run = run_scenario({{}, true, {}, [](const std::string& xid) {
                                  drag_in_from_peer(xid, [] {
                                    move_to(800, 250);  // back to the source, which takes no drops
                                    pause_ms(300);
                                    xdotool({"mouseup", "1"});
                                  });
                                },
                                [](gr::GenericRuntimeWindow& w, bool driven) {
                                  // The run stops only when the predicate's second argument is
                                  // true and a cancel has arrived.
                                  return driven && !of_kind(state_of(w).drops, Kind::HoverCancelled).empty();
                                }});
  const auto& drops = run.final_state.drops;
  // Leaving gives exactly one cancel, it is the last event, and nothing is dropped.
  EXPECT_EQ(of_kind(drops, Kind::HoverCancelled).size(), 1u);
  EXPECT_TRUE(of_kind(drops, Kind::Dropped).empty());
  EXPECT_FALSE(of_kind(drops, Kind::Hovered).empty());
  ASSERT_FALSE(drops.empty());
  EXPECT_EQ(drops.back().kind, Kind::HoverCancelled);
}

TEST(DragDropWindowChild, WithFileDropOffNothingArrives) {
  if (!gui_test::in_child()) GTEST_SKIP();
  std::vector<std::string> args = {"source"};
  args.insert(args.end(), kSevenUris.begin(), kSevenUris.end());
  auto peer = start_peer(args);
  // Shared so that every copy of the predicate sees one timestamp. It is set on the first call
  // with the second argument true, and the predicate returns true 500 ms later, leaving time for
  // any late event to arrive.
  auto settle = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  const RunResult run = run_scenario({{}, false, {}, [](const std::string& xid) {
                                  drag_in_from_peer(xid, [] { xdotool({"mouseup", "1"}); });
                                },
                                [settle](gr::GenericRuntimeWindow&, bool driven) {
                                  if (!driven) return false;
                                  if (!*settle) *settle = std::chrono::steady_clock::now();
                                  return std::chrono::steady_clock::now() - **settle > std::chrono::milliseconds(500);
                                }});
  EXPECT_TRUE(run.final_state.drops.empty());
}

TEST(DragDropWindow, ADragOutEndsAsItsTargetDecides) {
  // The cases run one after another; the variable is overwritten before each child starts and
  // removed afterwards, so later tests do not inherit it.
  for (const auto& c : kDragOutCases) {
    setenv(kCaseVariable, c.name, 1);
    EXPECT_TRUE(run_child("ADragOutEndsAsItsTargetDecides")) << c.name;
  }
  unsetenv(kCaseVariable);
}
TEST(DragDropWindow, ADropGivesHoversThenOneDropPerAcceptedPath) {
  EXPECT_TRUE(run_child("ADropGivesHoversThenOneDropPerAcceptedPath"));
}
TEST(DragDropWindow, LeavingWithoutADropGivesOneCancel) { EXPECT_TRUE(run_child("LeavingWithoutADropGivesOneCancel")); }
TEST(DragDropWindow, WithFileDropOffNothingArrives) { EXPECT_TRUE(run_child("WithFileDropOffNothingArrives")); }

}  // namespace
