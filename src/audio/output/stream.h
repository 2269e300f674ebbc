// The output stream: the UI side's handle (`AudioOutput`), the mixer that
// runs in the device callback (`MixerState`), the bounded command queue
// between them with its generation rule, and the choice of host, device and
// configuration that opens it.
//
// The device side never waits, locks or frees memory in the steady state:
// sources that end, are cleared or arrive stale are released and handed back
// through a bounded ring to be destroyed on the UI side, and a source's final
// error text goes to a bounded slot that the UI side takes (the last text
// wins).
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio/host/host.h"
#include "audio/loop_diagnostic.h"
#include "audio/source/playback_source.h"
#include "config/settings.h"
#include "support/seqlock.h"
#include "support/spsc_ring.h"

namespace ombrel::audio::output {

using host::OutputSampleFormat;

inline constexpr const char* kStreamTarget = "ombrel::audio::output::stream";
inline constexpr const char* kBuilderTarget = "ombrel::audio::output::stream::builder";

inline constexpr std::size_t kCommandQueueCapacity = 512;
inline constexpr std::size_t kCommandsPerCallback = 64;
inline constexpr std::size_t kLeavingRingCapacity = 128;
inline constexpr std::size_t kReservedSources = 64;
inline constexpr std::size_t kReservedScratchFrames = 8192;
// Samples the mixer reads from one source at a time.
inline constexpr std::size_t kMixPieceSamples = 512;

namespace audio_command {
struct Add {
  std::uint64_t generation = 0;
  BoxedSource source;
  float gain = 1.0f;
};
struct Clear {
  std::uint64_t generation = 0;
};
}  // namespace audio_command
using AudioCommand = std::variant<audio_command::Add, audio_command::Clear>;

// What the error callback learnt of a stream that stopped by itself: once
// it is set nothing plays on the stream, and its text reaches the UI side
// once. Written by the callback on the library's thread, never by the mixer.
class StreamStopReport {
 public:
  void record(std::string text);
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  // The text, the first time only.
  std::optional<std::string> take();

 private:
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::optional<std::string> text_;
};

// The four values both sides share, and the stream's stop report.
struct OutputShared {
  alignas(64) std::atomic<std::size_t> active_sources{0};
  alignas(64) std::atomic<std::uint32_t> master_volume_bits{std::bit_cast<std::uint32_t>(1.0f)};
  alignas(64) std::atomic<bool> clear_pending{false};
  alignas(64) std::atomic<std::uint64_t> generation{1};
  StreamStopReport stop_report;

  float master_volume() const { return std::bit_cast<float>(master_volume_bits.load(std::memory_order_relaxed)); }
};

// Longest error text carried from the device side; a longer one is cut at a
// character boundary.
inline constexpr std::size_t kMessageTextCapacity = 1000;

struct MessageText {
  std::uint64_t number = 0;  // 0: nothing published yet
  std::uint32_t length = 0;
  char bytes[kMessageTextCapacity];
};

// The device side's last error text. One writer (the mixer), one reader.
class MessageSlot {
 public:
  // Device side: replaces whatever text the UI side has not taken yet.
  void publish(std::string_view text);
  // UI side: the text published since the last take, if any.
  std::optional<std::string> take();

 private:
  using Text = MessageText;
  support::SeqLock<Text> text_;
  std::uint64_t published_ = 0;  // device side
  std::uint64_t taken_ = 0;      // UI side
};

struct ActiveSource {
  BoxedSource source;
  float gain = 0.0f;  // finite and not negative
  // Ended, cleared or stale and released, waiting for room in the ring back
  // to the UI side; no longer played.
  bool leaving = false;
};

// The device side, owned by the stream's data callback.
struct MixerState {
  MixerState() = default;
  MixerState(MixerState&&) noexcept = default;
  MixerState& operator=(MixerState&&) noexcept = default;
  ~MixerState();

  support::SpscRing<AudioCommand>::Consumer commands;
  std::shared_ptr<MessageSlot> messages;
  support::SpscRing<BoxedSource>::Producer leaving;
  std::vector<ActiveSource> sources;
  std::shared_ptr<OutputShared> shared;
  std::uint64_t current_generation = 1;
  std::vector<float> scratch;
};

// The UI side's ends of the queues of one mixer.
struct MixerEnds {
  support::SpscRing<AudioCommand>::Producer commands;
  std::shared_ptr<MessageSlot> messages;
  support::SpscRing<BoxedSource>::Consumer leaving;
};

// A new mixer over `shared`, with its current generation read from it and
// room reserved for the sources and `channels` channels of scratch.
std::pair<MixerState, MixerEnds> create_mixer(std::shared_ptr<OutputShared> shared, std::uint16_t channels);

// Everything the mixer does in one device callback over `buffer`.
void mix_output_callback(MixerState& state, std::span<float> buffer);
// Releases every source and sets the mixer's generation to `generation`.
void clear_mixer_sources(MixerState& state, std::uint64_t generation);
// Mixes the playing sources into `buffer` at `volume`; sources that end leave
// the list, and the last error text among them is left in `pending`.
void mix_active_sources(MixerState& state, float volume, std::span<float> buffer, std::optional<std::string>& pending);

// The error callback of every output stream: logs "Stream error: {}".
void log_stream_error(const host::HostError& error);

// A gain as the mixer uses it: NaN, infinite, zero and negative give 0.
float sanitize_gain(float gain);

enum class CommandSendError { QueueFull, StreamGone };

struct OutputInfo {
  std::string host_name;
  std::string device_name;
  std::optional<std::uint32_t> buffer_size;  // none: the device's default
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  bool fallback = false;
};

// The UI side of an open output.
class AudioOutput {
 public:
  AudioOutput(std::shared_ptr<OutputShared> shared, MixerEnds ends, std::unique_ptr<host::OutputStream> stream,
              OutputInfo info);
  AudioOutput(AudioOutput&&) noexcept = default;
  AudioOutput& operator=(AudioOutput&& other) noexcept;
  // Closes the stream first (so its mixer and sources go), then drains.
  ~AudioOutput();

  // Sends an Add with the current generation; never waits. On an error the
  // source has been dropped.
  std::expected<void, CommandSendError> send_add_source(BoxedSource source, float gain);
  // Moves the generation on and flags the clear before sending it, so the
  // clear happens at the next callback even when the send fails.
  std::expected<void, CommandSendError> send_clear_sources();

  // Stored as given when finite and positive, otherwise 0.
  void set_master_volume(float volume);
  float master_volume() const { return shared_->master_volume(); }

  // The mixer's count after its last callback (after a drain); 0 once the
  // stream stopped by itself.
  std::size_t active_sources();
  // The stream's own stop ("Stream error: {}"), once; otherwise the last
  // error text the mixer reported since the last call (after a drain).
  std::optional<std::string> take_last_error();
  // Whether the stream stopped by itself, as of the last drain.
  bool stream_stopped() const { return shared_->stop_report.stopped(); }
  // Destroys the sources the mixer let go, logs the loop-cycle records and
  // reports a stream that stopped by itself.
  void drain();

  // For the loop sources played on this output.
  const std::shared_ptr<LoopCycleRecorder>& loop_cycle_recorder() const { return loop_.recorder; }
  std::uint64_t generation() const { return shared_->generation.load(std::memory_order_acquire); }

  const OutputInfo& info() const { return info_; }
  const std::string& host_name() const { return info_.host_name; }
  const std::string& device_name() const { return info_.device_name; }
  std::optional<std::uint32_t> buffer_size() const { return info_.buffer_size; }
  std::uint32_t sample_rate() const { return info_.sample_rate; }
  std::uint16_t channels() const { return info_.channels; }
  bool fallback() const { return info_.fallback; }

 private:
  void close();

  std::shared_ptr<OutputShared> shared_;
  MixerEnds ends_;
  LoopCycleChannel loop_;
  std::unique_ptr<host::OutputStream> stream_;
  OutputInfo info_;
};

// ---- Opening -------------------------------------------------------------

struct AudioOutputError {
  enum class Kind {
    NoOutputDevices,
    ListDevices,
    HostUnavailable,
    SupportedConfigs,
    BuildStream,
    BuildDefaultStream,
    PlayStream,
    DefaultConfig,
  };
  Kind kind = Kind::NoOutputDevices;
  std::string name;   // the configured host text, or the host id for the config errors
  std::string error;  // the library's text
  friend bool operator==(const AudioOutputError&, const AudioOutputError&) = default;
};

std::string fmt_audio_output_error(const AudioOutputError& error);

struct SelectedHost {
  std::unique_ptr<host::AudioHost> host;
  std::string id;
};

struct SelectedDevice {
  std::unique_ptr<host::OutputDevice> device;
  std::string name;
  bool fallback = false;
};

struct ChosenOutputConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::optional<std::uint32_t> buffer_size;  // none: the device's default
  OutputSampleFormat sample_format = OutputSampleFormat::F32;
  bool fallback = false;
  friend bool operator==(const ChosenOutputConfig&, const ChosenOutputConfig&) = default;
};

inline constexpr const char* kDefaultDeviceName = "Default device";

// The device's name, or none when the library cannot give it.
std::optional<std::string> read_device_name(const host::OutputDevice& device);

std::expected<SelectedHost, AudioOutputError> select_output_host(host::AudioBackend& backend,
                                                                 const std::optional<std::string>& host);
std::expected<SelectedDevice, AudioOutputError> select_output_device(host::AudioHost& host,
                                                                     const std::optional<std::string>& device);
std::expected<ChosenOutputConfig, AudioOutputError> choose_output_config(const host::OutputDevice& device,
                                                                         std::string_view name,
                                                                         const config::AudioOutputConfig& config);

// Opens and starts the configured output on the given back end.
std::expected<AudioOutput, AudioOutputError> open_output_stream(host::AudioBackend& backend,
                                                                const config::AudioOutputConfig& config);
// The same on the PortAudio back end.
std::expected<AudioOutput, AudioOutputError> open_output_stream(const config::AudioOutputConfig& config);

}  // namespace ombrel::audio::output
