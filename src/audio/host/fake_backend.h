// A scripted audio back end for tests: hosts, devices, their configurations
// and failures are plain data, and a built stream runs its data callback
// only when the test pulls a buffer, on the test's own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/host/host.h"

namespace ombrel::audio::host {

struct FakeDeviceSpec {
  std::optional<std::string> name;  // none: reading the name fails
  std::expected<DefaultOutputConfig, std::string> default_config = DefaultOutputConfig{48000, 2, OutputSampleFormat::F32};
  std::expected<std::vector<OutputConfigRange>, std::string> ranges = std::vector<OutputConfigRange>{};
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
};

struct FakeHostSpec {
  std::string id;
  bool unavailable = false;  // listed, but obtaining it fails
  std::vector<FakeDeviceSpec> devices;
  std::optional<std::size_t> default_device;  // index into `devices`
  std::optional<std::string> list_error;
};

// One stream built by the fake back end, shared with the test.
class FakeStream {
 public:
  std::string host;
  std::string device;
  StreamConfig config;
  OutputSampleFormat format = OutputSampleFormat::F32;
  bool playing = false;
  bool closed = false;

  // Runs the data callback once over `samples` samples of the stream's
  // format. False when the stream was closed (nothing runs then).
  bool run(void* buffer, std::size_t samples);

  // Runs the callback over a buffer of T; the buffer keeps its contents
  // between pulls of the same size, as a device's would.
  template <class T>
  std::vector<T> pull(std::size_t samples) {
    std::vector<T> out(samples);
    run(out.data(), samples);
    return out;
  }

  // As the library would from its own thread.
  void raise_error(const std::string& message);
  // As the library reports a stream that stopped by itself: nothing runs after it.
  void stop_by_itself(const std::string& message);

 private:
  friend class FakeOutputStream;
  friend class FakeDevice;
  std::unique_ptr<DataCallback> callback_;
  ErrorCallback on_error_;
};

class FakeBackend final : public AudioBackend {
 public:
  FakeBackend(std::vector<FakeHostSpec> hosts, std::string default_host)
      : hosts_(std::move(hosts)), default_host_(std::move(default_host)) {}

  void refresh() override { ++refreshes; }
  std::vector<std::string> host_ids() override;
  std::string default_host_id() override { return default_host_; }
  std::expected<std::unique_ptr<AudioHost>, HostError> host(std::string_view id) override;

  std::vector<FakeHostSpec>& hosts() { return hosts_; }
  // Every stream built, oldest first.
  const std::vector<std::shared_ptr<FakeStream>>& streams() const { return streams_; }
  // Every build attempt as "host/device", successful or not.
  const std::vector<std::string>& build_attempts() const { return build_attempts_; }

  int refreshes = 0;

 private:
  friend class FakeDevice;
  std::vector<FakeHostSpec> hosts_;
  std::string default_host_;
  std::vector<std::shared_ptr<FakeStream>> streams_;
  std::vector<std::string> build_attempts_;
};

}  // namespace ombrel::audio::host
