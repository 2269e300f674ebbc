/*
 * Checks how a single fallback font is resolved from several sources tried in order: in-memory
 * blobs from the config, then configured file paths, then the CORVANE_NATIVE_FONT_PATH variable,
 * then the system font list. A FontEnvironment replaces the real environment and system font query
 * with lambdas over fixed maps and lists, so each case controls every source. Candidates that
 * cannot be read or parsed are skipped. The tests also check that the system list is queried only
 * when needed, that blobs get distinct identities, and that a renderer with no font warns once and
 * drops its runs.
 */
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "gui_runtime/native_plume/text_renderer/font.h"
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"
#include "support/slog.h"
#include "testing/temp_dir.h"
#include "text_fixture.h"

namespace {

using namespace text_test;
namespace fs = std::filesystem;

// These fixed paths require DejaVu fonts installed in the standard Debian-style location on the
// test host.
const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Wrapping the bytes in a shared const blob lets tests compare pointer identity to prove a blob
// was shared rather than copied.
std::shared_ptr<const tr::FontBlob> blob_of(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const tr::FontBlob>(std::move(bytes));
}

// An environment with the given variables and system font list.
tr::FontEnvironment fake_environment(std::map<std::string, std::string> vars, std::vector<fs::path> system) {
  // Both lambdas capture by copy, so the environment stays valid after the caller's map and list
  // are gone. An unset name yields nullopt, not an empty string.
  return tr::FontEnvironment{
      .variable = [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
      },
      .system_fonts = [system] { return system; },
  };
}

TEST(FontResolution, InMemoryFontsComeFirstAndOneThatDoesNotParseIsSkipped) {
  auto garbage = blob_of({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  auto dejavu = blob_of(read_bytes(kDejaVuSans));
  tr::FontConfig config;
  // The first entry fails to parse and face 7 does not exist in the second, so the third entry
  // must win. The file path and the system list are then never used.
  config.font_data = {{garbage, 0}, {dejavu, 7}, {dejavu, 0}};  // face 7 does not exist
  config.font_paths = {kDejaVuMono};

  const auto font = tr::resolve_fallback_fonts(config, fake_environment({}, {kDejaVuSerif}));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->blob.get(), dejavu.get()) << "the bytes are shared, not copied";
  EXPECT_EQ(font->face_index, 0u);
}

TEST(FontResolution, FileCandidatesInOrder) {
  ombrel_testing::TempDir dir;
  const fs::path not_a_font = dir.path() / "notes.ttf";
  std::ofstream(not_a_font) << "plain text";
  // This file is never created, so reading it fails.
  const fs::path missing = dir.path() / "FORCED SQUARE.ttf";
  // Appending byte 0xff makes the path invalid UTF-8.
  const std::string not_utf8 = std::string(kDejaVuSerif) + "\xff";
  // A Windows-style font folder holding a real font, which must not be used.
  fs::create_directories(dir.path() / "Fonts");
  // A real font sits in a Fonts folder under the directory that the WINDIR case points at. That
  // case still expects the system font, so this folder must not be searched.
  fs::copy_file(kDejaVuSans, dir.path() / "Fonts" / "arial.ttf");

  struct Case {
    const char* name;
    std::vector<fs::path> paths;
    std::map<std::string, std::string> vars;
    std::vector<fs::path> system;
    std::optional<fs::path> chosen;
  };
  // In the third case, a directory, a text file, a variable naming that text file and a missing
  // system entry all fail in turn, leaving the serif font last in line.
  const std::vector<Case> cases = {
      {"configured file over the variable", {kDejaVuMono}, {{"CORVANE_NATIVE_FONT_PATH", kDejaVuSans}}, {kDejaVuSerif},
       kDejaVuMono},
      {"variable when the configured file is missing",
       {missing},
       {{"CORVANE_NATIVE_FONT_PATH", kDejaVuSans}},
       {kDejaVuSerif},
       kDejaVuSans},
      {"unreadable and unparsable candidates are skipped",
       {dir.path(), not_a_font},
       {{"CORVANE_NATIVE_FONT_PATH", not_a_font.string()}},
       {missing, kDejaVuSerif},
       kDejaVuSerif},
      {"a variable that is not UTF-8 is ignored", {}, {{"CORVANE_NATIVE_FONT_PATH", not_utf8}}, {kDejaVuMono},
       kDejaVuMono},
      {"the Windows font folder is not a candidate", {}, {{"WINDIR", dir.path().string()}}, {kDejaVuMono},
       kDejaVuMono},
      {"system list in its order", {}, {}, {kDejaVuSerif, kDejaVuSans}, kDejaVuSerif},
      {"nothing usable", {missing, not_a_font}, {{"CORVANE_NATIVE_FONT_PATH", missing.string()}}, {not_a_font},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tr::FontConfig config;
    config.font_paths = c.paths;
    const auto font = tr::resolve_fallback_fonts(config, fake_environment(c.vars, c.system));
    // Presence is asserted first because the remaining checks dereference the font.
    ASSERT_EQ(font.has_value(), c.chosen.has_value());
    if (!font) continue;
    EXPECT_EQ(font->face_index, 0u);
    const auto expected = read_bytes(*c.chosen);
    // A font loaded from a file has no blob identity to compare against, so its bytes are compared
    // with a fresh read of the expected file.
    EXPECT_TRUE(std::ranges::equal(font->blob->bytes(), expected));
  }
}

// The counter is captured by reference. With a working configured path the system list must not be
// queried at all; with an empty config it is queried exactly once.
TEST(FontResolution, SystemFontsAreAskedOnlyWhenNothingConfiguredWorks) {
  int asked = 0;
  tr::FontEnvironment env{.variable = [](const char*) { return std::nullopt; },
                          .system_fonts = [&] {
                            ++asked;
                            return std::vector<fs::path>{kDejaVuSans};
                          }};
  tr::FontConfig config;
  config.font_paths = {kDejaVuMono};
  ASSERT_TRUE(tr::resolve_fallback_fonts(config, env));
  EXPECT_EQ(asked, 0);
  config.font_paths = {};
  ASSERT_TRUE(tr::resolve_fallback_fonts(config, env));
  EXPECT_EQ(asked, 1);
}

// This uses the host's real fontconfig, so the result depends on the installed fonts.
TEST(FontResolution, FontconfigOffersInstalledFontFiles) {
  const auto files = tr::fontconfig_fallback_files();
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
  // DejaVu is always installed, so the system list yields a usable font.
  EXPECT_TRUE(tr::resolve_fallback_fonts(tr::FontConfig{}, fake_environment({}, files)));
}

// Identical contents still get different ids, so identity follows the blob object, not its bytes.
TEST(FontResolution, BlobsHaveDistinctIdentities) {
  auto a = blob_of({1, 2, 3});
  auto b = blob_of({1, 2, 3});
  EXPECT_NE(a->id(), b->id());
}

// An empty config with an empty environment leaves no font. Exactly one warning is logged, under
// the text renderer's target. After that, lookups return null, runs are never recorded, and the
// counters stay at their defaults.
TEST(TextRendererInit, NoFontWarnsAndSkipsEveryRun) {
  slog::CaptureGuard capture;
  auto renderer = tr::init_text_renderer(tr::FontConfig{}, fake_environment({}, {}));
  EXPECT_FALSE(renderer.font());
  EXPECT_EQ(capture.count("Native plume text renderer found no fallback font; text runs will be skipped",
                          tr::kTextRendererTarget),
            1u);
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_EQ(capture.events()[0].level, slog::Level::Warn);

  EXPECT_EQ(renderer.lookup_text_layout("abc", 12.0f), nullptr);
  RecordingScene scene;
  std::vector<tr::TextRun> runs(3, tr::TextRun{.bounded = 0,
                                               .max_width = 0,
                                               .text = std::make_shared<const std::string>("abc"),
                                               .x = 0,
                                               .top_y = 0,
                                               .font_size = 12,
                                               .colour = 0xffffffff});
  renderer.draw_text_runs(scene, runs);
  EXPECT_TRUE(scene.runs.empty());
  // draw_text_runs empties the caller's vector whether or not anything was drawn.
  EXPECT_TRUE(runs.empty()) << "runs are consumed even when dropped";
  EXPECT_EQ(renderer.counters(), tr::TextCounters{});
}

TEST(TextRendererInit, FoundFontLogsNothing) {
  slog::CaptureGuard capture;
  auto renderer = dejavu_renderer();
  EXPECT_TRUE(capture.events().empty());
}

}  // namespace
