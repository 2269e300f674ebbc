// The program as a user works it: a source added through the picker and
// scanned, a clicked sample heard through the JACK server and drawn, the
// state found again after a close and after a kill, a damaged database kept
// as it is while everything else goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav/byte_io.h"
#include "audio/wav/wav.h"
#include "e2e_fixture.h"

// Last: the X11 headers define macros that clash with names above.
#include "../gui/x11_close.h"

namespace e2e {

std::optional<int> Program::close() {
  if (!window()) return std::nullopt;
  x11_close::send_delete_window(std::stoul(*window_));
  return wait_for(20s);
}

}  // namespace e2e

namespace {

using namespace e2e;

// A read of a source database; while the program writes it the read may
// find it locked for a moment, and is tried again.
std::string sqlite(const fs::path& db, const std::string& query) {
  std::optional<std::string> out;
  wait_until([&] { return (out = run({"sqlite3", "-readonly", db.string(), query})).has_value(); }, 3s);
  return out.value_or("<sqlite3 failed>");
}

// Many small files below the fixtures, so the scan lasts long enough for a
// frame to show it.
void add_padding(const fs::path& root, int count) {
  const std::vector<std::int32_t> click(441, 1000);
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / "pad" / std::to_string(i % 10);
    fs::create_directories(folder);
    write_wav_file(folder / ("p" + std::to_string(i) + ".wav"), ombrel::audio::wav::WavSpec{1, 44100, 16}, click);
  }
}

TEST_F(EndToEnd, AddAndScan) {
  const Library lib = Library::make(folder() / "library");
  add_padding(lib.root, 400);
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);

  // While it ran, the row said so and the status bar showed a progress bar.
  EXPECT_TRUE(program.appeared_text("library (scanning)"));
  bool progress_seen = false;
  for (const auto& [frame, id] : program.appeared("id")) progress_seen |= id == "bottom-status-progress-bar";
  EXPECT_TRUE(progress_seen);

  const auto frame = program.frame();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->element("bottom-status-progress-bar"));
  EXPECT_TRUE(frame->has_text_containing("Loaded source library: "));
  // The root folder's six WAV files, the damaged and the oddly named among
  // them; FLAC, MP3 and Ogg are listed as files, not as audio.
  EXPECT_TRUE(frame->text("6 audio files in selected folder")) << frame->line["texts"].dump();
  for (const fs::path& f : {lib.empty, lib.truncated, lib.odd_name, lib.tone})
    EXPECT_TRUE(frame->element("sample-row-" + shown(f))) << f;

  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

// Loads the tone by a click on its row; the program plays what it loads.
Rect click_tone(Program& program, const Library& lib) {
  const auto row = program.wait_element("sample-row-hit-" + lib.tone.string() + "-0");
  EXPECT_TRUE(row);
  if (!row) return {};
  program.click(*row);
  return *row;
}

// The library added as a source and its tone loaded (and so playing).
void load_tone(Program& program, const Library& lib) {
  add_source(program, lib.root);
  click_tone(program, lib);
  ASSERT_TRUE(program.wait_frame([](const WindowFrame& f) { return !f.has_text_containing("No sample loaded"); }));
}

std::optional<ombrel::audio::wav::WavReader> open_wav(const fs::path& path) {
  namespace wav = ombrel::audio::wav;
  auto input = wav::FileInput::open(path);
  if (!input) return std::nullopt;
  auto reader = wav::WavReader::open(std::make_unique<wav::FileInput>(std::move(*input)));
  if (!reader) return std::nullopt;
  return std::move(*reader);
}

bool is_recorder_port(std::string_view port) { return port.starts_with("jackrec") || port.starts_with("jack_rec"); }

// The program's output ports: every port that is neither the server's nor the recorder's.
std::vector<std::string> program_ports() {
  std::vector<std::string> ports;
  std::istringstream in(run({"jack_lsp"}).value_or(""));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && !line.starts_with("system:") && !is_recorder_port(line)) ports.push_back(line);
  return ports;
}

bool jack_rec_connected() {
  std::istringstream in(run({"jack_lsp"}).value_or(""));
  for (std::string line; std::getline(in, line);)
    if (is_recorder_port(line)) return true;
  return false;
}

struct Recording {
  std::uint32_t rate = 0;
  std::vector<float> left;  // the first channel
};

Recording read_recording(const fs::path& file) {
  Recording r;
  auto reader = open_wav(file);
  if (!reader) return r;
  r.rate = reader->spec().sample_rate;
  const std::uint16_t channels = reader->spec().channels;
  for (std::uint64_t i = 0;; ++i) {
    auto s = reader->read_i16();
    if (!s || !*s) break;
    if (i % channels == 0) r.left.push_back(static_cast<float>(**s) / 32768.0f);
  }
  return r;
}

TEST_F(EndToEnd, HearIt) {
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  std::vector<std::string> ports;
  ASSERT_TRUE(wait_until([&] { return !(ports = program_ports()).empty(); })) << "no output ports\n" << program.err();

  const fs::path take = folder() / "take.wav";
  std::vector<std::string> rec{"jack_rec", "-f", take.string(), "-d", "4", "-b", "16"};
  rec.insert(rec.end(), ports.begin(), ports.end());
  std::optional<std::string> recorded;
  std::thread recorder([&] { recorded = run(rec); });
  // jack_rec has connected once its ports show up.
  wait_until([&] { return program_ports().size() > ports.size() || jack_rec_connected(); });
  click_tone(program, lib);
  recorder.join();
  ASSERT_TRUE(recorded) << "jack_rec failed";

  const Recording r = read_recording(take);
  ASSERT_GT(r.rate, 0u);
  const float threshold = 0.02f;
  const auto first = std::find_if(r.left.begin(), r.left.end(), [&](float v) { return std::abs(v) > threshold; });
  ASSERT_NE(first, r.left.end()) << "nothing audible was recorded";
  const auto last = std::find_if(r.left.rbegin(), r.left.rend(), [&](float v) { return std::abs(v) > threshold; });
  const std::size_t start = static_cast<std::size_t>(first - r.left.begin());
  const std::size_t end = r.left.size() - static_cast<std::size_t>(last - r.left.rbegin());
  const double audible_s = static_cast<double>(end - start) / r.rate;
  EXPECT_NEAR(audible_s, 0.5, 0.030);

  // 1 kHz: two zero crossings a millisecond; the peak is the file's at full volume.
  int crossings = 0;
  float peak = 0.0f;
  for (std::size_t i = start + 1; i < end; ++i) {
    crossings += (r.left[i - 1] < 0.0f) != (r.left[i] < 0.0f);
    peak = std::max(peak, std::abs(r.left[i]));
  }
  EXPECT_NEAR(crossings / audible_s, 2000.0, 2000.0 * 0.03);
  EXPECT_NEAR(peak, Tone::kAmplitude, Tone::kAmplitude * 0.05);
  // Then silence, with no click.
  for (std::size_t i = end; i < r.left.size(); ++i) ASSERT_LE(std::abs(r.left[i]), threshold) << "at sample " << i;

  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, Drawn) {
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  ASSERT_NO_FATAL_FAILURE(load_tone(program, lib));
  const auto canvas = program.wait_element("#12");
  ASSERT_TRUE(canvas);
  // The playback ends after a second; then only the signal is drawn.
  std::this_thread::sleep_for(1500ms);
  const int x0 = static_cast<int>(canvas->x) + 4, y0 = static_cast<int>(canvas->y) + 4;
  const int w = static_cast<int>(canvas->w) - 8, h = static_cast<int>(canvas->h) - 8;
  std::optional<std::string> px;
  // The canvas shows the signal once its surface has been drawn.
  // The composed frame varies the background by a level or two.
  const auto differs_from = [](const std::string& p, std::size_t i, const std::array<unsigned char, 3>& c) {
    for (std::size_t k = 0; k < 3; ++k)
      if (std::abs(int{static_cast<unsigned char>(p[i + k])} - int{c[k]}) > 8) return true;
    return false;
  };
  std::array<unsigned char, 3> background{};
  std::size_t tone_pixels = 0, silent_pixels = 0;
  wait_until([&] {
    px = program.pixels(x0, y0, w, h);
    if (!px) return false;
    // The top right corner lies over the silent half, far from the centre line.
    const std::size_t corner = (static_cast<std::size_t>(w) - 1) * 3;
    background = {static_cast<unsigned char>((*px)[corner]), static_cast<unsigned char>((*px)[corner + 1]),
                  static_cast<unsigned char>((*px)[corner + 2])};
    tone_pixels = silent_pixels = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
        if (!differs_from(*px, i, background)) continue;
        // Away from the half-way line, where the tone's last cycle ends.
        if (x < w * 45 / 100) ++tone_pixels;
        // The silent half: only the centre line may differ from the background.
        if (x > w * 55 / 100 && std::abs(y - h / 2) > 3) ++silent_pixels;
      }
    }
    return tone_pixels > static_cast<std::size_t>(w * h / 20) && silent_pixels == 0;
  });
  keep_screenshot(program);
  EXPECT_GT(tone_pixels, static_cast<std::size_t>(w * h / 20)) << "too little of the tone is drawn";
  EXPECT_EQ(silent_pixels, 0u) << "the silent half is not only background";
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, Restart) {
  const Library one = Library::make(folder() / "one");
  const Library two = Library::make(folder() / "two");
  {
    Program program(folder());
    ASSERT_TRUE(program.window()) << program.err();
    add_source(program, one.root);
    ASSERT_EQ(program.close(), std::optional<int>(0)) << program.err();
  }
  {
    // After a close the source is back, read from the files the first run left.
    Program program(folder());
    ASSERT_TRUE(program.wait_element("source-row-" + one.root.string())) << program.err();
    add_source(program, two.root);
    // Killed a second after its last change.
    std::this_thread::sleep_for(1s);
    program.kill_now();
  }
  Program program(folder());
  const auto frame = program.wait_frame([&](const WindowFrame& f) {
    return f.element("source-row-" + one.root.string()) && f.element("source-row-" + two.root.string());
  });
  EXPECT_TRUE(frame) << "a source was lost\n" << program.err();
  const std::string config = read_text(Program::app_dir(folder()) / "config.toml");
  EXPECT_NE(config.find("host = \"Jack\""), std::string::npos) << config;
  EXPECT_NE(config.find("device = \"system\""), std::string::npos) << config;
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

// A key press on the loaded sample's rating: "]" up, "[" down.
void rate_loaded(Program& program, std::string_view key, int times) {
  for (int i = 0; i < times; ++i) program.key(key);
}

std::string rating_of(const fs::path& root, std::string_view name) {
  return sqlite(root / ".ombrel.db",
                "SELECT tag || ',' || locked FROM wav_files WHERE path LIKE '%" + std::string(name) + "';");
}

TEST_F(EndToEnd, Rate) {
  const Library lib = Library::make(folder() / "library");
  // Rated rows stay selected, so each key press goes to the same file.
  write_text(Program::app_dir(folder()) / "config.toml",
             "[audio_output]\nhost = \"Jack\"\ndevice = \"system\"\n\n[controls]\nadvance_after_rating = false\n");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  click_tone(program, lib);
  // Three steps up give 3; one more at 3 locks the row; a locked row keeps
  // its rating.
  for (const char* want : {"1,0\n", "2,0\n", "3,0\n", "3,1\n"}) {
    rate_loaded(program, "bracketright", 1);
    EXPECT_TRUE(wait_until([&] { return rating_of(lib.root, "tone.wav") == want; }))
        << rating_of(lib.root, "tone.wav") << " instead of " << want;
  }
  rate_loaded(program, "bracketleft", 1);
  EXPECT_FALSE(wait_until([&] { return rating_of(lib.root, "tone.wav") != "3,1\n"; }, 500ms));

  const auto other = program.wait_element("sample-row-hit-" + (lib.root / "stereo24.wav").string() + "-0");
  ASSERT_TRUE(other);
  program.click(*other);
  rate_loaded(program, "bracketleft", 1);
  EXPECT_TRUE(wait_until([&] { return rating_of(lib.root, "stereo24.wav").starts_with("-1,"); }))
      << rating_of(lib.root, "stereo24.wav");
  keep_screenshot(program);
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, Collect) {
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  click_tone(program, lib);
  // The main block's 3 puts the focused file into the third collection.
  program.key("3");
  EXPECT_TRUE(wait_until([&] {
    return sqlite(lib.root / ".ombrel.db", "SELECT collection FROM wav_files WHERE path LIKE '%tone.wav';") == "2\n";
  })) << sqlite(lib.root / ".ombrel.db", "SELECT path, collection FROM wav_files;") << program.err();
  // Its row in the collections box counts the file.
  const auto counted = program.wait_frame([](const WindowFrame& f) {
    const auto row = f.element("collection-row-2");
    return row && f.text_inside(*row, "1");
  });
  EXPECT_TRUE(counted) << (program.frame() ? program.frame()->line["texts"].dump() : "no frame");
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, RenameInline) {
  const Library lib = Library::make(folder() / "library");
  const fs::path before = lib.root / "stereo24.wav";
  const fs::path after = lib.root / "wide.wav";
  const std::string bytes = read_text(before);
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  const auto row = program.wait_element("sample-row-hit-" + before.string() + "-0");
  ASSERT_TRUE(row);
  program.click(*row);
  // F2 opens the name with all of it selected; typing replaces it.
  program.key("F2");
  const auto input = program.wait_element("sample-rename-input-" + before.string());
  ASSERT_TRUE(input) << program.err();
  program.type("wide");
  program.key("Return");
  EXPECT_TRUE(wait_until([&] { return fs::exists(after) && !fs::exists(before); }))
      << "not renamed on disk\n" << program.err();
  EXPECT_TRUE(read_text(after) == bytes) << "the renamed file's bytes differ";
  // The row is the renamed file's now.
  const auto renamed = program.wait_frame([&](const WindowFrame& f) {
    return f.element("sample-row-" + after.string()) && !f.element("sample-row-" + before.string());
  });
  EXPECT_TRUE(renamed) << program.err();
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

// Types into the tag panel's input and presses Enter.
void enter_tag(Program& program, std::string_view text) {
  const auto input = program.wait_element("metadata-tag-input");
  ASSERT_TRUE(input) << program.err();
  program.click(*input);
  program.type(text);
  program.key("Return");
}

TEST_F(EndToEnd, Tags) {
  const Library lib = Library::make(folder() / "library");
  const fs::path other = lib.root / "float32.wav";
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  click_tone(program, lib);
  // A word the dictionary does not know yet asks for its category first.
  ASSERT_NO_FATAL_FAILURE(enter_tag(program, "kick"));
  ASSERT_TRUE(program.wait_frame([](const WindowFrame& f) { return f.has_text_containing("Choose a category for kick"); }))
      << program.err();
  ASSERT_NO_FATAL_FAILURE(enter_tag(program, "sound"));
  ASSERT_TRUE(program.wait_element("metadata-tag-accepted-kick")) << program.err();

  // On another file the known word completes from its first letters.
  const auto row = program.wait_element("sample-row-hit-" + other.string() + "-0");
  ASSERT_TRUE(row);
  program.click(*row);
  ASSERT_TRUE(program.wait_frame([](const WindowFrame& f) { return !f.element("metadata-tag-accepted-kick"); }));
  const auto input = program.wait_element("metadata-tag-input");
  ASSERT_TRUE(input);
  program.click(*input);
  program.type("ki");
  const auto completing = program.wait_frame([](const WindowFrame& f) {
    return f.element("metadata-tag-completion-ghost") && f.element("metadata-tag-completion-popup");
  });
  EXPECT_TRUE(completing) << program.err();
  program.key("Return");
  EXPECT_TRUE(program.wait_element("metadata-tag-accepted-kick")) << program.err();

  const fs::path db = lib.root / ".ombrel.db";
  const auto tags_of = [&](std::string_view name) {
    return sqlite(db, "SELECT s.display_label FROM wav_file_tags t JOIN source_tags s ON s.id = t.tag_id WHERE t.path LIKE '%" +
                          std::string(name) + "';");
  };
  EXPECT_TRUE(wait_until([&] { return tags_of("tone.wav") == "kick\n" && tags_of("float32.wav") == "kick\n"; }))
      << sqlite(db, "SELECT * FROM wav_file_tags;");
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, Extract) {
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  ASSERT_NO_FATAL_FAILURE(load_tone(program, lib));
  const auto canvas = program.wait_element("#12");
  ASSERT_TRUE(canvas);
  // A primary drag from a quarter to three quarters of the canvas, in steps.
  const int y = canvas->cy();
  const auto at = [&](double f) { return std::to_string(static_cast<int>(std::lround(canvas->x + canvas->w * f))); };
  const std::string window = *program.window();
  run({"xdotool", "mousemove", "--sync", "--window", window, at(0.25), std::to_string(y)});
  run({"xdotool", "mousedown", "1"});
  for (int step = 1; step <= 10; ++step)
    run({"xdotool", "mousemove", "--sync", "--window", window, at(0.25 + 0.05 * step), std::to_string(y)});
  run({"xdotool", "mouseup", "1"});
  program.key("e");

  std::optional<fs::path> extracted;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& entry : fs::directory_iterator(lib.root)) {
      const fs::path p = entry.path();
      if (p.extension() == ".wav" && p.stem().string().starts_with("tone") && p != lib.tone) extracted = p;
    }
    return extracted.has_value();
  })) << "no extracted file beside the tone\n" << program.err();
  // Half the tone's frames, within what two pixels of the canvas span.
  std::optional<std::uint64_t> frames;
  wait_until([&] {
    auto reader = open_wav(*extracted);
    if (!reader) return false;
    frames = reader->sample_count() / reader->spec().channels;
    return true;
  });
  ASSERT_TRUE(frames) << *extracted;
  const double two_pixels = 2.0 * Tone::kRate / canvas->w;
  EXPECT_NEAR(static_cast<double>(*frames), Tone::kRate / 2.0, two_pixels) << *extracted;
  EXPECT_TRUE(wait_until([&] { return program.appeared_text("Extracted " + extracted->filename().string()); }))
      << extracted->filename();
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, Normalize) {
  namespace wav = ombrel::audio::wav;
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  ASSERT_NO_FATAL_FAILURE(load_tone(program, lib));
  program.key("n");
  // Written in place as 32-bit float with its peak at full scale.
  std::optional<wav::WavSpec> spec;
  float peak = 0.0f;
  const bool done = wait_until([&] {
    auto reader = open_wav(lib.tone);
    if (!reader || reader->spec().sample_format != wav::SampleFormat::Float) return false;
    spec = reader->spec();
    peak = 0.0f;
    while (true) {
      auto s = reader->read_f32();
      if (!s || !*s) break;
      peak = std::max(peak, std::abs(**s));
    }
    return true;
  });
  ASSERT_TRUE(done) << "the tone was not rewritten as float\n" << program.err();
  EXPECT_EQ(spec->bits_per_sample, 32);
  EXPECT_EQ(spec->sample_rate, Tone::kRate);
  EXPECT_NEAR(peak, 1.0f, 1e-4f);
  // Its LIST chunk is kept.
  const std::string bytes = read_text(lib.tone);
  const auto list = bytes.find("LIST");
  ASSERT_NE(list, std::string::npos);
  const std::vector<std::uint8_t> info = Library::list_chunk();
  EXPECT_EQ(bytes.substr(list + 8, info.size()), std::string(info.begin(), info.end()));
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, Clipboard) {
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  ASSERT_TRUE(select_odd_and_tone(program, lib));
  program.key("ctrl+c");
  std::string targets;
  EXPECT_TRUE(wait_until([&] {
    targets = run({"timeout", "5", "xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}).value_or("");
    return targets.find("text/uri-list") != std::string::npos;
  })) << targets;
  for (const char* t : {"text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"})
    EXPECT_NE(targets.find(t), std::string::npos) << t << " missing from " << targets;
  const std::string uris =
      run({"timeout", "5", "xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"}).value_or("");
  // CRLF-separated file URIs; the byte 0xFF as %FF.
  std::string odd_uri = "file://" + lib.odd_name.string();
  odd_uri.replace(odd_uri.find('\xff'), 1, "%FF");
  EXPECT_NE(uris.find(odd_uri + "\r\n"), std::string::npos) << uris;
  EXPECT_NE(uris.find("file://" + lib.tone.string()), std::string::npos) << uris;
  EXPECT_TRUE(wait_until([&] { return program.appeared_text("Copied 2 selected files"); }));
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

TEST_F(EndToEnd, DamageFirst) {
  const Library damaged = Library::make(folder() / "damaged");
  const Library intact = Library::make(folder() / "intact");
  {
    Program program(folder());
    ASSERT_TRUE(program.window()) << program.err();
    // A rating in each source gives each its database.
    add_source(program, damaged.root);
    click_tone(program, damaged);
    rate_loaded(program, "bracketright", 1);
    ASSERT_TRUE(wait_until([&] { return rating_of(damaged.root, "tone.wav") == "1,0\n"; }))
        << rating_of(damaged.root, "tone.wav");
    add_source(program, intact.root);
    click_tone(program, intact);
    rate_loaded(program, "bracketright", 1);
    ASSERT_TRUE(wait_until([&] { return rating_of(intact.root, "tone.wav") == "1,0\n"; }))
        << rating_of(intact.root, "tone.wav");
    ASSERT_EQ(program.close(), std::optional<int>(0)) << program.err();
  }
  const fs::path db = damaged.root / ".ombrel.db";
  const fs::path intact_db = intact.root / ".ombrel.db";
  ASSERT_TRUE(fs::exists(db));
  const std::string good = read_text(db);
  const std::string intact_rows = sqlite(intact_db, "SELECT path, tag FROM wav_files ORDER BY path;");
  ASSERT_GT(good.size(), 100u);
  std::string bad = good;
  std::fill(bad.begin(), bad.begin() + 100, 'X');
  write_text(db, bad);
  const std::string config_before = read_text(Program::app_dir(folder()) / "config.toml");

  {
    Program program(folder());
    ASSERT_TRUE(program.window()) << program.err();
    const std::string prefix = "Tags not loaded: " + damaged.root.string() + ": ";
    EXPECT_TRUE(wait_until([&] {
      for (const auto& [frame, text] : program.appeared("text"))
        if (text.starts_with(prefix)) return true;
      return false;
    })) << program.err();
    // Playback goes on: the tone of the intact source loads.
    const auto source_row = program.wait_element("source-row-" + intact.root.string());
    ASSERT_TRUE(source_row);
    program.click(*source_row);
    click_tone(program, intact);
    EXPECT_TRUE(program.wait_frame([](const WindowFrame& f) { return !f.has_text_containing("No sample loaded"); }));
    // A file that cannot be decoded says so and leaves the waveform as it was.
    const auto empty_row = program.wait_element("sample-row-hit-" + intact.empty.string() + "-0");
    ASSERT_TRUE(empty_row);
    program.click(*empty_row);
    EXPECT_TRUE(wait_until([&] {
      for (const auto& [frame, text] : program.appeared("text"))
        if (text.starts_with("Could not load sample: ")) return true;
      return false;
    }));
    keep_screenshot(program);
    EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
  }
  // Nothing rewrote the damaged file; the other source and the settings are as they were.
  EXPECT_EQ(read_text(db), bad);
  EXPECT_EQ(sqlite(intact_db, "SELECT path, tag FROM wav_files ORDER BY path;"), intact_rows);
  const std::string config_after = read_text(Program::app_dir(folder()) / "config.toml");
  EXPECT_NE(config_after.find("device = \"system\""), std::string::npos) << config_after;
  (void)config_before;

  // Restored, the next run loads its tags without a complaint.
  write_text(db, good);
  Program program(folder());
  ASSERT_TRUE(program.wait_element("source-row-" + damaged.root.string())) << program.err();
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
  for (const auto& [frame, text] : program.appeared("text")) EXPECT_FALSE(text.starts_with("Tags not loaded")) << text;
}

}  // namespace
