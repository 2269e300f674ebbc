// A GuiApp over the fake audio host (two devices) with a scripted clock,
// generated WAV files, and the sample-load job run to its result.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../app_state/app_state_fixture.h"
#include "../browser_tree_support.h"
#include "audio/wav/wav.h"
#include "gui_app/update.h"
#include "logging/contract.h"
#include <thread>
#include "support/slog.h"

namespace ombrel::gui_app::testing {

namespace rt = corvane::application::runtime;
using namespace std::chrono_literals;

inline audio::host::FakeBackend two_device_host() {
  audio::host::FakeHostSpec h{"Wasapi", false,
                              {audio::testing::fake_device("Speakers"), audio::testing::fake_device("Headphones")}, 0,
                              std::nullopt};
  audio::host::FakeHostSpec other{"Asio", false, {audio::testing::fake_device("Interface")}, 0, std::nullopt};
  return audio::host::FakeBackend({std::move(h), std::move(other)}, "Wasapi");
}

// A 0.5 s mono 8 kHz square wave.
inline void write_wav(const fs::path& path, int frames = 4000) {
  audio::wav::WavSpec spec{1, 8000, 16, audio::wav::SampleFormat::Int};
  auto writer = audio::wav::WavWriter::create_file(path, spec);
  ASSERT_TRUE(writer);
  for (int i = 0; i < frames; ++i) ASSERT_TRUE(writer->write_int((i % 40 < 20) ? 3000 : -3000));
  ASSERT_TRUE(writer->finalize());
}

struct PlaybackRig {
  audio::host::FakeBackend backend = two_device_host();
  std::chrono::steady_clock::time_point t = std::chrono::steady_clock::time_point{} + 1000s;
  std::optional<support::Receiver<GuiMessage>> receiver;
  std::unique_ptr<GuiApp> app;
  ombrel_testing::TempDir dir;

  PlaybackRig() {
    auto [sender, r] = support::unbounded_channel<GuiMessage>();
    receiver.emplace(std::move(r));
    app = std::make_unique<GuiApp>(std::move(sender));
    app->audio_backend = &backend;
    app->clock = [this] { return t; };
  }

  fs::path wav(const std::string& name, int frames = 4000) {
    const fs::path p = dir / name;
    write_wav(p, frames);
    return p;
  }

  // One message through update; the jobs it queued are kept in order.
  void send(GuiMessage message) {
    UpdateContext context;
    update(*app, std::move(message), context);
    for (auto& task : context.take_tasks()) {
      if (auto* perform = task.get_if<rt::Task<GuiMessage>::Perform>()) jobs.push_back(std::move(perform->job));
    }
  }
  // Runs the oldest queued job (on a business-like thread of its own) and
  // gives its result to update.
  void finish_oldest_job() {
    ASSERT_FALSE(jobs.empty());
    auto job = std::move(jobs.front());
    jobs.erase(jobs.begin());
    std::optional<GuiMessage> result;
    std::thread worker([&] { result.emplace(job()); });
    worker.join();
    send(std::move(*result));
  }
  // Selects and loads a file, so that it plays.
  void load(const fs::path& path) {
    send(messages::SelectSample{path.string(), {}});
    finish_oldest_job();
  }
  // Shows the rig's folder with these files in the browser.
  void show_in_browser(const std::vector<fs::path>& files) {
    std::vector<folder_browser::FileNode> rows;
    for (const auto& f : files) rows.push_back(ombrel_test::file_row(f));
    app->browser = ombrel_test::state_showing(ombrel_test::folder_node(dir.path(), {}, std::move(rows)), dir.path());
  }
  audio::host::FakeStream& stream() { return *backend.streams().back(); }
  // Lets the device run one buffer.
  void pull(std::size_t frames = 256) { (void)stream().pull<float>(frames * stream().config.channels); }

  std::vector<rt::BusinessJob<GuiMessage>> jobs;
};

inline std::vector<std::string> action_lines(const slog::CaptureGuard& capture) {
  std::vector<std::string> seen;
  for (const auto& e : capture.events(logging::kActionDebugTarget)) {
    std::string line = e.field_text("action") + " " + e.field_text("source") + " " + e.field_text("outcome");
    const std::string error = e.field_text("error");
    if (!error.empty()) line += " [" + error + "]";
    seen.push_back(line);
  }
  return seen;
}

}  // namespace ombrel::gui_app::testing
