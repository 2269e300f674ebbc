/*
 * Checks how open_output_stream settles host, device, rate, channel count, buffer size and sample
 * format from an AudioOutputConfig, and what the listing functions report, against a FakeBackend
 * with an unavailable Asio host and a Wasapi host. Each case builds a fresh backend with
 * two_hosts, opens or lists, and compares one line of text. describe turns a success into
 * host/device, rate, channels, buffer, the built stream's format and the fallback flag, and turns
 * a failure into the formatted error. The retry test also reads the backend's record of build
 * attempts, and ReadyLine reads the single log event that a successful open emits.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/host/fake_backend.h"
#include "audio/output/choices.h"
#include "audio/output/stream.h"
#include "output_test_support.h"
#include "support/slog.h"

namespace ombrel::audio::output {
namespace {

using host::FakeBackend;
using host::FakeDeviceSpec;
using host::FakeHostSpec;
using host::OutputConfigRange;
using F = host::OutputSampleFormat;
using testing::fake_device;

// Note the argument order: rate comes before channels here, but channels come before rate for
// fake_device. The rate, channel count and format become the device's default configuration, and
// the given ranges replace the ones fake_device set.
FakeDeviceSpec device_with(std::string name, std::uint32_t rate, std::uint16_t channels,
                           std::vector<OutputConfigRange> ranges, F format = F::F32) {
  FakeDeviceSpec d = fake_device(std::move(name), channels, rate, format);
  d.ranges = std::move(ranges);
  return d;
}

// Asio (listed but failing to open) and Wasapi with a default device
// "Speakers", the default host.
FakeBackend two_hosts(std::vector<FakeDeviceSpec> wasapi_devices, std::optional<std::size_t> default_device = 0) {
  // The true marks Asio unavailable, and HostsAndLabels clears it through hosts()[0].unavailable.
  // Until then, every config naming Asio fails with the unavailable-host error.
  FakeHostSpec asio{"Asio", true, {fake_device("ASIO4ALL")}, 0, std::nullopt};
  // Wasapi's default device is an index into wasapi_devices. std::nullopt leaves the host with no
  // default device, which makes opening fail even when the configured device exists.
  FakeHostSpec wasapi{"Wasapi", false, std::move(wasapi_devices), default_device, std::nullopt};
  // Host order is Asio then Wasapi, which hosts()[0] and hosts()[1] below rely on. Wasapi is the
  // backend's default host, the one used when the config names none.
  return FakeBackend({asio, wasapi}, "Wasapi");
}

// Only on success does it read backend.streams().back(), the stream that open just built, to get
// the format actually used. A failed open returns before the stream list is touched.
std::string describe(const std::expected<AudioOutput, AudioOutputError>& out, const FakeBackend& backend) {
  if (!out) return "error: " + fmt_audio_output_error(out.error());
  // An unset buffer size prints None and a set one prints Some(n), for example Some(256).
  const std::string buffer = out->buffer_size() ? fmt::format("Some({})", *out->buffer_size()) : "None";
  return fmt::format("{}/{} {}Hz {}ch buffer={} {} fallback={}", out->host_name(), out->device_name(),
                     out->sample_rate(), out->channels(), buffer,
                     host::sample_format_name(backend.streams().back()->format), out->fallback());
}

TEST(OutputChoice, HostDeviceAndConfiguration) {
  // Range fields are channels, minimum rate, maximum rate, optional buffer-size range and format.
  // stereo_48k admits only 48000 and reports no buffer range; stereo_wide spans 44100 to 96000
  // with buffers from 128 to 2048.
  const OutputConfigRange stereo_48k{2, 48000, 48000, std::nullopt, F::F32};
  const OutputConfigRange stereo_wide{2, 44100, 96000, host::BufferSizeRange{128, 2048}, F::F32};
  struct Case {
    const char* name;
    std::vector<FakeDeviceSpec> devices;
    config::AudioOutputConfig config;
    std::string expected;
    // Defaults to Wasapi's first device; only the no-default case passes std::nullopt.
    std::optional<std::size_t> default_device = 0;
  };
  // With its name reset, the device still opens as the default and is described as Default device.
  FakeDeviceSpec nameless = fake_device("x");
  nameless.name.reset();
  FakeDeviceSpec broken_defaults = fake_device("Speakers");
  // An unreadable default configuration and unreadable ranges each surface as their own error text
  // naming the host.
  broken_defaults.default_config = std::unexpected(std::string("no default format"));
  FakeDeviceSpec broken_ranges = fake_device("Speakers");
  broken_ranges.ranges = std::unexpected(std::string("ranges unreadable"));
  FakeDeviceSpec refuses_start = fake_device("Speakers");
  // A play_error lets the stream build but makes starting it fail.
  refuses_start.play_error = "device is exclusive";

  // Worked traces: host names match case-sensitively, so asio and the empty string both fail. A
  // device listed twice resolves to the first, USB at 44100 rather than 96000. With default rate
  // 22050 and configured 8000, neither lies in 44100–96000 or at 48000, so the first range's
  // maximum, 96000, is used. A setting that can't be honoured mostly yields fallback=true, but a
  // rate setting on a device with no ranges is dropped with fallback=false.
  const std::vector<Case> cases = {
      {"no settings: the default device as it is", {fake_device("Speakers")}, {},
       "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=false"},
      {"host in the wrong case", {fake_device("Speakers")}, {.host = "asio"}, "error: Audio host asio is unavailable"},
      {"empty host", {fake_device("Speakers")}, {.host = ""}, "error: Audio host  is unavailable"},
      {"host listed but failing to open", {fake_device("Speakers")}, {.host = "Asio"},
       "error: Audio host Asio is unavailable"},
      {"configured device missing", {fake_device("Speakers")}, {.device = "Headphones"},
       "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=true"},
      {"configured device listed twice: the first",
       {fake_device("Speakers"), fake_device("USB", 2, 44100), fake_device("USB", 2, 96000)}, {.device = "USB"},
       "Wasapi/USB 44100Hz 2ch buffer=None F32 fallback=false"},
      {"no default device, even with the configured one present", {fake_device("USB")}, {.device = "USB"},
       "error: No audio output devices found", std::nullopt},
      {"default device without a readable name", {nameless}, {}, "Wasapi/Default device 48000Hz 2ch buffer=None F32 fallback=false"},
      {"configured rate inside a range", {device_with("Speakers", 48000, 2, {stereo_wide})}, {.sample_rate = 44100},
       "Wasapi/Speakers 44100Hz 2ch buffer=None F32 fallback=false"},
      {"configured rate outside every range: the default rate", {device_with("Speakers", 48000, 2, {stereo_48k})},
       {.sample_rate = 22050}, "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=true"},
      {"configured rate 0 is a rate no range has", {device_with("Speakers", 48000, 2, {stereo_48k})},
       {.sample_rate = 0}, "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=true"},
      {"default rate outside every range too: the first range's maximum",
       {device_with("Speakers", 22050, 2, {stereo_wide, stereo_48k})}, {.sample_rate = 8000},
       "Wasapi/Speakers 96000Hz 2ch buffer=None F32 fallback=true"},
      {"buffer 0 counts as unset", {device_with("Speakers", 48000, 2, {stereo_wide})}, {.buffer_size = 0},
       "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=false"},
      {"buffer inside the range", {device_with("Speakers", 48000, 2, {stereo_wide})}, {.buffer_size = 256},
       "Wasapi/Speakers 48000Hz 2ch buffer=Some(256) F32 fallback=false"},
      {"buffer outside the range", {device_with("Speakers", 48000, 2, {stereo_wide})}, {.buffer_size = 64},
       "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=true"},
      {"buffer on a range that reports none", {device_with("Speakers", 48000, 2, {stereo_48k})}, {.buffer_size = 256},
       "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=true"},
      {"every range has another channel count",
       {device_with("Speakers", 48000, 2, {{6, 44100, 48000, std::nullopt, F::F32}})}, {},
       "Wasapi/Speakers 48000Hz 6ch buffer=None F32 fallback=true"},
      {"no range in the default format", {device_with("Speakers", 48000, 2, {{2, 48000, 48000, std::nullopt, F::I16}})},
       {}, "Wasapi/Speakers 48000Hz 2ch buffer=None I16 fallback=true"},
      {"no ranges: the defaults, a rate setting dropped", {device_with("Speakers", 44100, 1, {}, F::I24)},
       {.sample_rate = 96000}, "Wasapi/Speakers 44100Hz 1ch buffer=None I24 fallback=false"},
      {"no ranges and a buffer setting", {device_with("Speakers", 44100, 1, {}, F::I24)}, {.buffer_size = 256},
       "Wasapi/Speakers 44100Hz 1ch buffer=None I24 fallback=true"},
      {"default configuration unreadable", {broken_defaults}, {}, "error: Default config error for Wasapi: no default format"},
      {"ranges unreadable", {broken_ranges}, {}, "error: Failed to read supported configs for Wasapi: ranges unreadable"},
      {"stream refuses to start", {refuses_start}, {}, "error: Playback failed to start: device is exclusive"},
  };
  // A fresh backend per case keeps streams and build attempts from carrying over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend = two_hosts(c.devices, c.default_device);
    EXPECT_EQ(describe(open_output_stream(backend, c.config), backend), c.expected);
  }
}

TEST(OutputChoice, ListingFailure) {
  FakeBackend backend = two_hosts({fake_device("Speakers")});
  // hosts()[1] is Wasapi, the default host, so opening with an empty config reaches its
  // enumeration and reports the listing error.
  backend.hosts()[1].list_error = "enumeration failed";
  EXPECT_EQ(describe(open_output_stream(backend, {}), backend),
            "error: Could not list output devices: enumeration failed");
}

TEST(OutputChoice, BuildFailureIsRetriedOnceOnTheDefaultDeviceWithoutAHost) {
  struct Case {
    const char* name;
    std::optional<std::string> host;
    std::optional<std::string> default_build_error;
    std::string expected;
    std::vector<std::string> attempts;
  };
  // With no host configured, USB's build failure is followed by one build on Wasapi's default
  // device using that device's own defaults. That gives Speakers at 48000 with no buffer and
  // fallback=true. If that build fails too, its error is the one reported. Naming the host, even
  // the same Wasapi, disables the retry, so only USB is attempted.
  const std::vector<Case> cases = {
      {"retry succeeds", std::nullopt, std::nullopt, "Wasapi/Speakers 48000Hz 2ch buffer=None F32 fallback=true",
       {"Wasapi/USB", "Wasapi/Speakers"}},
      {"retry fails", std::nullopt, "speakers busy", "error: Failed to build default stream: speakers busy",
       {"Wasapi/USB", "Wasapi/Speakers"}},
      {"a configured host is never retried", "Wasapi", std::nullopt, "error: Failed to build stream: usb busy",
       {"Wasapi/USB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDeviceSpec speakers = fake_device("Speakers");
    speakers.build_error = c.default_build_error;
    // USB supports exactly the configured 96000 and 256, so only its build_error stops it.
    FakeDeviceSpec usb = device_with("USB", 96000, 2, {{2, 96000, 96000, host::BufferSizeRange{64, 4096}, F::F32}});
    usb.build_error = "usb busy";
    FakeBackend backend = two_hosts({speakers, usb});
    // Fields in order: host, device, sample rate, buffer size.
    const config::AudioOutputConfig config{c.host, "USB", 96000, 256};
    EXPECT_EQ(describe(open_output_stream(backend, config), backend), c.expected);
    // build_attempts lists each build tried as host/device, in order.
    EXPECT_EQ(backend.build_attempts(), c.attempts);
  }
}

TEST(OutputChoice, ReadyLine) {
  FakeBackend backend = two_hosts(
      {device_with("Speakers", 48000, 2, {{2, 44100, 96000, host::BufferSizeRange{128, 2048}, F::F32}})});
  // The capture starts before open so the ready line is caught; exactly one event must land on
  // kStreamTarget.
  slog::CaptureGuard capture;
  auto output = open_output_stream(backend, {.device = "Speakers", .sample_rate = 44100, .buffer_size = 256});
  ASSERT_TRUE(output);
  const auto events = capture.events(kStreamTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, slog::Level::Info);
  EXPECT_EQ(events[0].message,
            "Audio output ready: host=Wasapi device=\"Speakers\" rate=44100Hz channels=2 buffer=Some(256) fallback=false");
  // Fields are channels, rate and buffer. The configured 44100 and 256 both fit the range, so they
  // reach the stream unchanged.
  EXPECT_EQ(backend.streams().back()->config, (host::StreamConfig{2, 44100, 256}));
  // A successful open has also started playback.
  EXPECT_TRUE(backend.streams().back()->playing);
}

TEST(OutputChoices, HostsAndLabels) {
  FakeBackend backend = two_hosts({fake_device("Speakers")});
  // Entries are id, display label, and whether it is the default host; an unavailable host is left
  // out.
  EXPECT_EQ(list_output_hosts(backend), (std::vector<OutputHostEntry>{{"Wasapi", "WASAPI", true}}));
  backend.hosts()[0].unavailable = false;
  // Once available, Asio is listed ahead of Wasapi in backend order, and not as the default.
  EXPECT_EQ(list_output_hosts(backend),
            (std::vector<OutputHostEntry>{{"Asio", "ASIO", false}, {"Wasapi", "WASAPI", true}}));

  // Labels upper-case the id whatever its input case, non-ASCII letters included. CoreAudio is the
  // one case here with a spaced form.
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"WASAPI", "WASAPI"}, {"wasapi", "WASAPI"}, {"Wasapi", "WASAPI"}, {"Asio", "ASIO"},
      {"Alsa", "ALSA"},     {"Jack", "JACK"},     {"CoreAudio", "Core Audio"}, {"pulse", "PULSE"},
      {"émile", "ÉMILE"},
  };
  for (const auto& [id, label] : labels) EXPECT_EQ(host_display_label(id), label) << id;
}

TEST(OutputChoices, Devices) {
  FakeDeviceSpec nameless = fake_device("x");
  nameless.name.reset();
  {
    // The nameless device is skipped, and both Speakers entries are listed and marked. So the
    // default mark follows the default device's name, not its position.
    FakeBackend backend = two_hosts({fake_device("Speakers"), nameless, fake_device("USB"), fake_device("Speakers")});
    EXPECT_EQ(list_output_devices(backend, "Wasapi"),
              (std::vector<OutputDeviceEntry>{
                  {"Wasapi", "Speakers", true}, {"Wasapi", "USB", false}, {"Wasapi", "Speakers", true}}));
  }
  {
    // Without a default device only a device named "System default" is marked.
    FakeBackend backend = two_hosts({fake_device("USB"), fake_device("System default")}, std::nullopt);
    EXPECT_EQ(list_output_devices(backend, "Wasapi"),
              (std::vector<OutputDeviceEntry>{{"Wasapi", "USB", false}, {"Wasapi", "System default", true}}));
  }
  FakeBackend backend = two_hosts({fake_device("Speakers")});
  // Listing on the unavailable Asio host fails the same way opening does.
  EXPECT_EQ(fmt_audio_output_error(list_output_devices(backend, "Asio").error()), "Audio host Asio is unavailable");
  // An enumeration failure on Wasapi is reported as its own error.
  backend.hosts()[1].list_error = "enumeration failed";
  EXPECT_EQ(fmt_audio_output_error(list_output_devices(backend, "Wasapi").error()),
            "Could not list output devices: enumeration failed");
}

TEST(OutputChoices, SampleRates) {
  struct Case {
    const char* name;
    std::vector<OutputConfigRange> ranges;
    bool default_config_ok;
    std::vector<std::uint32_t> expected;
  };
  // Stereo F32 ranges with no buffer range; only the rate bounds vary between cases.
  auto range = [](std::uint32_t lo, std::uint32_t hi) { return OutputConfigRange{2, lo, hi, std::nullopt, F::F32}; };
  // Rates come from a fixed set, sorted and merged across ranges. A range of 8000–384000 yields
  // 32000 through 192000, so 8000, 22050 and 384000 are not in that set. When no set rate fits,
  // the device's default rate is returned alone. If the default configuration can't be read, the
  // list is empty rather than an error.
  const std::vector<Case> cases = {
      {"44.1 to 48 kHz", {range(44100, 48000)}, true, {44100, 48000}},
      {"8 to 384 kHz", {range(8000, 384000)}, true, {32000, 44100, 48000, 88200, 96000, 176400, 192000}},
      {"overlapping ranges", {range(88200, 192000), range(44100, 96000)}, true, {44100, 48000, 88200, 96000, 176400, 192000}},
      {"only 22050: the default rate", {range(22050, 22050)}, true, {22050}},
      {"only 22050 and no default configuration", {range(22050, 22050)}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses a default rate of 22050, which only the single-rate cases fall back on.
    FakeDeviceSpec d = device_with("Speakers", 22050, 2, c.ranges);
    if (!c.default_config_ok) d.default_config = std::unexpected(std::string("none"));
    FakeBackend backend = two_hosts({d});
    EXPECT_EQ(list_output_sample_rates(backend, "Wasapi", "Speakers"), c.expected);
  }
  FakeDeviceSpec broken = fake_device("Speakers");
  // Unreadable ranges, unlike an unreadable default configuration, make listing fail with an
  // error.
  broken.ranges = std::unexpected(std::string("ranges unreadable"));
  FakeBackend backend = two_hosts({broken});
  EXPECT_EQ(fmt_audio_output_error(list_output_sample_rates(backend, "Wasapi", "Speakers").error()),
            "Failed to read supported configs for Wasapi: ranges unreadable");
}

}  // namespace
}  // namespace ombrel::audio::output
