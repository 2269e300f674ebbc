// The PortAudio back end.
//
// PortAudio reads the system's devices once, when it is initialised, and
// shutting it down closes every open stream; so it is initialised afresh on
// `refresh` only while none of our streams is open, and otherwise the last
// snapshot serves. It reports no configuration ranges and converts formats
// itself, so a device's ranges are its probed rates at its default channel
// count in 32-bit float, with no buffer-size range.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "audio/host/host.h"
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

void install_library_message_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(&alsa_error_handler);
    jack_set_error_function(&jack_message_handler);
    jack_set_info_function(&jack_message_handler);
  });
}

HostError pa_error(PaError code) {
  std::string text = Pa_GetErrorText(code);
  if (code == paUnanticipatedHostError) {
    const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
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

class PortAudioBackend;

// Samples of scratch reserved per channel for the packed 24-bit format, so
// the callback does not allocate for any usual buffer size.
constexpr std::size_t kReservedFrames = 8192;

class PortAudioStream final : public OutputStream {
 public:
  PortAudioStream(std::atomic<int>& open_streams, std::unique_ptr<DataCallback> callback, ErrorCallback on_error,
                  std::uint16_t channels, bool packed24)
      : open_streams_(open_streams),
        callback_(std::move(callback)),
        on_error_(std::move(on_error)),
        channels_(channels),
        packed24_(packed24) {
    if (packed24_) container_.reserve(kReservedFrames * std::max<std::size_t>(channels_, 1));
    open_streams_.fetch_add(1);
  }

  ~PortAudioStream() override {
    closing_.store(true);
    if (stream_ && stopped_by_itself()) {
      // The stream already stopped by itself, so no callback runs any more.
      // When its server went away (JACK), closing it waits for that server
      // for ever: the handle is left open instead, and still counts as an
      // open stream, so PortAudio is never shut down over it either.
      callback_.reset();
      return;
    }
    // Closing stops the callbacks first; the data callback and its state go
    // only after that.
    if (stream_) Pa_CloseStream(stream_);
    callback_.reset();
    open_streams_.fetch_sub(1);
  }

  std::expected<void, HostError> play() override {
    const PaError err = Pa_StartStream(stream_);
    if (err != paNoError) return std::unexpected(pa_error(err));
    started_ = true;
    return {};
  }

  void poll() override {
    if (!started_ || reported_stop_ || closing_.load()) return;
    if (stopped_by_itself()) {
      reported_stop_ = true;
      if (on_error_) on_error_(HostError{"stream stopped unexpectedly", true});
    }
  }

  bool stopped_by_itself() {
    return started_ && (reported_stop_ || finished_.load() || Pa_IsStreamActive(stream_) == 0);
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
  std::atomic<int>& open_streams_;
  std::unique_ptr<DataCallback> callback_;
  ErrorCallback on_error_;
  std::uint16_t channels_;
  bool packed24_;
  std::vector<std::int32_t> container_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> finished_{false};
  bool started_ = false;
  bool reported_stop_ = false;
};

class PortAudioDevice final : public OutputDevice {
 public:
  PortAudioDevice(std::atomic<int>& open_streams, PaDeviceIndex index) : open_streams_(open_streams), index_(index) {}

  std::expected<std::string, HostError> name() const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info || !info->name) return std::unexpected(pa_error(paInvalidDevice));
    return std::string(info->name);
  }

  std::expected<DefaultOutputConfig, HostError> default_output_config() const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return std::unexpected(pa_error(paInvalidDevice));
    if (info->maxOutputChannels <= 0) return std::unexpected(pa_error(paInvalidChannelCount));
    return DefaultOutputConfig{support::saturating_round<std::uint32_t>(info->defaultSampleRate), default_channels(*info),
                               OutputSampleFormat::F32};
  }

  std::expected<std::vector<OutputConfigRange>, HostError> supported_output_configs(
      std::span<const std::uint32_t> wanted_rates) const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return std::unexpected(pa_error(paInvalidDevice));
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
      if (Pa_IsFormatSupported(nullptr, &params, rate) == paFormatIsSupported)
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
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return std::unexpected(pa_error(paInvalidDevice));
    auto stream = std::make_unique<PortAudioStream>(open_streams_, std::move(callback), std::move(on_error),
                                                    config.channels, format == OutputSampleFormat::I24);
    const PaStreamParameters params = parameters(*info, config.channels, *sample_format);
    // The callback clamps and converts every sample itself.
    const PaError err =
        Pa_OpenStream(&stream->stream_, nullptr, &params, config.sample_rate,
                      config.buffer_frames ? *config.buffer_frames : paFramesPerBufferUnspecified,
                      paClipOff | paDitherOff, &PortAudioStream::data_callback, stream.get());
    if (err != paNoError) {
      stream->stream_ = nullptr;
      return std::unexpected(pa_error(err));
    }
    Pa_SetStreamFinishedCallback(stream->stream_, &PortAudioStream::finished_callback);
    return stream;
  }

 private:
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

  std::atomic<int>& open_streams_;
  PaDeviceIndex index_;
};

class PortAudioHost final : public AudioHost {
 public:
  PortAudioHost(std::atomic<int>& open_streams, PaHostApiIndex index, std::string id)
      : open_streams_(open_streams), index_(index), id_(std::move(id)) {}

  std::string id() const override { return id_; }

  std::unique_ptr<OutputDevice> default_output_device() override {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(index_);
    if (!info || info->defaultOutputDevice == paNoDevice) return nullptr;
    return std::make_unique<PortAudioDevice>(open_streams_, info->defaultOutputDevice);
  }

  std::expected<std::vector<std::unique_ptr<OutputDevice>>, HostError> output_devices() override {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(index_);
    if (!info) return std::unexpected(pa_error(paInvalidHostApi));
    std::vector<std::unique_ptr<OutputDevice>> devices;
    for (int i = 0; i < info->deviceCount; ++i) {
      const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(index_, i);
      if (device < 0) return std::unexpected(pa_error(device));
      const PaDeviceInfo* dev = Pa_GetDeviceInfo(device);
      if (dev && dev->maxOutputChannels > 0) devices.push_back(std::make_unique<PortAudioDevice>(open_streams_, device));
    }
    return devices;
  }

 private:
  std::atomic<int>& open_streams_;
  PaHostApiIndex index_;
  std::string id_;
};

class PortAudioBackend final : public AudioBackend {
 public:
  ~PortAudioBackend() override {
    // Left to process exit: streams of static objects may still be open.
  }

  void refresh() override {
    if (initialised_ && open_streams_.load() != 0) return;
    if (initialised_) Pa_Terminate();
    initialised_ = false;
    initialise();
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
    if (initialised_) {
      const PaHostApiIndex def = Pa_GetDefaultHostApi();
      for (const auto& [index, id] : hosts)
        if (index == def) return id;
    }
    return hosts.empty() ? std::string() : hosts.front().second;
  }

  std::expected<std::unique_ptr<AudioHost>, HostError> host(std::string_view id) override {
    ensure_initialised();
    if (!initialised_) return std::unexpected(init_error_);
    for (const auto& [index, host_id] : offered_hosts())
      if (host_id == id) return std::make_unique<PortAudioHost>(open_streams_, index, host_id);
    return std::unexpected(pa_error(paHostApiNotFound));
  }

 private:
  void ensure_initialised() {
    if (!initialised_) initialise();
  }
  void initialise() {
    install_library_message_handlers();
    const PaError err = Pa_Initialize();
    initialised_ = err == paNoError;
    if (!initialised_) {
      init_error_ = pa_error(err);
      slog::debug(kLogTarget, "PortAudio initialisation failed", {{"error", init_error_.message}});
    }
  }
  std::vector<std::pair<PaHostApiIndex, std::string>> offered_hosts() const {
    std::vector<std::pair<PaHostApiIndex, std::string>> hosts;
    if (!initialised_) return hosts;
    const PaHostApiIndex count = Pa_GetHostApiCount();
    for (PaHostApiIndex i = 0; i < count; ++i) {
      const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
      if (!info) continue;
      if (std::optional<std::string> id = host_id_for(info->type)) hosts.emplace_back(i, std::move(*id));
    }
    return hosts;
  }

  bool initialised_ = false;
  HostError init_error_;
  std::atomic<int> open_streams_{0};
};

}  // namespace

AudioBackend& portaudio_backend() {
  static PortAudioBackend* backend = new PortAudioBackend();  // lives until exit
  return *backend;
}

}  // namespace ombrel::audio::host
