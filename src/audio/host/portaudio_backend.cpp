// The PortAudio back end.
//
// PortAudio reads the system's devices once, when it is initialised, and
// shutting it down closes every open stream; so it is initialised afresh on
// `refresh` only while none of our streams is open, and otherwise the last
// snapshot serves. A stream that stopped by itself because its server went
// away can never be closed (PortAudio blocks for good in trying), so it no
// longer counts as open: the copy of the library that holds it is left alone
// and a fresh copy is initialised in its place (see portaudio_library.h).
// It reports no configuration ranges and converts formats itself, so a
// device's ranges are its probed rates at its default channel count in
// 32-bit float, with no buffer-size range.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "audio/host/host.h"
#include "audio/host/portaudio_library.h"
#include "support/saturating.h"
#include "support/slog.h"

namespace ombrel::audio::host {
namespace {

constexpr const char* kLogTarget = "ombrel::audio::host::portaudio";

// ALSA and JACK print start-up noise on standard error when no hardware or
// server is there; it goes to debug logging instead.
void alsa_error_handler(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  slog::debug(kLogTarget, "ALSA message",
              {{"text", std::string(text)}, {"file", std::string(file ? file : "")}, {"line", line},
               {"function", std::string(function ? function : "")}, {"err", err}});
}

void jack_message_handler(const char* text) { slog::debug(kLogTarget, "JACK message", {{"text", std::string(text ? text : "")}}); }

using portaudio::Library;

void install_library_message_handlers(const Library& pa) {
  if (pa.snd_lib_error_set_handler) pa.snd_lib_error_set_handler(&alsa_error_handler);
  if (pa.jack_set_error_function) pa.jack_set_error_function(&jack_message_handler);
  if (pa.jack_set_info_function) pa.jack_set_info_function(&jack_message_handler);
}

class PortAudioStream;

// One copy of PortAudio, and the streams opened through it.
struct Instance {
  explicit Instance(const Library& library) : pa(library) {}
  const Library pa;
  bool initialised = false;
  bool handlers_installed = false;
  HostError init_error;
  // Streams that will be closed when dropped.
  std::atomic<int> open_streams{0};
  // Streams that stopped by themselves and are left open for good.
  std::atomic<int> stuck_streams{0};
  // The JACK client's name; PortAudio keeps the pointer it is given.
  std::string jack_client_name;
  // The streams alive, so a refresh can find those that stopped by
  // themselves while nothing polled them.
  std::mutex streams_mutex;
  std::vector<PortAudioStream*> streams;
};

HostError pa_error(const Library& pa, PaError code) {
  std::string text = pa.Pa_GetErrorText(code);
  if (code == paUnanticipatedHostError) {
    const PaHostErrorInfo* info = pa.Pa_GetLastHostErrorInfo();
    if (info && info->errorText && info->errorText[0] != '\0') text += std::string(": ") + info->errorText;
  }
  return HostError{std::move(text)};
}

std::optional<std::string> host_id_for(PaHostApiTypeId type) {
  switch (type) {
    case paALSA: return "Alsa";
    case paJACK: return "Jack";
    case paWASAPI: return "Wasapi";
    case paASIO: return "Asio";
    case paCoreAudio: return "CoreAudio";
    default: return std::nullopt;
  }
}

std::optional<PaSampleFormat> pa_format(OutputSampleFormat format) {
  switch (format) {
    case OutputSampleFormat::F32: return paFloat32;
    case OutputSampleFormat::I32: return paInt32;
    case OutputSampleFormat::I24: return paInt24;
    case OutputSampleFormat::I16: return paInt16;
    case OutputSampleFormat::I8: return paInt8;
    case OutputSampleFormat::U8: return paUInt8;
    default: return std::nullopt;
  }
}

// Samples of scratch reserved per channel for the packed 24-bit format, so
// the callback does not allocate for any usual buffer size.
constexpr std::size_t kReservedFrames = 8192;

class PortAudioStream final : public OutputStream {
 public:
  PortAudioStream(std::shared_ptr<Instance> instance, std::unique_ptr<DataCallback> callback, ErrorCallback on_error,
                  std::uint16_t channels, bool packed24)
      : instance_(std::move(instance)),
        callback_(std::move(callback)),
        on_error_(std::move(on_error)),
        channels_(channels),
        packed24_(packed24) {
    if (packed24_) container_.reserve(kReservedFrames * std::max<std::size_t>(channels_, 1));
    instance_->open_streams.fetch_add(1);
    const std::lock_guard lock(instance_->streams_mutex);
    instance_->streams.push_back(this);
  }

  ~PortAudioStream() override {
    closing_.store(true);
    {
      const std::lock_guard lock(instance_->streams_mutex);
      std::erase(instance_->streams, this);
    }
    if (stream_ && stopped_by_itself()) {
      // The stream already stopped by itself, so no callback runs any more.
      // When its server went away (JACK), closing it waits for that server
      // for ever: the handle is left open instead, and its copy of PortAudio
      // is never shut down over it.
      retire();
      callback_.reset();
      return;
    }
    // Closing stops the callbacks first; the data callback and its state go
    // only after that.
    if (stream_) instance_->pa.Pa_CloseStream(stream_);
    callback_.reset();
    instance_->open_streams.fetch_sub(1);
  }

  std::expected<void, HostError> play() override {
    const PaError err = instance_->pa.Pa_StartStream(stream_);
    if (err != paNoError) return std::unexpected(pa_error(instance_->pa, err));
    started_.store(true);
    return {};
  }

  void poll() override {
    if (!started_ || reported_stop_ || closing_.load()) return;
    if (stopped_by_itself()) {
      reported_stop_ = true;
      retire();
      if (on_error_) on_error_(HostError{"stream stopped unexpectedly", true});
    }
  }

  bool stopped_by_itself() { return reported_stop_ || retired_.load() || has_stopped(); }

  // For a refresh, under the instance's stream lock: a stream that stopped
  // by itself no longer counts as open. Its error is still reported by poll.
  void retire_if_stopped() {
    if (!closing_.load() && has_stopped()) retire();
  }

  static int data_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                           PaStreamCallbackFlags, void* user) {
    auto& self = *static_cast<PortAudioStream*>(user);
    const std::size_t samples = static_cast<std::size_t>(frames) * self.channels_;
    if (!self.packed24_) {
      self.callback_->fill(output, samples);
      return paContinue;
    }
    // 24-bit values come in 32-bit containers from the callback; PortAudio
    // takes them packed into three bytes, low byte first.
    if (self.container_.size() < samples) self.container_.resize(samples);
    self.callback_->fill(self.container_.data(), samples);
    auto* out = static_cast<unsigned char*>(output);
    for (std::size_t i = 0; i < samples; ++i) {
      const auto v = static_cast<std::uint32_t>(self.container_[i]);
      out[3 * i] = static_cast<unsigned char>(v & 0xFF);
      out[3 * i + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
      out[3 * i + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    }
    return paContinue;
  }

  static void finished_callback(void* user) {
    auto& self = *static_cast<PortAudioStream*>(user);
    if (!self.closing_.load()) self.finished_.store(true);
  }

  PaStream* stream_ = nullptr;

 private:
  // Counts the stream as stuck rather than open, once, so the next refresh
  // initialises a fresh copy of PortAudio instead of waiting for this one.
  void retire() {
    if (retired_.exchange(true)) return;
    instance_->stuck_streams.fetch_add(1);
    instance_->open_streams.fetch_sub(1);
  }

  // Started, and no longer playing (the library says so, or told us).
  bool has_stopped() {
    return started_.load() && (finished_.load() || instance_->pa.Pa_IsStreamActive(stream_) == 0);
  }

  std::shared_ptr<Instance> instance_;
  std::unique_ptr<DataCallback> callback_;
  ErrorCallback on_error_;
  std::uint16_t channels_;
  bool packed24_;
  std::vector<std::int32_t> container_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> started_{false};
  bool reported_stop_ = false;
  std::atomic<bool> retired_{false};
};

class PortAudioDevice final : public OutputDevice {
 public:
  PortAudioDevice(std::shared_ptr<Instance> instance, PaDeviceIndex index) : instance_(std::move(instance)), index_(index) {}

  std::expected<std::string, HostError> name() const override {
    const PaDeviceInfo* info = pa().Pa_GetDeviceInfo(index_);
    if (!info || !info->name) return std::unexpected(pa_error(pa(), paInvalidDevice));
    return std::string(info->name);
  }

  std::expected<DefaultOutputConfig, HostError> default_output_config() const override {
    const PaDeviceInfo* info = pa().Pa_GetDeviceInfo(index_);
    if (!info) return std::unexpected(pa_error(pa(), paInvalidDevice));
    if (info->maxOutputChannels <= 0) return std::unexpected(pa_error(pa(), paInvalidChannelCount));
    return DefaultOutputConfig{support::saturating_round<std::uint32_t>(info->defaultSampleRate), default_channels(*info),
                               OutputSampleFormat::F32};
  }

  std::expected<std::vector<OutputConfigRange>, HostError> supported_output_configs(
      std::span<const std::uint32_t> wanted_rates) const override {
    const PaDeviceInfo* info = pa().Pa_GetDeviceInfo(index_);
    if (!info) return std::unexpected(pa_error(pa(), paInvalidDevice));
    std::vector<OutputConfigRange> ranges;
    const std::uint16_t channels = default_channels(*info);
    if (channels == 0) return ranges;
    std::vector<std::uint32_t> rates(kCandidateSampleRates.begin(), kCandidateSampleRates.end());
    rates.push_back(support::saturating_round<std::uint32_t>(info->defaultSampleRate));
    rates.insert(rates.end(), wanted_rates.begin(), wanted_rates.end());
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    for (const std::uint32_t rate : rates) {
      if (rate == 0) continue;
      const PaStreamParameters params = parameters(*info, channels, paFloat32);
      if (pa().Pa_IsFormatSupported(nullptr, &params, rate) == paFormatIsSupported)
        ranges.push_back(OutputConfigRange{channels, rate, rate, std::nullopt, OutputSampleFormat::F32});
    }
    return ranges;
  }

  std::expected<std::unique_ptr<OutputStream>, HostError> build_output_stream(
      const StreamConfig& config, OutputSampleFormat format, std::unique_ptr<DataCallback> callback,
      ErrorCallback on_error) override {
    const std::optional<PaSampleFormat> sample_format = pa_format(format);
    if (!sample_format)
      return std::unexpected(
          HostError{"The sample format " + std::string(sample_format_name(format)) + " is not supported by PortAudio"});
    const PaDeviceInfo* info = pa().Pa_GetDeviceInfo(index_);
    if (!info) return std::unexpected(pa_error(pa(), paInvalidDevice));
    auto stream = std::make_unique<PortAudioStream>(instance_, std::move(callback), std::move(on_error),
                                                    config.channels, format == OutputSampleFormat::I24);
    const PaStreamParameters params = parameters(*info, config.channels, *sample_format);
    // The callback clamps and converts every sample itself.
    const PaError err =
        pa().Pa_OpenStream(&stream->stream_, nullptr, &params, config.sample_rate,
                      config.buffer_frames ? *config.buffer_frames : paFramesPerBufferUnspecified,
                      paClipOff | paDitherOff, &PortAudioStream::data_callback, stream.get());
    if (err != paNoError) {
      stream->stream_ = nullptr;
      return std::unexpected(pa_error(pa(), err));
    }
    pa().Pa_SetStreamFinishedCallback(stream->stream_, &PortAudioStream::finished_callback);
    return stream;
  }

 private:
  const Library& pa() const { return instance_->pa; }
  static std::uint16_t default_channels(const PaDeviceInfo& info) {
    return static_cast<std::uint16_t>(std::clamp(info.maxOutputChannels, 0, 2));
  }
  PaStreamParameters parameters(const PaDeviceInfo& info, std::uint16_t channels, PaSampleFormat format) const {
    PaStreamParameters p{};
    p.device = index_;
    p.channelCount = channels;
    p.sampleFormat = format;
    p.suggestedLatency = info.defaultLowOutputLatency;
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
  }

  std::shared_ptr<Instance> instance_;
  PaDeviceIndex index_;
};

class PortAudioHost final : public AudioHost {
 public:
  PortAudioHost(std::shared_ptr<Instance> instance, PaHostApiIndex index, std::string id)
      : instance_(std::move(instance)), index_(index), id_(std::move(id)) {}

  std::string id() const override { return id_; }

  std::unique_ptr<OutputDevice> default_output_device() override {
    const PaHostApiInfo* info = instance_->pa.Pa_GetHostApiInfo(index_);
    if (!info || info->defaultOutputDevice == paNoDevice) return nullptr;
    return std::make_unique<PortAudioDevice>(instance_, info->defaultOutputDevice);
  }

  std::expected<std::vector<std::unique_ptr<OutputDevice>>, HostError> output_devices() override {
    const PaHostApiInfo* info = instance_->pa.Pa_GetHostApiInfo(index_);
    if (!info) return std::unexpected(pa_error(instance_->pa, paInvalidHostApi));
    std::vector<std::unique_ptr<OutputDevice>> devices;
    for (int i = 0; i < info->deviceCount; ++i) {
      const PaDeviceIndex device = instance_->pa.Pa_HostApiDeviceIndexToDeviceIndex(index_, i);
      if (device < 0) return std::unexpected(pa_error(instance_->pa, device));
      const PaDeviceInfo* dev = instance_->pa.Pa_GetDeviceInfo(device);
      if (dev && dev->maxOutputChannels > 0) devices.push_back(std::make_unique<PortAudioDevice>(instance_, device));
    }
    return devices;
  }

 private:
  std::shared_ptr<Instance> instance_;
  PaHostApiIndex index_;
  std::string id_;
};

class PortAudioBackend final : public AudioBackend {
 public:
  ~PortAudioBackend() override {
    // Left to process exit: streams of static objects may still be open.
  }

  void refresh() override {
    if (load_error_) return;
    Instance& now = *instance_;
    {
      const std::lock_guard lock(now.streams_mutex);
      for (PortAudioStream* stream : now.streams) stream->retire_if_stopped();
    }
    if (now.initialised && now.open_streams.load() != 0) return;
    if (now.stuck_streams.load() != 0) {
      replace_instance();
      return;
    }
    if (now.initialised) now.pa.Pa_Terminate();
    now.initialised = false;
    initialise(now);
  }

  std::vector<std::string> host_ids() override {
    ensure_initialised();
    std::vector<std::string> ids;
    for (const auto& [index, id] : offered_hosts()) ids.push_back(id);
    return ids;
  }

  std::string default_host_id() override {
    ensure_initialised();
    const auto hosts = offered_hosts();
    if (usable()) {
      const PaHostApiIndex def = instance_->pa.Pa_GetDefaultHostApi();
      for (const auto& [index, id] : hosts)
        if (index == def) return id;
    }
    return hosts.empty() ? std::string() : hosts.front().second;
  }

  std::expected<std::unique_ptr<AudioHost>, HostError> host(std::string_view id) override {
    ensure_initialised();
    if (load_error_) return std::unexpected(*load_error_);
    if (!instance_->initialised) return std::unexpected(instance_->init_error);
    for (const auto& [index, host_id] : offered_hosts())
      if (host_id == id) return std::make_unique<PortAudioHost>(instance_, index, host_id);
    return std::unexpected(pa_error(instance_->pa, paHostApiNotFound));
  }

 private:
  bool usable() const { return !load_error_ && instance_->initialised; }

  void ensure_initialised() {
    if (!load_error_ && !instance_->initialised) initialise(*instance_);
  }

  void initialise(Instance& instance) {
    if (!instance.handlers_installed) {
      install_library_message_handlers(instance.pa);
      instance.handlers_installed = true;
    }
    const PaError err = instance.pa.Pa_Initialize();
    instance.initialised = err == paNoError;
    if (!instance.initialised) {
      instance.init_error = pa_error(instance.pa, err);
      slog::debug(kLogTarget, "PortAudio initialisation failed", {{"error", instance.init_error.message}});
      return;
    }
    if (!jack_client_base_.empty() || instance.pa.Pa_HostApiTypeIdToHostApiIndex(paJACK) < 0) return;
    const char* name = nullptr;
    if (instance.pa.PaJack_GetClientName(&name) == paNoError && name) jack_client_base_ = name;
  }

  // Leaves the current copy with its stuck streams and initialises a fresh
  // one. Its JACK client gets a name of its own: a client of the same name
  // would share its wake-up semaphore with the stuck copy's thread, which
  // still waits on it and would take every other wake-up.
  void replace_instance() {
    auto library = portaudio::load_fresh_library();
    if (!library) {
      load_error_ = HostError{"PortAudio could not be loaded afresh: " + library.error()};
      slog::warn(kLogTarget, "Audio output cannot come back without a restart", {{"error", load_error_->message}});
      return;
    }
    abandoned_.push_back(std::move(instance_));
    instance_ = std::make_shared<Instance>(*library);
    instance_->jack_client_name =
        (jack_client_base_.empty() ? std::string("PortAudio") : jack_client_base_) + "-" +
        std::to_string(abandoned_.size() + 1);
    instance_->pa.PaJack_SetClientName(instance_->jack_client_name.c_str());
    slog::debug(kLogTarget, "PortAudio loaded afresh after a stream stopped by itself",
                {{"copies", static_cast<std::int64_t>(abandoned_.size() + 1)}});
    initialise(*instance_);
  }

  std::vector<std::pair<PaHostApiIndex, std::string>> offered_hosts() const {
    std::vector<std::pair<PaHostApiIndex, std::string>> hosts;
    if (!usable()) return hosts;
    const PaHostApiIndex count = instance_->pa.Pa_GetHostApiCount();
    for (PaHostApiIndex i = 0; i < count; ++i) {
      const PaHostApiInfo* info = instance_->pa.Pa_GetHostApiInfo(i);
      if (!info) continue;
      if (std::optional<std::string> id = host_id_for(info->type)) hosts.emplace_back(i, std::move(*id));
    }
    return hosts;
  }

  std::shared_ptr<Instance> instance_ = std::make_shared<Instance>(portaudio::linked_library());
  // Copies left with streams that can never be closed; kept until exit.
  std::vector<std::shared_ptr<Instance>> abandoned_;
  // The first JACK client's name, which the names of later copies extend.
  std::string jack_client_base_;
  // Set when no further copy could be loaded.
  std::optional<HostError> load_error_;
};

}  // namespace

AudioBackend& portaudio_backend() {
  static PortAudioBackend* backend = new PortAudioBackend();  // lives until exit
  return *backend;
}

}  // namespace ombrel::audio::host
