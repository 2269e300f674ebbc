/*
 * Builds the lists shown in the audio settings window from a host::AudioBackend: the hosts it can
 * open, the named output devices of one host with the default marked, and the rates from a fixed
 * candidate set that a device supports. Device and rate lists go through the same host and device
 * selection used when opening a stream, so an unknown host id fails the same way, and an unknown
 * device name falls back to the host's default device just as it would on opening. The overloads
 * without a backend argument use the PortAudio back end.
 */
#include "audio/output/choices.h"

#include <utf8proc.h>

#include <algorithm>

#include "support/text.h"

namespace ombrel::audio::output {
namespace {

// Upper-cases one code point at a time through utf8proc, so "é" becomes "É"; a byte that does not
// start valid UTF-8 is copied unchanged and the scan moves on by one byte.
std::string unicode_upper(std::string_view text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t pos = 0;
  const auto len = static_cast<utf8proc_ssize_t>(text.size());
  while (pos < len) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes + pos, len - pos, &cp);
    if (n <= 0) {  // not UTF-8: keep the byte
      out.push_back(text[static_cast<std::size_t>(pos)]);
      ++pos;
      continue;
    }
    // A UTF-8 encoded code point takes at most four bytes.
    utf8proc_uint8_t buf[4];
    const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_toupper(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
    pos += n;
  }
  return out;
}

}  // namespace

// The comparison ignores case, so "alsa" and "Alsa" both give "ALSA"; any other id is upper-cased,
// so "pulse" becomes "PULSE".
std::string host_display_label(std::string_view id) {
  const std::string lower = support::ascii_lower(id);
  if (lower == "coreaudio") return "Core Audio";
  if (lower == "wasapi") return "WASAPI";
  if (lower == "asio") return "ASIO";
  if (lower == "alsa") return "ALSA";
  if (lower == "jack") return "JACK";
  return unicode_upper(id);
}

std::vector<OutputHostEntry> list_output_hosts(host::AudioBackend& backend) {
  // Refreshed first, so the list reflects the devices present now.
  backend.refresh();
  const std::string default_id = backend.default_host_id();
  std::vector<OutputHostEntry> entries;
  for (const std::string& id : backend.host_ids()) {
    // Ids the back end lists but cannot open are left out.
    if (!backend.host(id)) continue;
    entries.push_back(OutputHostEntry{id, host_display_label(id), id == default_id});
  }
  return entries;
}

std::expected<std::vector<OutputDeviceEntry>, AudioOutputError> list_output_devices(host::AudioBackend& backend,
                                                                                    const std::string& host_id) {
  auto host = select_output_host(backend, host_id);
  if (!host) return std::unexpected(host.error());
  // With no default device, or one whose name cannot be read, kSystemDefaultName is compared
  // instead, and only a device carrying that exact name is marked.
  std::string default_name = kSystemDefaultName;
  if (auto device = host->host->default_output_device())
    default_name = read_device_name(*device).value_or(kSystemDefaultName);
  auto devices = host->host->output_devices();
  if (!devices)
    return std::unexpected(AudioOutputError{AudioOutputError::Kind::ListDevices, {}, devices.error().message});
  std::vector<OutputDeviceEntry> entries;
  for (const auto& device : *devices) {
    std::optional<std::string> name = read_device_name(*device);
    // Devices whose names cannot be read are not listed.
    if (!name) continue;
    // The default is matched by name, so every device sharing the default's name gets marked.
    const bool is_default = *name == default_name;
    entries.push_back(OutputDeviceEntry{host->id, std::move(*name), is_default});
  }
  return entries;
}

std::expected<std::vector<std::uint32_t>, AudioOutputError> list_output_sample_rates(host::AudioBackend& backend,
                                                                                     const std::string& host_id,
                                                                                     const std::string& device_name) {
  auto host = select_output_host(backend, host_id);
  if (!host) return std::unexpected(host.error());
  auto device = select_output_device(*host->host, device_name);
  if (!device) return std::unexpected(device.error());
  const auto ranges = device->device->supported_output_configs();
  if (!ranges)
    return std::unexpected(AudioOutputError{AudioOutputError::Kind::SupportedConfigs, host->id, ranges.error().message});
  std::vector<std::uint32_t> rates;
  // Every candidate rate inside any range is kept; overlapping ranges such as 44100–48000 and
  // 48000–96000 both yield 48000, and the duplicate is removed below.
  for (const auto& range : *ranges)
    for (const std::uint32_t c : host::kCandidateSampleRates)
      if (range.min_sample_rate <= c && c <= range.max_sample_rate) rates.push_back(c);
  // When no candidate fits, the device's default rate is the only entry; if that cannot be read
  // either, the list comes back empty.
  if (rates.empty())
    if (const auto defaults = device->device->default_output_config()) rates.push_back(defaults->sample_rate);
  std::sort(rates.begin(), rates.end());
  rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
  return rates;
}

std::vector<OutputHostEntry> list_output_hosts() { return list_output_hosts(host::portaudio_backend()); }
std::expected<std::vector<OutputDeviceEntry>, AudioOutputError> list_output_devices(const std::string& host_id) {
  return list_output_devices(host::portaudio_backend(), host_id);
}
std::expected<std::vector<std::uint32_t>, AudioOutputError> list_output_sample_rates(const std::string& host_id,
                                                                                     const std::string& device_name) {
  return list_output_sample_rates(host::portaudio_backend(), host_id, device_name);
}

}  // namespace ombrel::audio::output
