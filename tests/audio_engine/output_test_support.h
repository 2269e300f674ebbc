// Helpers of the output tests: a source that counts what the mixer does with
// it, and a fake back end with one host and one device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/host/fake_backend.h"
#include "audio/output/stream.h"
#include "audio/source/playback_source.h"

namespace ombrel::audio::testing {

// What happened to a CountingSource, readable after the source is gone.
struct SourceLog {
  std::size_t pulled = 0;  // samples yielded
  int releases = 0;
  bool destroyed = false;
};

// Yields `value` `length` times (for ever when none), then its error text.
class CountingSource final : public PlaybackSource {
 public:
  CountingSource(float value, std::optional<std::size_t> length, std::shared_ptr<SourceLog> log,
                 std::optional<std::string> error = std::nullopt, std::uint16_t channels = 2,
                 std::uint32_t rate = 48000)
      : value_(value), length_(length), log_(std::move(log)), error_(std::move(error)), channels_(channels), rate_(rate) {}
  ~CountingSource() override { log_->destroyed = true; }

  std::optional<float> next() override {
    if (length_ && log_->pulled >= *length_) return std::nullopt;
    ++log_->pulled;
    return value_;
  }
  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }
  std::optional<std::string> take_error() override { return std::exchange(error_, std::nullopt); }
  void release() override { ++log_->releases; }

 private:
  float value_;
  std::optional<std::size_t> length_;
  std::shared_ptr<SourceLog> log_;
  std::optional<std::string> error_;
  std::uint16_t channels_;
  std::uint32_t rate_;
};

inline BoxedSource counting(float value, std::optional<std::size_t> length, std::shared_ptr<SourceLog> log,
                            std::optional<std::string> error = std::nullopt) {
  return std::make_unique<CountingSource>(value, length, std::move(log), std::move(error));
}

// A device named `name` with one range at its default configuration.
inline host::FakeDeviceSpec fake_device(std::string name, std::uint16_t channels = 2, std::uint32_t rate = 48000,
                                        host::OutputSampleFormat format = host::OutputSampleFormat::F32) {
  host::FakeDeviceSpec d;
  d.name = std::move(name);
  d.default_config = host::DefaultOutputConfig{rate, channels, format};
  d.ranges = std::vector<host::OutputConfigRange>{{channels, rate, rate, std::nullopt, format}};
  return d;
}

inline host::FakeBackend single_device_backend(host::FakeDeviceSpec device) {
  host::FakeHostSpec h{"Wasapi", false, {std::move(device)}, 0, std::nullopt};
  return host::FakeBackend({std::move(h)}, "Wasapi");
}

}  // namespace ombrel::audio::testing
