// The small audio-device interface the output code is written against: hosts
// by id, their output devices, what a device supports, and output streams
// that call a data callback on the device's thread. Two back ends implement
// it: PortAudio for real devices and a scripted fake for tests, which runs the
// callback on the caller's own thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::audio::host {

// Sample formats of a device buffer, in this order.
enum class OutputSampleFormat : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64 };

inline constexpr std::size_t kOutputSampleFormatCount = 12;

// The sample rates offered for choice, ascending.
inline constexpr std::array<std::uint32_t, 7> kCandidateSampleRates = {32000, 44100, 48000, 88200,
                                                                        96000, 176400, 192000};

// "I8", "F32", ...
std::string_view sample_format_name(OutputSampleFormat format);

// Bytes of one sample in the buffer handed to a data callback: I24 and U24
// are 24-bit values in 32-bit containers.
std::size_t sample_format_size(OutputSampleFormat format);

// An error of the device library, in the library's own words.
struct HostError {
  std::string message;
  // The stream this error is about stopped by itself and plays no more
  // (its server or device went away).
  bool stream_stopped = false;
  friend bool operator==(const HostError&, const HostError&) = default;
};

struct DefaultOutputConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  OutputSampleFormat sample_format = OutputSampleFormat::F32;
  friend bool operator==(const DefaultOutputConfig&, const DefaultOutputConfig&) = default;
};

struct BufferSizeRange {
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

struct OutputConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_sample_rate = 0;  // inclusive
  std::uint32_t max_sample_rate = 0;  // inclusive
  std::optional<BufferSizeRange> buffer_size;  // none: not reported
  OutputSampleFormat sample_format = OutputSampleFormat::F32;
  friend bool operator==(const OutputConfigRange&, const OutputConfigRange&) = default;
};

struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint32_t> buffer_frames;  // none: the device's default
  friend bool operator==(const StreamConfig&, const StreamConfig&) = default;
};

// Fills one device buffer. Runs on the device thread: must not wait.
class DataCallback {
 public:
  virtual ~DataCallback() = default;
  // `buffer` holds `samples` interleaved samples of the stream's format.
  virtual void fill(void* buffer, std::size_t samples) = 0;
};

// Told of stream errors; see OutputStream::poll.
using ErrorCallback = std::function<void(const HostError&)>;

class OutputStream {
 public:
  // Stops the callbacks, then destroys the data callback.
  virtual ~OutputStream() = default;
  virtual std::expected<void, HostError> play() = 0;
  // UI side: reports to the error callback what went wrong with the stream
  // since the last call (at most once for a stream that stopped by itself).
  virtual void poll() {}
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual std::expected<std::string, HostError> name() const = 0;
  virtual std::expected<DefaultOutputConfig, HostError> default_output_config() const = 0;
  // `wanted_rates`: rates the caller may ask for besides the usual ones; a
  // back end that has to probe rates one by one probes these too.
  virtual std::expected<std::vector<OutputConfigRange>, HostError> supported_output_configs(
      std::span<const std::uint32_t> wanted_rates = {}) const = 0;
  virtual std::expected<std::unique_ptr<OutputStream>, HostError> build_output_stream(
      const StreamConfig& config, OutputSampleFormat format, std::unique_ptr<DataCallback> callback,
      ErrorCallback on_error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  virtual std::string id() const = 0;
  virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
  // The devices that can play, in the library's order.
  virtual std::expected<std::vector<std::unique_ptr<OutputDevice>>, HostError> output_devices() = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Reads the system's hosts and devices afresh where the library allows it.
  virtual void refresh() {}
  // The ids of the hosts offered, in the library's order.
  virtual std::vector<std::string> host_ids() = 0;
  virtual std::string default_host_id() = 0;
  virtual std::expected<std::unique_ptr<AudioHost>, HostError> host(std::string_view id) = 0;
};

// The PortAudio back end, one per process.
AudioBackend& portaudio_backend();

}  // namespace ombrel::audio::host
