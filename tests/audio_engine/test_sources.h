// A source over a fixed list of samples, for driving the wrappers in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/source/playback_source.h"

namespace ombrel::audio::testing {

// VectorSource yields the given samples in order and then ends, while its public fields let a test
// choose what the metadata methods report and count how often release() is called.
class VectorSource final : public PlaybackSource {
 public:
  VectorSource(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate)
      : samples_(std::move(samples)), channels_(channels), rate_(rate) {}

  // Each call reads samples_[index_] and advances index_. Once index_ reaches the end, every later
  // call returns nullopt, so three samples give three values and then nullopt forever.
  std::optional<float> next() override {
    if (index_ >= samples_.size()) return std::nullopt;
    return samples_[index_++];
  }
  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }
  std::optional<std::size_t> current_span_len() const override { return span_len; }
  std::optional<std::chrono::nanoseconds> total_duration() const override { return duration; }
  // The stored error is returned on every call and is never cleared, so repeated calls see the
  // same text.
  std::optional<std::string> take_error() override { return error; }
  // releases is a shared_ptr so a test can keep its own copy and read the count after the source
  // itself has been destroyed.
  void release() override { ++*releases; }

  std::optional<std::string> error;
  std::optional<std::chrono::nanoseconds> duration;
  std::optional<std::size_t> span_len;
  std::shared_ptr<int> releases = std::make_shared<int>(0);

 private:
  std::vector<float> samples_;
  std::size_t index_ = 0;
  std::uint16_t channels_;
  std::uint32_t rate_;
};

// Pulls until the source ends (or `limit` samples, to stop an endless one).
inline std::vector<float> pull_all(PlaybackSource& source, std::size_t limit = 1 << 16) {
  std::vector<float> out;
  // With the default limit of 1 << 16, an endless source yields exactly 65536 samples.
  while (out.size() < limit) {
    const std::optional<float> s = source.next();
    if (!s) break;
    out.push_back(*s);
  }
  return out;
}

}  // namespace ombrel::audio::testing
