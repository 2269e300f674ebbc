// The end-to-end harness: the real `ombrel` started as a user starts it, in a
// scenario folder of its own (configuration home, layout dump, picker answers,
// fixtures), found and driven through the X server with xdotool at the
// rectangles its layout dump gives, pixels read back with ImageMagick's
// import, sound recorded from its JACK ports with jack_rec.
//
// A scenario that fails keeps its folder (dump, appearance log, screenshot,
// the program's output) under <build>/e2e-failures/<test name>.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/wav/byte_io.h"
#include "audio/wav/wav.h"
#include "testing/child_process.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

inline constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kMainTitle = "^Ombrel - alpha$";

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Polls `ready` every 50 ms for up to `limit`; true once it held.
inline bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// A program run by argument vector; its output captured. Exit status or
// nullopt on time-out.
inline std::optional<std::string> run(std::vector<std::string> args) { return ombrel_testing::run_capture(std::move(args)); }

// Where the pointer is on the screen.
inline std::optional<std::pair<int, int>> pointer_at() {
  const std::string out = run({"xdotool", "getmouselocation"}).value_or("");
  int x = 0, y = 0;
  if (std::sscanf(out.c_str(), "x:%d y:%d", &x, &y) != 2) return std::nullopt;
  return std::pair{x, y};
}

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  int cx() const { return static_cast<int>(std::lround(x + w / 2)); }
  int cy() const { return static_cast<int>(std::lround(y + h / 2)); }
};

inline Rect rect_of(const json& entry) {
  return Rect{entry["x"].get<float>(), entry["y"].get<float>(), entry["w"].get<float>(), entry["h"].get<float>()};
}

// One window's line of the layout dump.
struct WindowFrame {
  json line;
  // The rectangle of the element `id`; where it occurs more than once the
  // topmost (last in pre-order) counts.
  std::optional<Rect> element(std::string_view id) const {
    std::optional<Rect> found;
    for (const json& e : line["elements"])
      if (e["id"].get<std::string>() == id) found = rect_of(e);
    return found;
  }
  std::vector<std::string> ids_with_prefix(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const json& e : line["elements"]) {
      std::string id = e["id"].get<std::string>();
      if (id.starts_with(prefix)) out.push_back(std::move(id));
    }
    return out;
  }
  std::optional<Rect> text(std::string_view text) const {
    for (const json& t : line["texts"])
      if (t["text"].get<std::string>() == text) return rect_of(t);
    return std::nullopt;
  }
  // Whether the text `text` is painted within `area`.
  bool text_inside(const Rect& area, std::string_view text) const {
    for (const json& t : line["texts"]) {
      if (t["text"].get<std::string>() != text) continue;
      const Rect r = rect_of(t);
      if (r.cx() >= area.x && r.cx() <= area.x + area.w && r.cy() >= area.y && r.cy() <= area.y + area.h) return true;
    }
    return false;
  }
  bool has_text_containing(std::string_view part) const {
    for (const json& t : line["texts"])
      if (t["text"].get<std::string>().find(part) != std::string::npos) return true;
    return false;
  }
};

// The scenario's fixtures, made by the test itself.
struct Tone {
  static constexpr std::uint32_t kRate = 44100;
  static constexpr double kAmplitude = 0.5011872336272722;  // -6 dBFS
  // 0.5 s of a 1 kHz tone, then 0.5 s of silence.
  static std::vector<std::int32_t> samples16() {
    std::vector<std::int32_t> out(kRate, 0);
    for (std::uint32_t i = 0; i < kRate / 2; ++i)
      out[i] = static_cast<std::int32_t>(std::lround(std::sin(2.0 * M_PI * 1000.0 * i / kRate) * kAmplitude * 32767.0));
    return out;
  }
};

inline void write_wav_file(const fs::path& path, ombrel::audio::wav::WavSpec spec, const std::vector<std::int32_t>& samples,
                           ombrel::audio::wav::ExtraChunks chunks = {}) {
  namespace wav = ombrel::audio::wav;
  auto file = wav::FileOutput::create(path);
  ASSERT_TRUE(file) << file.error();
  auto writer = wav::WavWriter::create(std::make_unique<wav::FileOutput>(std::move(*file)), spec, 64 * 1024,
                                       std::move(chunks));
  ASSERT_TRUE(writer) << writer.error();
  for (std::int32_t s : samples) ASSERT_TRUE(writer->write_int(s));
  ASSERT_TRUE(writer->finalize());
}

inline void write_float_wav(const fs::path& path, const std::vector<float>& samples, std::uint16_t channels,
                            std::uint32_t rate) {
  namespace wav = ombrel::audio::wav;
  auto bytes = wav::encode_wav(wav::WavSpec{channels, rate, 32, wav::SampleFormat::Float, 0}, samples);
  ASSERT_TRUE(bytes) << bytes.error();
  write_text(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// The fixture library: the tone (16-bit, 44.1 kHz, mono, with a LIST
// chunk), a 24-bit stereo 48 kHz WAV, a 32-bit float WAV, FLAC, MP3 and Ogg
// Vorbis of the tone, a WAV three folders deep, a name with the byte 0xFF,
// a 0-byte WAV and a truncated one (its header says 1 s, it holds 0.1 s).
struct Library {
  fs::path root;
  fs::path tone;
  fs::path truncated;
  fs::path empty;
  fs::path odd_name;

  static std::vector<std::uint8_t> list_chunk() {
    const std::string info = std::string("INFO") + "INAM" + std::string("\x06\0\0\0", 4) + std::string("tone\0\0", 6);
    return {info.begin(), info.end()};
  }

  static Library make(const fs::path& root) {
    namespace wav = ombrel::audio::wav;
    Library lib;
    lib.root = root;
    fs::create_directories(root / "drums" / "kicks" / "deep");
    lib.tone = root / "tone.wav";
    const std::vector<std::int32_t> tone = Tone::samples16();
    wav::ExtraChunks chunks;
    chunks.before_data.push_back(wav::RawChunk{{'L', 'I', 'S', 'T'}, list_chunk()});
    write_wav_file(lib.tone, wav::WavSpec{1, Tone::kRate, 16}, tone, chunks);

    std::vector<std::int32_t> stereo24;
    for (std::size_t i = 0; i < 4800; ++i) {
      const auto v = static_cast<std::int32_t>(std::lround(std::sin(2.0 * M_PI * 1000.0 * i / 48000.0) * 4194303.0));
      stereo24.push_back(v);
      stereo24.push_back(-v);
    }
    write_wav_file(root / "stereo24.wav", wav::WavSpec{2, 48000, 24}, stereo24);
    std::vector<float> f32;
    for (std::size_t i = 0; i < 4410; ++i) f32.push_back(static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 44100.0) * 0.25));
    write_float_wav(root / "float32.wav", f32, 1, 44100);
    for (const char* ext : {"flac", "mp3", "ogg"}) {
      const fs::path out = root / (std::string("tone.") + ext);
      auto done = run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", lib.tone.string(), out.string()});
      EXPECT_TRUE(done && fs::exists(out)) << "ffmpeg could not write " << out;
    }
    write_wav_file(root / "drums" / "kicks" / "deep" / "deep.wav", wav::WavSpec{1, 44100, 16},
                   std::vector<std::int32_t>(tone.begin(), tone.begin() + 4410));
    lib.odd_name = root / std::string("odd\xff.wav");
    write_wav_file(lib.odd_name, wav::WavSpec{1, 44100, 16}, std::vector<std::int32_t>(tone.begin(), tone.begin() + 4410));
    lib.empty = root / "0-byte.wav";
    write_text(lib.empty, "");
    // The header of a 1 s file, and 0.1 s of its samples.
    lib.truncated = root / "truncated.wav";
    {
      auto full = wav::encode_wav(wav::WavSpec{1, 44100, 16}, std::span<const std::int32_t>(tone));
      EXPECT_TRUE(full);
      const std::size_t keep = full->size() - (44100 - 4410) * 2;
      write_text(lib.truncated, std::string_view(reinterpret_cast<const char*>(full->data()), keep));
    }
    return lib;
  }
};

// The program in a scenario folder.
class Program {
 public:
  Program(const fs::path& folder, std::vector<std::string> args = {"-log"}) : folder_(folder) {
    // Each run's dump and appearance log start empty.
    std::error_code ec;
    fs::remove(dump_file(), ec);
    fs::remove(appearance_log(), ec);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      // The program finds its folder as a user's would: no override of it.
      if (entry.starts_with("OMBREL_") || entry.starts_with("XDG_CONFIG_HOME=") ||
          entry.starts_with("CORVANE_NATIVE_FONT_PATH=") || entry.starts_with("NO_COLOR="))
        continue;
      if (entry.starts_with("ASAN_OPTIONS=") && std::getenv("LSAN_OPTIONS") == nullptr) continue;
      env.emplace_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + config_home(folder).string());
    env.push_back("OMBREL_TEST_LAYOUT_DUMP=" + dump_file().string());
    env.push_back("OMBREL_TEST_FOLDER_PICKER=" + picker_file().string());
    env.push_back(std::string("CORVANE_NATIVE_FONT_PATH=") + kFontPath);
    env.push_back("NO_COLOR=1");
    // GTK, fontconfig and Mesa keep allocations until exit: leaks are checked
    // only with the test script's suppressions.
    if (std::getenv("LSAN_OPTIONS") == nullptr) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    args.insert(args.begin(), OMBREL_EXE);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ++runs_;
    err_ = folder_ / ("program-" + std::to_string(runs_) + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "program.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      (void)wait_for(5s);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  static fs::path config_home(const fs::path& folder) { return folder / "config"; }
  static fs::path app_dir(const fs::path& folder) { return config_home(folder) / ".ombrel"; }
  fs::path dump_file() const { return folder_ / "layout.jsonl"; }
  fs::path appearance_log() const { return folder_ / "layout.jsonl.log"; }
  fs::path picker_file() const { return folder_ / "picker-answers"; }
  std::string err() const { return read_text(err_); }
  pid_t pid() const { return pid_; }
  // Makes the next folder-picker request of this run answer `folder`.
  void answer_next_pick(const fs::path& folder) {
    std::string lines(picks_++, '\n');
    write_text(picker_file(), lines + folder.string() + "\n");
  }

  // The main window's X id, once it is mapped.
  std::optional<std::string> window() {
    if (window_) return window_;
    // --all: without it xdotool joins --pid and --name with OR, and any
    // window of the program would do.
    auto found = run({"timeout", "20", "xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid",
                      std::to_string(pid_), "--name", kMainTitle});
    if (!found || found->empty()) return std::nullopt;
    window_ = found->substr(0, found->find('\n'));
    return window_;
  }

  // The last dumped frame of a window ("main" or a popup's key).
  std::optional<WindowFrame> frame(std::string_view key = "main") const {
    std::ifstream in(dump_file());
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (!j.is_discarded() && j["window"].get<std::string>() == key) return WindowFrame{std::move(j)};
    }
    return std::nullopt;
  }
  // Waits for a frame of `key` that satisfies `ready`.
  std::optional<WindowFrame> wait_frame(const std::function<bool(const WindowFrame&)>& ready,
                                        std::string_view key = "main", std::chrono::milliseconds limit = 10s) const {
    std::optional<WindowFrame> last;
    wait_until(
        [&] {
          last = frame(key);
          return last && ready(*last);
        },
        limit);
    return last && ready(*last) ? last : std::nullopt;
  }
  std::optional<Rect> wait_element(std::string_view id, std::string_view key = "main") const {
    auto f = wait_frame([&](const WindowFrame& w) { return w.element(id).has_value(); }, key);
    return f ? f->element(id) : std::nullopt;
  }
  // The appearance log's entries of `field` ("id" or "text") for window "main".
  std::vector<std::pair<std::uint64_t, std::string>> appeared(std::string_view field) const {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    std::ifstream in(appearance_log());
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.is_discarded() || j["window"] != "main" || !j.contains(field)) continue;
      out.emplace_back(j["frame"].get<std::uint64_t>(), j[field].get<std::string>());
    }
    return out;
  }
  bool appeared_text(std::string_view text) const {
    for (const auto& [frame, t] : appeared("text"))
      if (t == text) return true;
    return false;
  }

  // Real input through XTEST: GTK ignores the synthetic events that
  // xdotool's --window forms of click and key send.
  void click(const Rect& r, int button = 1) {
    ASSERT_TRUE(window());
    // A synchronous move waits for a motion, and none comes when the pointer
    // is there already (the main window sits at the screen's origin).
    if (pointer_at() != std::pair{r.cx(), r.cy()})
      run({"xdotool", "mousemove", "--sync", "--window", *window_, std::to_string(r.cx()), std::to_string(r.cy())});
    run({"xdotool", "click", std::to_string(button)});
  }
  void key(std::string_view keys) {
    ASSERT_TRUE(window());
    run({"xdotool", "windowfocus", "--sync", *window_});
    run({"xdotool", "key", std::string(keys)});
  }
  void type(std::string_view text) {
    ASSERT_TRUE(window());
    run({"xdotool", "windowfocus", "--sync", *window_});
    run({"xdotool", "type", "--delay", "30", std::string(text)});
  }
  // The colour of one pixel of the main window, from the X server.
  std::optional<std::array<int, 3>> pixel(int x, int y) {
    if (!window()) return std::nullopt;
    auto out = run({"import", "-window", *window_, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                    "txt:-"});
    if (!out) return std::nullopt;
    const auto hash = out->find('#', out->find('\n'));
    if (hash == std::string::npos || hash + 7 > out->size()) return std::nullopt;
    const auto byte = [&](std::size_t at) { return std::stoi(out->substr(hash + 1 + at, 2), nullptr, 16); };
    return std::array<int, 3>{byte(0), byte(2), byte(4)};
  }
  // The pixels of a rectangle of the main window, 3 bytes each, row by row.
  std::optional<std::string> pixels(int x, int y, int w, int h) {
    if (!window()) return std::nullopt;
    auto out = run({"import", "-window", *window_, "-crop",
                    std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y),
                    "-depth", "8", "rgb:-"});
    if (!out || out->size() != static_cast<std::size_t>(w) * h * 3) return std::nullopt;
    return out;
  }
  void screenshot(const fs::path& to) {
    if (window_) run({"import", "-window", *window_, to.string()});
  }

  // Closes the main window as a window manager does and waits for the exit.
  std::optional<int> close();
  std::optional<int> kill_now() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    return wait_for(10s);
  }
  std::optional<int> wait_for(std::chrono::milliseconds timeout) {
    return ombrel_testing::wait_for_exit(pid_, timeout);
  }

 private:
  fs::path folder_;
  fs::path err_;
  pid_t pid_ = -1;
  std::optional<std::string> window_;
  std::size_t picks_ = 0;
  static inline int runs_ = 0;
};

// One scenario's folder: the configuration home (output to JACK's "system"
// ports, never the default device), the fixtures, and what is kept on failure.
class Scenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/with-xvfb)";
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) GTEST_SKIP() << "needs the JACK dummy server (scripts/jack-server)";
    write_text(Program::app_dir(folder()) / "config.toml",
               "[audio_output]\nhost = \"Jack\"\ndevice = \"system\"\n");
  }
  void TearDown() override {
    if (!HasFailure()) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path keep = fs::path(OMBREL_BINARY_DIR) / "e2e-failures" / info->name();
    std::error_code ec;
    fs::remove_all(keep, ec);
    fs::create_directories(keep.parent_path(), ec);
    fs::copy(folder(), keep, fs::copy_options::recursive, ec);
    std::fprintf(stderr, "kept the failed scenario's files in %s\n", keep.c_str());
  }
  const fs::path& folder() const { return dir_.path(); }
  // Screenshots a running program into the scenario folder (kept on failure).
  void keep_screenshot(Program& program) { program.screenshot(folder() / "screenshot.png"); }

 private:
  ombrel_testing::TempDir dir_;
};

// The suite of every scenario, in whichever file it is written.
class EndToEnd : public Scenario {};

// A display form of a path as the dump shows it (bytes that are not UTF-8 as
// U+FFFD).
inline std::string shown(const fs::path& p) {
  std::string out;
  for (unsigned char c : p.string()) out += c == 0xFF ? std::string("\xef\xbf\xbd") : std::string(1, static_cast<char>(c));
  return out;
}

// Answers the picker with `root`, presses "+" and waits for the scan to end.
inline void add_source(Program& program, const fs::path& root) {
  program.answer_next_pick(root);
  const auto add = program.wait_element("source-add-button");
  ASSERT_TRUE(add) << program.err();
  program.click(*add);
  const std::string row = "source-row-" + root.string();
  const auto done = program.wait_frame(
      [&](const WindowFrame& f) { return f.element(row) && !f.has_text_containing("(scanning)"); }, "main", 30s);
  ASSERT_TRUE(done) << "the source " << root << " was not added and scanned";
}

// Selects two rows of the listed library: the oddly named file, then the tone
// with Ctrl held. The tone's row, or nullopt when a row is missing.
inline std::optional<Rect> select_odd_and_tone(Program& program, const Library& lib) {
  const auto odd = program.wait_element("sample-row-hit-" + shown(lib.odd_name) + "-0");
  const auto tone = program.wait_element("sample-row-hit-" + lib.tone.string() + "-0");
  if (!odd || !tone) return std::nullopt;
  program.click(*odd);
  run({"xdotool", "keydown", "ctrl"});
  program.click(*tone);
  run({"xdotool", "keyup", "ctrl"});
  return tone;
}

}  // namespace e2e
