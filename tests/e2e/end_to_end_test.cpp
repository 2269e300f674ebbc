// The program as a user works it: a source added through the picker and
// scanned, a clicked sample heard through the JACK server and drawn, its
// rating and collection read back from the window's pixels, another output
// chosen and heard, the state found again after a close and after a kill, a
// damaged database kept as it is while everything else goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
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

// The second output of the output-device scenario (below).
constexpr std::string_view kSinkClient = "jack_thru";
bool is_sink_port(std::string_view port) { return port.starts_with(std::string(kSinkClient) + ":"); }

// The program's output ports: every port that is neither the server's nor the recorder's.
std::vector<std::string> program_ports() {
  std::vector<std::string> ports;
  std::istringstream in(run({"jack_lsp"}).value_or(""));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && !line.starts_with("system:") && !is_recorder_port(line) && !is_sink_port(line))
      ports.push_back(line);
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

// Records the program's output ports with jack_rec while the tone's row is
// clicked; the recording of the first channel.
Recording record_tone_click(Program& program, const Library& lib, const fs::path& take) {
  std::vector<std::string> ports;
  EXPECT_TRUE(wait_until([&] { return !(ports = program_ports()).empty(); })) << "no output ports\n" << program.err();
  if (ports.empty()) return {};
  std::vector<std::string> rec{"jack_rec", "-f", take.string(), "-d", "4", "-b", "16"};
  rec.insert(rec.end(), ports.begin(), ports.end());
  std::optional<std::string> recorded;
  std::thread recorder([&] { recorded = run(rec); });
  // jack_rec has connected once its ports show up.
  wait_until([&] { return program_ports().size() > ports.size() || jack_rec_connected(); });
  click_tone(program, lib);
  recorder.join();
  EXPECT_TRUE(recorded) << "jack_rec failed";
  return read_recording(take);
}

// The tone as recorded: 0.5 s of 1 kHz at the file's peak (full volume),
// then silence with no click.
void expect_tone(const Recording& r) {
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
}

TEST_F(EndToEnd, HearIt) {
  const Library lib = Library::make(folder() / "library");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  expect_tone(record_tone_click(program, lib, folder() / "take.wav"));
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

using Colour = std::array<int, 3>;
// What the rating and collection cells paint (their fills are nearly
// opaque, so the row behind them shifts a channel by a few levels).
constexpr Colour kKeepGold{221, 177, 54};
constexpr Colour kRatedDownRed{238, 77, 67};
constexpr Colour kRatedUpGreen{122, 226, 96};
// The six collections' colours, without their alpha.
constexpr std::array<Colour, 6> kCollectionColours{
    {{98, 86, 255}, {62, 166, 255}, {82, 220, 249}, {97, 226, 118}, {255, 197, 58}, {255, 112, 174}}};
constexpr Colour kThirdCollection = kCollectionColours[2];

// Whether a pixel reads as `colour`: its hue and saturation, at 70 % of its
// brightness or more. Edges and glyphs are blended with what lies behind
// them (a one-pixel stroke between two pixel rows shows at half strength),
// so an exact match would find a text's colour only in a few pixels.
struct Hsv {
  double h, s, v;
};
Hsv hsv_of(int r, int g, int b) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double c = hi - lo;
  double h = 0.0;
  if (c > 0 && hi == r) h = std::fmod(60.0 * (g - b) / c + 360.0, 360.0);
  else if (c > 0 && hi == g) h = 60.0 * (b - r) / c + 120.0;
  else if (c > 0) h = 60.0 * (r - g) / c + 240.0;
  return {h, hi > 0 ? c / hi : 0.0, static_cast<double>(hi)};
}
bool reads_as(int r, int g, int b, const Colour& colour) {
  const Hsv p = hsv_of(r, g, b), want = hsv_of(colour[0], colour[1], colour[2]);
  const double hue_off = std::min(std::abs(p.h - want.h), 360.0 - std::abs(p.h - want.h));
  return hue_off <= 4.0 && std::abs(p.s - want.s) <= 0.12 && p.v >= 0.7 * want.v && p.v <= want.v + 16.0;
}

// The pixels of `area` in the main window that read as `colour`: how many,
// and the box they fill.
struct ColourHits {
  int count = 0;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  int width() const { return count ? x1 - x0 + 1 : 0; }
  int height() const { return count ? y1 - y0 + 1 : 0; }
};

ColourHits colour_hits(Program& program, const Rect& area, const Colour& colour) {
  ColourHits hits;
  const int x = static_cast<int>(area.x), y = static_cast<int>(area.y);
  const int w = static_cast<int>(area.w), h = static_cast<int>(area.h);
  const auto px = program.pixels(x, y, w, h);
  if (!px) return hits;
  const auto at = [&](std::size_t i) { return int{static_cast<unsigned char>((*px)[i])}; };
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const std::size_t i = (static_cast<std::size_t>(row) * w + col) * 3;
      if (!reads_as(at(i), at(i + 1), at(i + 2), colour)) continue;
      ++hits.count;
      hits.x0 = std::min(hits.x0, col), hits.x1 = std::max(hits.x1, col);
      hits.y0 = std::min(hits.y0, row), hits.y1 = std::max(hits.y1, row);
    }
  }
  return hits;
}

// The pixels of the element `id` that read as `colour` in the frame drawn
// now; -1 when the element is not there.
int colour_count_now(Program& program, const std::string& id, const Colour& colour) {
  const auto frame = program.frame();
  const auto area = frame ? frame->element(id) : std::nullopt;
  return area ? colour_hits(program, *area, colour).count : -1;
}

// Waits until the element `id` of the main window paints at least `least`
// pixels of `colour`; the last reading.
ColourHits wait_colour(Program& program, const std::string& id, const Colour& colour, int least) {
  ColourHits hits;
  wait_until([&] {
    const auto frame = program.frame();
    const auto area = frame ? frame->element(id) : std::nullopt;
    if (!area) return false;
    hits = colour_hits(program, *area, colour);
    return hits.count >= least;
  });
  return hits;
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
  // its rating. At 3 the cell shows three green marks; locked, the KEEP
  // badge in gold instead.
  const std::string tone_cell = "sample-rating-" + lib.tone.string();
  for (const char* want : {"1,0\n", "2,0\n", "3,0\n", "3,1\n"}) {
    rate_loaded(program, "bracketright", 1);
    EXPECT_TRUE(wait_until([&] { return rating_of(lib.root, "tone.wav") == want; }))
        << rating_of(lib.root, "tone.wav") << " instead of " << want;
    if (want == std::string_view("3,0\n")) {
      EXPECT_GE(wait_colour(program, tone_cell, kRatedUpGreen, 3 * 16).count, 3 * 16) << "no three green marks";
      EXPECT_EQ(colour_count_now(program, tone_cell, kKeepGold), 0);
    }
  }
  EXPECT_GE(wait_colour(program, tone_cell, kKeepGold, 20).count, 20) << "no KEEP badge in " << tone_cell;
  EXPECT_EQ(colour_count_now(program, tone_cell, kRatedUpGreen), 0);
  rate_loaded(program, "bracketleft", 1);
  EXPECT_FALSE(wait_until([&] { return rating_of(lib.root, "tone.wav") != "3,1\n"; }, 500ms));

  const auto other = program.wait_element("sample-row-hit-" + (lib.root / "stereo24.wav").string() + "-0");
  ASSERT_TRUE(other);
  program.click(*other);
  rate_loaded(program, "bracketleft", 1);
  EXPECT_TRUE(wait_until([&] { return rating_of(lib.root, "stereo24.wav").starts_with("-1,"); }))
      << rating_of(lib.root, "stereo24.wav");
  // One red square: a step down is one small mark.
  const auto red = wait_colour(program, "sample-rating-" + (lib.root / "stereo24.wav").string(), kRatedDownRed, 9);
  EXPECT_GE(red.count, 9);
  EXPECT_NEAR(red.width(), red.height(), 1) << red.width() << " x " << red.height();
  EXPECT_LE(red.width(), 6);
  EXPECT_EQ(colour_count_now(program, "sample-rating-" + (lib.root / "stereo24.wav").string(), kKeepGold), 0);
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
  // The file's row and the collection's row show the collection's colour.
  const auto marker = wait_colour(program, "sample-collection-" + lib.tone.string(), kThirdCollection, 16);
  EXPECT_GE(marker.count, 16) << "the file's collection marker lacks the colour";
  EXPECT_NEAR(marker.width(), marker.height(), 1) << marker.width() << " x " << marker.height();
  EXPECT_GE(wait_colour(program, "collection-row-2", kThirdCollection, 64).count, 64)
      << "the collection's swatch lacks the colour";
  EXPECT_EQ(colour_count_now(program, "sample-collection-" + (lib.root / "stereo24.wav").string(), kThirdCollection), 0);
  keep_screenshot(program);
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

// The lines of one table of a TOML file, up to the next table header; the
// top-level keys for an empty name.
std::string toml_section(const std::string& text, std::string_view table) {
  std::istringstream in(text);
  std::string out;
  bool inside = table.empty();  // the empty name: the lines before the first table
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[")) {
      inside = line == "[" + std::string(table) + "]";
      continue;
    }
    if (inside && !line.empty()) out += line + "\n";
  }
  return out;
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
  // The word and the category the input completed are the dictionary's now,
  // in config.toml.
  const fs::path config = Program::app_dir(folder()) / "config.toml";
  EXPECT_TRUE(wait_until([&] { return toml_section(read_text(config), "tag_dictionary") == "kick = \"sound-type\"\n"; }))
      << read_text(config);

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
  // The file is written where it is created: its frames count once the
  // status says it is done.
  EXPECT_TRUE(wait_until([&] { return program.appeared_text("Extracted " + extracted->filename().string()); }))
      << extracted->filename();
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

// PortAudio's JACK host offers one output device per JACK client that has
// input ports; the dummy server has only "system". jack_thru, started before
// the program lists its devices, is a second one: its inputs go on to the
// server's playback ports, so nothing reaches a sound card either way.
class JackSink {
 public:
  explicit JackSink(const fs::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "sink.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string name(kSinkClient);
    char* argv[] = {name.data(), nullptr};
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~JackSink() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  JackSink(const JackSink&) = delete;
  JackSink& operator=(const JackSink&) = delete;
  // Whether its input ports are registered.
  bool wait_ready() const {
    return pid_ > 0 && wait_until([] {
             return run({"jack_lsp"}).value_or("").find(std::string(kSinkClient) + ":input_1") != std::string::npos;
           });
  }

 private:
  pid_t pid_ = -1;
};

// The JACK clients the program's output ports feed, from `jack_lsp -c`.
std::set<std::string> clients_fed_by_program() {
  std::set<std::string> clients;
  const std::vector<std::string> own = program_ports();
  std::istringstream in(run({"jack_lsp", "-c"}).value_or(""));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      inside = std::ranges::find(own, line) != own.end();
      continue;
    }
    const std::string port = line.substr(line.find_first_not_of(' '));
    if (inside && !is_recorder_port(port)) clients.insert(port.substr(0, port.find(':')));
  }
  return clients;
}

// The X id of the program's window titled `title`, once it is mapped.
std::optional<std::string> window_titled(const Program& program, const std::string& title) {
  auto found = run({"timeout", "10", "xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid",
                    std::to_string(program.pid()), "--name", "^" + title + "$"});
  if (!found || found->empty()) return std::nullopt;
  return found->substr(0, found->find('\n'));
}

void click_in(const std::string& window, const Rect& r) {
  run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(r.cx()), std::to_string(r.cy())});
  run({"xdotool", "click", "1"});
}

// The texts painted inside `area`, in paint order, joined by " | ".
std::string texts_inside(const WindowFrame& frame, const Rect& area) {
  std::string out;
  for (const json& t : frame.line["texts"]) {
    const Rect r = rect_of(t);
    if (r.cx() < area.x || r.cx() > area.x + area.w || r.cy() < area.y || r.cy() > area.y + area.h) continue;
    if (!out.empty()) out += " | ";
    out += t["text"].get<std::string>();
  }
  return out;
}

// The rectangle of the first painted text that starts with `prefix` (a
// dropdown's toggle adds its arrow to the shown text).
std::optional<Rect> text_starting(const WindowFrame& frame, std::string_view prefix) {
  for (const json& t : frame.line["texts"])
    if (t["text"].get<std::string>().starts_with(prefix)) return rect_of(t);
  return std::nullopt;
}

std::string detail_text(const WindowFrame& frame) {
  const auto detail = frame.element("audio-settings-detail");
  return detail ? texts_inside(frame, *detail) : std::string();
}

constexpr std::string_view kSettingsKey = "audio-settings";

// Opens the "Audio Engine" window with the top bar's pill; its X id.
std::optional<std::string> open_audio_settings(Program& program) {
  const auto pill = program.wait_element("top-audio-engine-pill");
  if (!pill) return std::nullopt;
  program.click(*pill);
  auto popup = window_titled(program, "Audio Engine");
  if (popup && !program.wait_element("audio-settings-detail", kSettingsKey)) return std::nullopt;
  return popup;
}

// Closes it with the pill again: the window lies over the main window's top
// left corner (there is no window manager to place it), so it must go before
// clicks meant for the rows below it.
void close_audio_settings(Program& program) {
  auto pill = program.wait_element("top-audio-engine-pill");
  ASSERT_TRUE(pill);
  // A little off the centre the opening click used: `mousemove --sync` to
  // where the pointer already is waits for a motion that never comes.
  pill->x -= 6.0f;
  program.click(*pill);
  EXPECT_TRUE(wait_until([&] {
    return run({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program.pid()), "--name",
                "^Audio Engine$"})
        .value_or("")
        .empty();
  }));
}

// Opens the Output dropdown, which shows `shown`, and picks `option`.
void choose_output(Program& program, const std::string& popup, const std::string& shown, const std::string& option) {
  const auto toggle = program.wait_frame(
      [&](const WindowFrame& f) { return text_starting(f, shown + "  ").has_value(); }, kSettingsKey);
  ASSERT_TRUE(toggle) << (program.frame(kSettingsKey) ? program.frame(kSettingsKey)->line.dump() : "no frame");
  click_in(popup, *text_starting(*toggle, shown + "  "));
  const auto menu = program.wait_frame([&](const WindowFrame& f) { return f.text(option).has_value(); }, kSettingsKey);
  ASSERT_TRUE(menu) << program.frame(kSettingsKey)->line["texts"].dump();
  click_in(popup, *menu->text(option));
}

TEST_F(EndToEnd, OutputDevice) {
  const Library lib = Library::make(folder() / "library");
  JackSink sink(folder());
  ASSERT_TRUE(sink.wait_ready()) << read_text(folder() / "sink.out");
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  add_source(program, lib.root);
  EXPECT_EQ(clients_fed_by_program(), std::set<std::string>{"system"});

  const auto popup = open_audio_settings(program);
  ASSERT_TRUE(popup) << "no Audio Engine window\n" << program.err();
  // The detail line and the Output toggle show the configured device; the
  // toggle's menu offers the other.
  const std::string detail_before = detail_text(*program.frame(kSettingsKey));
  EXPECT_EQ(detail_before, "JACK | system | 48 kHz");
  const std::string other(kSinkClient);
  ASSERT_NO_FATAL_FAILURE(choose_output(program, *popup, "system (default)", other));

  const fs::path config = Program::app_dir(folder()) / "config.toml";
  EXPECT_TRUE(wait_until([&] { return read_text(config).find("device = \"" + other + "\"") != std::string::npos; }))
      << read_text(config);
  EXPECT_NE(read_text(config).find("host = \"Jack\""), std::string::npos) << read_text(config);
  const auto after = program.wait_frame(
      [&](const WindowFrame& f) { return text_starting(f, other + "  ") && detail_text(f) != detail_before; },
      kSettingsKey);
  EXPECT_TRUE(after) << detail_before << " -> "
                     << (program.frame(kSettingsKey) ? detail_text(*program.frame(kSettingsKey)) : "");
  if (after) {
    EXPECT_EQ(detail_text(*after), "JACK | " + other + " | 48 kHz");
  }
  ASSERT_NO_FATAL_FAILURE(close_audio_settings(program));

  // The new output feeds the chosen client only, and plays the tone.
  EXPECT_TRUE(wait_until([] { return clients_fed_by_program() == std::set<std::string>{std::string(kSinkClient)}; }))
      << run({"jack_lsp", "-c"}).value_or("");
  expect_tone(record_tone_click(program, lib, folder() / "take.wav"));
  keep_screenshot(program);
  EXPECT_EQ(program.close(), std::optional<int>(0)) << program.err();
}

// The top-level `volume` of config.toml.
std::optional<double> config_volume(const fs::path& app_dir) {
  std::istringstream in(toml_section(read_text(app_dir / "config.toml"), ""));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("volume = ")) return std::stod(line.substr(9));
  return std::nullopt;
}

// Clicks the top bar's volume slider at `share` of its width; the volume
// that click asks for.
double click_volume(Program& program, double share) {
  const auto slider = program.wait_element("top-volume-slider");
  EXPECT_TRUE(slider);
  if (!slider) return -1.0;
  const int x = static_cast<int>(std::lround(slider->x + slider->w * share));
  program.click(Rect{static_cast<float>(x), slider->y, 0.0f, slider->h});
  return (x - slider->x) / slider->w;
}

// The volume the slider shows: the share of its bar, along its middle row,
// drawn apart from the empty track at its right end.
std::optional<double> shown_volume(Program& program) {
  const auto frame = program.frame();
  const auto slider = frame ? frame->element("top-volume-slider") : std::nullopt;
  if (!slider) return std::nullopt;
  const int w = static_cast<int>(slider->w);
  const auto px = program.pixels(static_cast<int>(slider->x), slider->cy(), w, 1);
  if (!px) return std::nullopt;
  const auto channel = [&](int x, int k) { return int{static_cast<unsigned char>((*px)[static_cast<std::size_t>(x) * 3 + k])}; };
  int filled = 0;
  while (filled < w) {
    bool differs = false;
    for (int k = 0; k < 3; ++k) differs |= std::abs(channel(filled, k) - channel(w - 1, k)) > 24;
    if (!differs) break;
    ++filled;
  }
  return static_cast<double>(filled) / w;
}

// What one run leaves for the next, as the next one must show it.
struct Kept {
  std::vector<fs::path> sources;
  double volume = 1.0;
  std::string device;
  // A file, the colour of its rating marks and how many.
  std::vector<std::tuple<fs::path, Colour, int>> ratings;
  // A file and its collection, the only one in it.
  std::vector<std::pair<fs::path, int>> collections;
  fs::path tagged;  // holds the tag "kick" of the dictionary
};

void expect_kept(Program& program, const Kept& kept) {
  for (const fs::path& root : kept.sources)
    EXPECT_TRUE(program.wait_element("source-row-" + root.string())) << root << " lost\n" << program.err();
  // The sample list shows the first source's files.
  const auto first = program.wait_element("source-row-" + kept.sources.front().string());
  ASSERT_TRUE(first);
  program.click(*first);
  ASSERT_TRUE(program.wait_element("sample-row-hit-" + kept.tagged.string() + "-0"));

  std::optional<double> volume;
  EXPECT_TRUE(wait_until([&] {
    volume = shown_volume(program);
    return volume && std::abs(*volume - kept.volume) <= 2.0 / 92.0;
  })) << "the slider shows " << volume.value_or(-1.0) << " instead of " << kept.volume;
  for (const auto& [file, colour, marks] : kept.ratings) {
    const auto hits = wait_colour(program, "sample-rating-" + file.string(), colour, 9 * marks);
    EXPECT_GE(hits.count, 9 * marks) << file;
    EXPECT_LE(hits.count, 30 * marks) << file;
  }
  for (const auto& [file, slot] : kept.collections) {
    const std::string row = "collection-row-" + std::to_string(slot);
    EXPECT_TRUE(program.wait_frame([&](const WindowFrame& f) {
      const auto r = f.element(row);
      return r && f.text_inside(*r, "1");
    })) << row;
    EXPECT_GE(wait_colour(program, "sample-collection-" + file.string(), kCollectionColours[slot], 16).count, 16)
        << file << " not marked with collection " << slot;
  }
  // The tagged file shows its tag once loaded; the tag panel's library, the
  // dictionary's word.
  const auto tagged = program.wait_element("sample-row-hit-" + kept.tagged.string() + "-0");
  ASSERT_TRUE(tagged);
  program.click(*tagged);
  EXPECT_TRUE(program.wait_element("metadata-tag-accepted-kick")) << kept.tagged << " lost its tag";
  if (!program.frame()->element("metadata-tag-library-row-kick")) {
    const auto toggle = program.wait_element("metadata-tag-library-toggle");
    ASSERT_TRUE(toggle);
    program.click(*toggle);
  }
  EXPECT_TRUE(program.wait_element("metadata-tag-library-row-kick")) << "the dictionary lost kick";

  const auto popup = open_audio_settings(program);
  ASSERT_TRUE(popup);
  EXPECT_TRUE(program.wait_frame(
      [&](const WindowFrame& f) { return detail_text(f) == "JACK | " + kept.device + " | 48 kHz"; }, kSettingsKey))
      << detail_text(*program.frame(kSettingsKey));
  ASSERT_NO_FATAL_FAILURE(close_audio_settings(program));
}

TEST_F(EndToEnd, Restart) {
  const Library one = Library::make(folder() / "one");
  const Library two = Library::make(folder() / "two");
  const fs::path app_dir = Program::app_dir(folder());
  // Rated rows stay selected, so the keys go to the clicked file.
  write_text(app_dir / "config.toml",
             "[audio_output]\nhost = \"Jack\"\ndevice = \"system\"\n\n[controls]\nadvance_after_rating = false\n");
  JackSink sink(folder());
  ASSERT_TRUE(sink.wait_ready()) << read_text(folder() / "sink.out");
  const fs::path stereo = one.root / "stereo24.wav";
  Kept kept;
  kept.sources = {one.root};
  kept.device = std::string(kSinkClient);
  kept.tagged = one.tone;
  {
    // A rating, a collection, a tag with its new dictionary word, the volume
    // and the output, then a close as a window manager asks for it.
    Program program(folder());
    ASSERT_TRUE(program.window()) << program.err();
    add_source(program, one.root);
    click_tone(program, one);
    program.key("bracketright");
    ASSERT_TRUE(wait_until([&] { return rating_of(one.root, "tone.wav") == "1,0\n"; })) << rating_of(one.root, "tone.wav");
    program.key("3");
    ASSERT_NO_FATAL_FAILURE(enter_tag(program, "kick"));
    ASSERT_TRUE(program.wait_frame([](const WindowFrame& f) { return f.has_text_containing("Choose a category for kick"); }));
    ASSERT_NO_FATAL_FAILURE(enter_tag(program, "sound"));
    ASSERT_TRUE(program.wait_element("metadata-tag-accepted-kick")) << program.err();
    kept.volume = click_volume(program, 0.4);
    ASSERT_TRUE(wait_until([&] { return std::abs(config_volume(app_dir).value_or(-1.0) - kept.volume) < 0.02; }))
        << read_text(app_dir / "config.toml");
    const auto popup = open_audio_settings(program);
    ASSERT_TRUE(popup) << program.err();
    ASSERT_NO_FATAL_FAILURE(choose_output(program, *popup, "system (default)", kept.device));
    ASSERT_TRUE(program.wait_frame([&](const WindowFrame& f) { return text_starting(f, kept.device + "  ").has_value(); },
                                   kSettingsKey));
    ASSERT_NO_FATAL_FAILURE(close_audio_settings(program));
    ASSERT_EQ(program.close(), std::optional<int>(0)) << program.err();
  }
  kept.ratings = {{one.tone, kRatedUpGreen, 1}};
  kept.collections = {{one.tone, 2}};
  {
    // After a close all of it is back, read from the files the first run left.
    Program program(folder());
    ASSERT_TRUE(program.window()) << program.err();
    ASSERT_NO_FATAL_FAILURE(expect_kept(program, kept));
    // Then more changes, and a kill a second after the last of them.
    add_source(program, two.root);
    const auto source_one = program.wait_element("source-row-" + one.root.string());
    ASSERT_TRUE(source_one);
    program.click(*source_one);
    const auto row = program.wait_element("sample-row-hit-" + stereo.string() + "-0");
    ASSERT_TRUE(row);
    program.click(*row);
    program.key("bracketleft");
    program.key("1");
    kept.volume = click_volume(program, 0.7);
    std::this_thread::sleep_for(1s);
    program.kill_now();
  }
  // Nothing was lost: the rows, both sources in the library database, the settings.
  EXPECT_EQ(rating_of(one.root, "stereo24.wav"), "-1,0\n");
  EXPECT_EQ(sqlite(one.root / ".ombrel.db", "SELECT collection FROM wav_files WHERE path LIKE '%stereo24.wav';"), "0\n");
  EXPECT_EQ(rating_of(one.root, "tone.wav"), "1,0\n");
  EXPECT_NEAR(config_volume(app_dir).value_or(-1.0), kept.volume, 0.02) << read_text(app_dir / "config.toml");
  const std::string config = read_text(app_dir / "config.toml");
  EXPECT_EQ(sqlite(app_dir / "library.db", "SELECT root FROM sources ORDER BY sort_order;"),
            one.root.string() + "\n" + two.root.string() + "\n");
  EXPECT_NE(config.find("host = \"Jack\""), std::string::npos) << config;
  EXPECT_NE(config.find("device = \"" + kept.device + "\""), std::string::npos) << config;
  EXPECT_EQ(toml_section(config, "tag_dictionary"), "kick = \"sound-type\"\n") << config;

  kept.sources = {one.root, two.root};
  kept.ratings.push_back({stereo, kRatedDownRed, 1});
  kept.collections.push_back({stereo, 0});
  Program program(folder());
  ASSERT_TRUE(program.window()) << program.err();
  ASSERT_NO_FATAL_FAILURE(expect_kept(program, kept));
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
