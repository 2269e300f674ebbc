/*
 * Implements the scripted back end declared in the header. FakeBackend::host finds a FakeHostSpec
 * by id and wraps a copy of it in a FakeHost. The FakeHost creates FakeDevices, each holding a
 * copy of its FakeDeviceSpec. FakeDevice::build_output_stream logs every attempt and every
 * FakeStream it builds into the backend. A built FakeStream is shared by the backend's list and
 * its FakeOutputStream. Dropping the FakeOutputStream closes the stream and clears its callbacks,
 * and hosts and devices keep a reference to the backend, so the backend must outlive them.
 */
#include "audio/host/fake_backend.h"

#include <algorithm>

namespace ombrel::audio::host {

// Returns false if the stream is closed or has no callback. After FakeOutputStream's destructor
// both hold, so later pulls leave their buffers unfilled.
bool FakeStream::run(void* buffer, std::size_t samples) {
  if (closed || !callback_) return false;
  callback_->fill(buffer, samples);
  return true;
}

void FakeStream::raise_error(const std::string& message) {
  if (on_error_) on_error_(HostError{message});
}

// Clears playing before the error callback runs, so the callback already sees a stopped stream.
// The error carries stream_stopped set to true.
void FakeStream::stop_by_itself(const std::string& message) {
  playing = false;
  if (on_error_) on_error_(HostError{message, true});
}

class FakeOutputStream final : public OutputStream {
 public:
  explicit FakeOutputStream(std::shared_ptr<FakeStream> stream, std::optional<std::string> play_error)
      : stream_(std::move(stream)), play_error_(std::move(play_error)) {}
  // The FakeStream stays alive in the backend's list so tests can inspect it. Without its
  // callbacks, run returns false and raise_error does nothing.
  ~FakeOutputStream() override {
    stream_->closed = true;
    stream_->playing = false;
    stream_->callback_.reset();
    stream_->on_error_ = nullptr;
  }
  std::expected<void, HostError> play() override {
    // A scripted play error makes every play call fail, and playing stays false.
    if (play_error_) return std::unexpected(HostError{*play_error_});
    stream_->playing = true;
    return {};
  }

 private:
  std::shared_ptr<FakeStream> stream_;
  std::optional<std::string> play_error_;
};

class FakeDevice final : public OutputDevice {
 public:
  FakeDevice(FakeBackend& backend, std::string host, FakeDeviceSpec spec)
      : backend_(backend), host_(std::move(host)), spec_(std::move(spec)) {}

  std::expected<std::string, HostError> name() const override {
    if (!spec_.name) return std::unexpected(HostError{"device name unavailable"});
    return *spec_.name;
  }
  std::expected<DefaultOutputConfig, HostError> default_output_config() const override {
    if (!spec_.default_config) return std::unexpected(HostError{spec_.default_config.error()});
    return *spec_.default_config;
  }
  std::expected<std::vector<OutputConfigRange>, HostError> supported_output_configs(
      std::span<const std::uint32_t>) const override {
    if (!spec_.ranges) return std::unexpected(HostError{spec_.ranges.error()});
    return *spec_.ranges;
  }
  std::expected<std::unique_ptr<OutputStream>, HostError> build_output_stream(
      const StreamConfig& config, OutputSampleFormat format, std::unique_ptr<DataCallback> callback,
      ErrorCallback on_error) override {
    // A device without a name is recorded with an empty part, for example "h/".
    const std::string device = spec_.name.value_or("");
    // The attempt is recorded before the build error is checked, so failed builds appear too.
    backend_.build_attempts_.push_back(host_ + "/" + device);
    if (spec_.build_error) return std::unexpected(HostError{*spec_.build_error});
    auto stream = std::make_shared<FakeStream>();
    stream->host = host_;
    stream->device = device;
    stream->config = config;
    stream->format = format;
    stream->callback_ = std::move(callback);
    stream->on_error_ = std::move(on_error);
    backend_.streams_.push_back(stream);
    return std::make_unique<FakeOutputStream>(std::move(stream), spec_.play_error);
  }

 private:
  FakeBackend& backend_;
  std::string host_;
  FakeDeviceSpec spec_;
};

namespace {

class FakeHost final : public AudioHost {
 public:
  FakeHost(FakeBackend& backend, FakeHostSpec spec) : backend_(backend), spec_(std::move(spec)) {}

  std::string id() const override { return spec_.id; }
  std::unique_ptr<OutputDevice> default_output_device() override {
    // An index past the end yields no device. For example, index 2 with two devices returns null.
    if (!spec_.default_device || *spec_.default_device >= spec_.devices.size()) return nullptr;
    return std::make_unique<FakeDevice>(backend_, spec_.id, spec_.devices[*spec_.default_device]);
  }
  std::expected<std::vector<std::unique_ptr<OutputDevice>>, HostError> output_devices() override {
    // The list error takes precedence over any devices. Each call creates new device objects.
    if (spec_.list_error) return std::unexpected(HostError{*spec_.list_error});
    std::vector<std::unique_ptr<OutputDevice>> out;
    for (const FakeDeviceSpec& d : spec_.devices) out.push_back(std::make_unique<FakeDevice>(backend_, spec_.id, d));
    return out;
  }

 private:
  FakeBackend& backend_;
  FakeHostSpec spec_;
};

}  // namespace

std::vector<std::string> FakeBackend::host_ids() {
  std::vector<std::string> ids;
  for (const FakeHostSpec& h : hosts_) ids.push_back(h.id);
  return ids;
}

std::expected<std::unique_ptr<AudioHost>, HostError> FakeBackend::host(std::string_view id) {
  // Takes the first host with the id, so later hosts with a duplicate id cannot be reached.
  const auto it = std::find_if(hosts_.begin(), hosts_.end(), [&](const FakeHostSpec& h) { return h.id == id; });
  if (it == hosts_.end()) return std::unexpected(HostError{"host not found"});
  // An unavailable host is still listed by host_ids.
  if (it->unavailable) return std::unexpected(HostError{"host unavailable"});
  // The spec is copied here, so edits made through hosts() affect only hosts obtained afterwards.
  return std::make_unique<FakeHost>(*this, *it);
}

}  // namespace ombrel::audio::host
