// The UI side of the output and the choice of host, device and configuration.
#include "audio/output/stream.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <fmt/format.h>

#include "audio/output/stream/builder.h"
#include "support/slog.h"

namespace ombrel::audio::output {

// ---- AudioOutput ---------------------------------------------------------

AudioOutput::AudioOutput(std::shared_ptr<OutputShared> shared, MixerEnds ends,
                         std::unique_ptr<host::OutputStream> stream, OutputInfo info)
    : shared_(std::move(shared)),
      ends_(std::move(ends)),
      loop_(make_loop_cycle_channel()),
      stream_(std::move(stream)),
      info_(std::move(info)) {}

// close drops this output's own stream and destroys its handed-back sources before the other's
// parts are taken; assigning an output to itself leaves it as it is.
AudioOutput& AudioOutput::operator=(AudioOutput&& other) noexcept {
  if (this != &other) {
    close();
    shared_ = std::move(other.shared_);
    ends_ = std::move(other.ends_);
    loop_ = std::move(other.loop_);
    stream_ = std::move(other.stream_);
    info_ = std::move(other.info_);
  }
  return *this;
}

AudioOutput::~AudioOutput() { close(); }

// The stream goes first, then drain empties the leaving ring and the loop ring with no stream left
// to poll; because stream_ is null afterwards, a later call, the destructor's included, returns at
// once.
void AudioOutput::close() {
  if (!stream_) return;
  stream_.reset();
  drain();
}

// The source is tagged with the current generation, so if a clear reaches the mixer ahead of it,
// the mixer treats it as stale and releases it instead of playing it.
std::expected<void, CommandSendError> AudioOutput::send_add_source(BoxedSource source, float gain) {
  drain();
  if (stream_stopped()) return std::unexpected(CommandSendError::StreamGone);
  const std::uint64_t generation = shared_->generation.load(std::memory_order_acquire);
  switch (ends_.commands.try_push(AudioCommand{audio_command::Add{generation, std::move(source), gain}})) {
    case support::PushResult::pushed: return {};
    case support::PushResult::full: return std::unexpected(CommandSendError::QueueFull);
    case support::PushResult::receiver_gone: return std::unexpected(CommandSendError::StreamGone);
  }
  return std::unexpected(CommandSendError::StreamGone);
}

std::expected<void, CommandSendError> AudioOutput::send_clear_sources() {
  drain();
  // The generation is raised and clear_pending set before the command is queued, so even when the
  // queue is full the mixer's next callback still clears to the new generation. Going from 3 to 4,
  // an Add tagged 3 that is still queued reaches a mixer already at 4 and is dropped.
  const std::uint64_t generation = shared_->generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  shared_->clear_pending.store(true, std::memory_order_release);
  switch (ends_.commands.try_push(AudioCommand{audio_command::Clear{generation}})) {
    case support::PushResult::pushed: return {};
    case support::PushResult::full: return std::unexpected(CommandSendError::QueueFull);
    case support::PushResult::receiver_gone: return std::unexpected(CommandSendError::StreamGone);
  }
  return std::unexpected(CommandSendError::StreamGone);
}

void AudioOutput::set_master_volume(float volume) {
  // A non-finite, zero or negative volume becomes 0; the float is stored as its bit pattern in a
  // 32-bit atomic.
  shared_->master_volume_bits.store(std::bit_cast<std::uint32_t>(sanitize_gain(volume)), std::memory_order_relaxed);
}

std::size_t AudioOutput::active_sources() {
  drain();
  // The mixer's count stays where its last callback left it.
  if (stream_stopped()) return 0;
  return shared_->active_sources.load(std::memory_order_acquire);
}

// A stream stop report comes before any message from the mixer; each is returned only once.
std::optional<std::string> AudioOutput::take_last_error() {
  drain();
  if (auto stop = shared_->stop_report.take()) return stop;
  return ends_.messages ? ends_.messages->take() : std::nullopt;
}

// Only the first stop is kept, and later reports are ignored. stopped_ is set under the mutex
// after the text, so a reader that sees it set will find the text once it takes the lock.
void StreamStopReport::record(std::string text) {
  std::lock_guard lock(mutex_);
  if (stopped_.load(std::memory_order_relaxed)) return;
  text_ = std::move(text);
  stopped_.store(true, std::memory_order_release);
}

// The lock-free check lets callers with nothing to report skip the mutex; taking the text clears
// it, but stopped stays set.
std::optional<std::string> StreamStopReport::take() {
  if (!stopped()) return std::nullopt;
  std::lock_guard lock(mutex_);
  return std::exchange(text_, std::nullopt);
}

// Polls the stream, then destroys the sources the mixer handed back, then drains the loop-cycle
// records, so each public call starts with the UI side's work done.
void AudioOutput::drain() {
  if (stream_) stream_->poll();
  if (ends_.leaving.valid()) {
    // Destroying a source may take time (a decode thread to let go of); it
    // happens here, never on the device thread.
    while (ends_.leaving.try_pop()) {
    }
  }
  // Records are drained and logged only when a recorder exists.
  if (loop_.recorder) loop_.drain.drain();
}

// ---- Errors --------------------------------------------------------------

std::string fmt_audio_output_error(const AudioOutputError& e) {
  using K = AudioOutputError::Kind;
  // Each kind fills in its own fields; ListDevices, for example, gives "Could not list output
  // devices: " followed by the host's message.
  switch (e.kind) {
    case K::NoOutputDevices: return "No audio output devices found";
    case K::ListDevices: return "Could not list output devices: " + e.error;
    case K::HostUnavailable: return "Audio host " + e.name + " is unavailable";
    case K::SupportedConfigs: return "Failed to read supported configs for " + e.name + ": " + e.error;
    case K::BuildStream: return "Failed to build stream: " + e.error;
    case K::BuildDefaultStream: return "Failed to build default stream: " + e.error;
    case K::PlayStream: return "Playback failed to start: " + e.error;
    case K::DefaultConfig: return "Default config error for " + e.name + ": " + e.error;
  }
  return {};
}

// ---- Host, device and configuration choice --------------------------------

std::optional<std::string> read_device_name(const host::OutputDevice& device) {
  auto name = device.name();
  if (!name) return std::nullopt;
  return std::move(*name);
}

std::expected<SelectedHost, AudioOutputError> select_output_host(host::AudioBackend& backend,
                                                                 const std::optional<std::string>& configured) {
  // A configured id is used as given; without one, the back end's default id is used, and the
  // error names whichever id was tried.
  const std::string id = configured ? *configured : backend.default_host_id();
  const std::vector<std::string> ids = backend.host_ids();
  // The id must appear in the back end's list and also be openable; either failure gives the same
  // HostUnavailable error.
  const bool listed = std::find(ids.begin(), ids.end(), id) != ids.end();
  const AudioOutputError unavailable{AudioOutputError::Kind::HostUnavailable, configured.value_or(id), {}};
  if (!listed) return std::unexpected(unavailable);
  auto host = backend.host(id);
  if (!host) return std::unexpected(unavailable);
  return SelectedHost{std::move(*host), id};
}

std::expected<SelectedDevice, AudioOutputError> select_output_device(host::AudioHost& host,
                                                                     const std::optional<std::string>& configured) {
  // With no default device the call fails with NoOutputDevices, even if another device would match
  // the configured name.
  std::unique_ptr<host::OutputDevice> default_device = host.default_output_device();
  if (!default_device) return std::unexpected(AudioOutputError{AudioOutputError::Kind::NoOutputDevices, {}, {}});
  const std::string default_name = read_device_name(*default_device).value_or(kDefaultDeviceName);
  const std::string target = configured ? *configured : default_name;

  auto devices = host.output_devices();
  if (!devices)
    return std::unexpected(AudioOutputError{AudioOutputError::Kind::ListDevices, {}, devices.error().message});
  for (std::unique_ptr<host::OutputDevice>& device : *devices) {
    const std::optional<std::string> name = read_device_name(*device);
    // The first device whose name matches wins.
    if (name && *name == target) return SelectedDevice{std::move(device), *name, false};
  }
  // When the target was not found the default device is used: a configured "USB DAC" that is
  // missing gives the default "Speakers" with fallback true, while an unconfigured call normally
  // ends here with fallback false.
  const std::string name = read_device_name(*default_device).value_or(default_name);
  const bool fallback = name != target;
  return SelectedDevice{std::move(default_device), name, fallback};
}

// Narrows the device's ranges step by step: to the default channel count, then to the default
// sample format, then to a range containing the configured rate, the default rate or, failing
// both, the first candidate's highest rate. A step that finds nothing falls back to the wider set
// and sets fallback; a requested buffer size is kept only when the chosen range allows it.
std::expected<ChosenOutputConfig, AudioOutputError> choose_output_config(const host::OutputDevice& device,
                                                                         std::string_view name,
                                                                         const config::AudioOutputConfig& config) {
  const auto defaults = device.default_output_config();
  if (!defaults)
    return std::unexpected(
        AudioOutputError{AudioOutputError::Kind::DefaultConfig, std::string(name), defaults.error().message});
  std::vector<std::uint32_t> wanted;
  if (config.sample_rate) wanted.push_back(*config.sample_rate);
  const auto ranges = device.supported_output_configs(wanted);
  if (!ranges)
    return std::unexpected(
        AudioOutputError{AudioOutputError::Kind::SupportedConfigs, std::string(name), ranges.error().message});

  const std::uint32_t r0 = defaults->sample_rate;
  const std::uint16_t c0 = defaults->channels;
  const OutputSampleFormat f0 = defaults->sample_format;
  // 0 frames per buffer means no buffer size was chosen.
  const std::optional<std::uint32_t> buffer =
      (config.buffer_size && *config.buffer_size != 0) ? config.buffer_size : std::nullopt;

  bool fallback = false;
  std::vector<host::OutputConfigRange> list;
  for (const auto& r : *ranges)
    if (r.channels == c0) list.push_back(r);
  if (list.empty()) {
    list = *ranges;
    // Only ranges that exist but have other channel counts count as a fallback.
    if (!list.empty()) fallback = true;
  }
  // With no ranges at all the device defaults stand, with no buffer size; this counts as a
  // fallback only when a buffer size was requested, because that request is dropped.
  if (list.empty()) return ChosenOutputConfig{c0, r0, std::nullopt, f0, buffer.has_value()};

  std::vector<host::OutputConfigRange> candidates;
  for (const auto& r : list)
    if (r.sample_format == f0) candidates.push_back(r);
  if (candidates.empty()) {
    candidates = list;
    fallback = true;
  }

  auto containing = [&](std::uint32_t rate) -> const host::OutputConfigRange* {
    for (const auto& r : candidates)
      if (r.min_sample_rate <= rate && rate <= r.max_sample_rate) return &r;
    return nullptr;
  };
  const host::OutputConfigRange* chosen = nullptr;
  std::uint32_t rate = 0;
  // A configured 96000 with candidates covering only 44100–48000 finds no range, so fallback is
  // set and the default rate, such as 48000, is tried next.
  if (config.sample_rate) {
    chosen = containing(*config.sample_rate);
    rate = *config.sample_rate;
    if (!chosen) fallback = true;
  }
  if (!chosen) {
    chosen = containing(r0);
    rate = r0;
    if (!chosen) {
      chosen = &candidates.front();
      rate = chosen->max_sample_rate;
      fallback = true;
    }
  }

  ChosenOutputConfig out{chosen->channels, rate, std::nullopt, chosen->sample_format, fallback};
  if (buffer) {
    // A request for 256 against a range allowing 64–4096 is kept; a range that states no bounds,
    // or bounds that exclude it, leaves the buffer size unset and marks a fallback.
    if (chosen->buffer_size && chosen->buffer_size->min <= *buffer && *buffer <= chosen->buffer_size->max)
      out.buffer_size = buffer;
    else
      out.fallback = true;
  }
  return out;
}

namespace {

host::StreamConfig stream_config(const ChosenOutputConfig& c) { return {c.channels, c.sample_rate, c.buffer_size}; }

// Renders the buffer size for the log line as "Some(256)" or "None".
std::string buffer_debug_form(const std::optional<std::uint32_t>& buffer) {
  return buffer ? fmt::format("Some({})", *buffer) : std::string("None");
}

}  // namespace

// Refreshes the back end, selects host, device and configuration, then builds the stream. When
// building fails and no host was configured, it tries once more on the default host's default
// device with an empty configuration and marks the result as a fallback. The stream has to start
// playing before an output is returned.
std::expected<AudioOutput, AudioOutputError> open_output_stream(host::AudioBackend& backend,
                                                                const config::AudioOutputConfig& config) {
  backend.refresh();
  auto host = select_output_host(backend, config.host);
  if (!host) return std::unexpected(host.error());
  auto device = select_output_device(*host->host, config.device);
  if (!device) return std::unexpected(device.error());
  auto chosen = choose_output_config(*device->device, host->id, config);
  if (!chosen) return std::unexpected(chosen.error());

  auto shared = std::make_shared<OutputShared>();
  OutputInfo info{host->id, device->name, chosen->buffer_size, chosen->sample_rate, chosen->channels,
                  device->fallback || chosen->fallback};
  auto built =
      build_output_stream_for_format(*device->device, stream_config(*chosen), chosen->sample_format, shared);
  if (!built) {
    const host::HostError first = built.error();
    // A configured host gets no retry; its build error is returned as it is.
    if (config.host) return std::unexpected(AudioOutputError{AudioOutputError::Kind::BuildStream, {}, first.message});
    // One more try on the default host's default device with nothing set.
    device->device.reset();
    const std::string default_id = backend.default_host_id();
    auto default_host = backend.host(default_id);
    std::unique_ptr<host::OutputDevice> fallback_device =
        default_host ? (*default_host)->default_output_device() : nullptr;
    if (!fallback_device)
      return std::unexpected(AudioOutputError{AudioOutputError::Kind::BuildStream, {}, first.message});
    const std::string name = read_device_name(*fallback_device).value_or(kDefaultDeviceName);
    // An empty configuration asks for no particular sample rate or buffer size.
    auto retry = choose_output_config(*fallback_device, default_id, config::AudioOutputConfig{});
    // A configuration error on the retry is returned in place of the first build error.
    if (!retry) return std::unexpected(retry.error());
    built = build_output_stream_for_format(*fallback_device, stream_config(*retry), retry->sample_format, shared);
    if (!built)
      return std::unexpected(
          AudioOutputError{AudioOutputError::Kind::BuildDefaultStream, {}, built.error().message});
    // The info is rebuilt for the default device, and fallback is always true.
    info = OutputInfo{default_id, name, retry->buffer_size, retry->sample_rate, retry->channels, true};
  }

  if (auto played = built->stream->play(); !played)
    return std::unexpected(AudioOutputError{AudioOutputError::Kind::PlayStream, {}, played.error().message});

  slog::info(kStreamTarget,
             fmt::format("Audio output ready: host={} device=\"{}\" rate={}Hz channels={} buffer={} fallback={}",
                         info.host_name, info.device_name, info.sample_rate, info.channels,
                         buffer_debug_form(info.buffer_size), info.fallback ? "true" : "false"));
  // shared is the same object the builder received on both attempts, so the returned output and
  // the mixer read and write the same state.
  return AudioOutput(std::move(shared), std::move(built->ends), std::move(built->stream), std::move(info));
}

std::expected<AudioOutput, AudioOutputError> open_output_stream(const config::AudioOutputConfig& config) {
  return open_output_stream(host::portaudio_backend(), config);
}

}  // namespace ombrel::audio::output
