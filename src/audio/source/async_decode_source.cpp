/*
 * Runs one-shot playback's decode on its own thread and hands the samples to the mixer through a
 * single-producer ring. spawn_async_decode sizes the ring, starts decode_thread_main and records
 * the thread in the player's DecodeThreads registry. The UI side may then wait on await_prefill,
 * and the mixer pulls through AsyncDecodeSource, whose samples pass through take_ring_sample, then
 * the live envelope, then the edge fades. The thread, the source and the registry coordinate only
 * through the shared DecodeThreadFlags: stop_requested asks the thread to quit, thread_finished
 * marks the end of the stream, and returned tells the registry a join will not block.
 */
#include "audio/source/async_decode_source.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <system_error>

#include "support/numeric_rules.h"
#include "support/saturating.h"
#include "support/slog.h"
#include "support/thread_name.h"

namespace ombrel::audio {
namespace {

constexpr const char* kLogTarget = "ombrel::audio::source::async_decode";

// Decodes one sample at a time. When the ring is full it sleeps 1 ms and retries, checking
// stop_requested before each try, so a released source ends even a full-ring wait. Exceptions are
// logged here because one escaping a std::thread function would call std::terminate.
void decode_thread_main(std::unique_ptr<decoder::SampleProducer> producer, support::SpscRing<float>::Producer ring,
                        std::shared_ptr<DecodeThreadFlags> flags) {
  support::set_thread_name(kDecodeThreadName);
  try {
    while (!flags->stop_requested.load(std::memory_order_acquire)) {
      const std::optional<float> sample = producer->next_sample();
      if (!sample) break;
      float value = *sample;
      while (true) {
        if (flags->stop_requested.load(std::memory_order_acquire)) break;
        const support::PushResult pushed = ring.try_push(std::move(value));
        if (pushed == support::PushResult::pushed) break;
        // The consumer end is gone, so nothing can read further samples; setting the flag ends the
        // outer loop as well.
        if (pushed == support::PushResult::receiver_gone) {
          flags->stop_requested.store(true, std::memory_order_release);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  } catch (const std::exception& e) {
    slog::error(kLogTarget, "Decode thread failed", {{"error", std::string(e.what())}});
  } catch (...) {
    slog::error(kLogTarget, "Decode thread failed", {{"error", std::string("unknown exception")}});
  }
  producer.reset();
  // thread_finished is published only after the last push. A reader that sees it and then finds
  // the ring empty knows the stream is over.
  flags->thread_finished.store(true, std::memory_order_release);
  // Dropping the producer end lets the consumer see every pushed sample.
  ring = support::SpscRing<float>::Producer();
  // Set last, after every resource is released, so join_finished only ever joins a thread that has
  // nothing left to do but return.
  flags->returned.store(true, std::memory_order_release);
}

}  // namespace

DecodeThreads::~DecodeThreads() { join_all(); }

void DecodeThreads::add(std::thread thread, std::shared_ptr<DecodeThreadFlags> flags) {
  std::lock_guard lock(mutex_);
  threads_.push_back(Entry{std::move(thread), std::move(flags)});
}

void DecodeThreads::join_finished() {
  std::vector<Entry> done;
  {
    std::lock_guard lock(mutex_);
    // The partition puts unreturned threads first. The returned ones are moved out under the lock
    // and joined after it is released, so add and running never wait on a join.
    auto keep = std::partition(threads_.begin(), threads_.end(),
                               [](const Entry& e) { return !e.flags->returned.load(std::memory_order_acquire); });
    std::move(keep, threads_.end(), std::back_inserter(done));
    threads_.erase(keep, threads_.end());
  }
  for (Entry& e : done)
    if (e.thread.joinable()) e.thread.join();
}

void DecodeThreads::join_all() {
  std::vector<Entry> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(threads_);
  }
  // Every thread is told to stop before any join, so they wind down in parallel instead of one
  // after another.
  for (Entry& e : all) e.flags->stop_requested.store(true, std::memory_order_release);
  for (Entry& e : all)
    if (e.thread.joinable()) e.thread.join();
}

std::size_t DecodeThreads::running() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

std::size_t decode_ring_capacity(std::uint16_t channels, std::uint32_t rate, float seconds) {
  // For example, 2 channels at 44100 Hz and 1.0 s give 88200 samples. A NaN length falls back to
  // 1.0 s, and 0.005 s is raised to 0.01 s, giving 882 samples.
  float s = 1.0f;
  if (std::isfinite(seconds)) s = seconds > 0.01f ? seconds : 0.01f;
  const float samples = std::ceil(static_cast<float>(std::max<std::uint16_t>(channels, 1)) *
                                  static_cast<float>(std::max<std::uint32_t>(rate, 1)) * s);
  const auto capacity = support::saturating_cast<std::uint64_t>(samples);
  return static_cast<std::size_t>(std::max<std::uint64_t>(capacity, 1));
}

std::uint64_t prefill_target(std::uint16_t channels, std::uint32_t rate) {
  // For example, 2 channels at 48000 Hz give ceil(480.0) = 480 samples. A zero rate counts as 1,
  // so ceil(0.005) = 1.
  const double samples = std::ceil(static_cast<double>(std::max<std::uint16_t>(channels, 1)) *
                                   static_cast<double>(std::max<std::uint32_t>(rate, 1)) * 0.005);
  return support::saturating_cast<std::uint64_t>(samples);
}

AsyncDecodeHandle spawn_async_decode(std::unique_ptr<decoder::SampleProducer> producer, float seconds,
                                     DecodeThreads& threads) {
  AsyncDecodeHandle handle;
  handle.sample_rate = producer->sample_rate();
  handle.channels = producer->channels();
  auto [tx, rx] = support::SpscRing<float>::create(decode_ring_capacity(handle.channels, handle.sample_rate, seconds));
  handle.ring = std::move(rx);
  handle.flags = std::make_shared<DecodeThreadFlags>();
  try {
    std::thread thread(decode_thread_main, std::move(producer), std::move(tx), handle.flags);
    threads.add(std::move(thread), handle.flags);
  } catch (const std::system_error& e) {
    // The source built on this handle ends at its first sample.
    slog::error(kLogTarget, "Decode thread could not be started", {{"error", std::string(e.what())}});
    // Nothing is registered for joining. The source sees thread_finished with an empty ring and
    // ends at its first pull.
    handle.flags->thread_finished.store(true);
    handle.flags->returned.store(true);
  }
  return handle;
}

std::size_t await_prefill(const AsyncDecodeHandle& handle, std::uint64_t target, std::chrono::nanoseconds deadline,
                          DecodeThreads& threads) {
  // A zero target returns at once without sleeping.
  if (target == 0) return handle.ring.size();
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    const std::size_t count = handle.ring.size();
    if (count >= target) return count;
    if (handle.flags->thread_finished.load(std::memory_order_acquire)) {
      threads.join_finished();
      // The count is re-read because the thread's final pushes may have landed after the earlier
      // look.
      return handle.ring.size();
    }
    if (std::chrono::steady_clock::now() >= until) return count;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

EdgeFades make_edge_fades(float fade_seconds, float range_seconds, std::uint16_t channels, std::uint32_t rate) {
  EdgeFades f;
  f.sample_rate = rate;
  f.channels = channels;
  f.fade_seconds = fade_seconds;
  // The fade-out starts fade_seconds before the range end. For example, a 0.002 s fade over 1.0 s
  // starts fading out at 0.998 s.
  f.fade_out = EdgeFades::FadeOut{range_seconds, 0.0f < fade_seconds && fade_seconds < range_seconds,
                                  range_seconds - fade_seconds};
  return f;
}

EdgeFades edge_fades_for_range(std::uint64_t remaining, std::uint16_t channels, std::uint32_t rate,
                               float stop_fade_seconds) {
  const std::uint64_t c = std::max<std::uint16_t>(channels, 1);
  // Frames are rounded up, so 5 interleaved stereo samples count as 3 frames.
  const std::uint64_t frames = remaining / c + (remaining % c != 0 ? 1 : 0);
  const float end_seconds = static_cast<float>(frames) / static_cast<float>(std::max<std::uint32_t>(rate, 1));
  // Capping the fade at half the range keeps the fade-in and fade-out from overlapping. For
  // example, 96 stereo samples at 48000 Hz last 0.001 s, so a 0.002 s stop fade shrinks to 0.0005
  // s. The small floor keeps the fade positive even for an empty range.
  const float half_range = std::max(end_seconds, 0x1p-23f) / 2.0f;
  return make_edge_fades(std::min(stop_fade_seconds, half_range), end_seconds, channels, rate);
}

float edge_fade_gain(EdgeFades& f) {
  // t is this sample's time, measured before the counter advances. Each interleaved sample adds
  // 1/(channels*rate). For example, at stereo 48000 Hz sample 96 has t = 0.001, which gives a gain
  // of 0.5 under a 0.002 s fade.
  float t = 0.0f;
  if (f.channels != 0 && f.sample_rate != 0)
    t = static_cast<float>(f.edge_samples) / (static_cast<float>(f.channels) * static_cast<float>(f.sample_rate));
  // The counter advances even when there is no fade, so time stays tied to the samples consumed.
  f.edge_samples = support::saturating_add<std::uint64_t>(f.edge_samples, 1);
  if (!(f.fade_seconds > 0.0f)) return 1.0f;
  float g = t < f.fade_seconds ? support::clamp_nan_to_low(t / f.fade_seconds, 0.0f, 1.0f) : 1.0f;
  if (f.fade_out && f.fade_out->enabled && t > f.fade_out->start_seconds)
    g *= support::clamp_nan_to_low((f.fade_out->end_seconds - t) / f.fade_seconds, 0.0f, 1.0f);
  return g;
}

// Until the decode thread's first sample arrives the source plays silence
// that is not part of the range: it counts against neither the range's
// length nor its fades and envelope, so a slow start delays the range
// instead of cutting off its beginning and its fade-in. Only a stream that
// has started counts an empty ring against the range.
bool waiting_for_first_sample(AsyncDecodeSource& s) {
  // started_ latches, so after the first sample a later empty ring no longer counts as waiting.
  if (s.started_ || s.ended_) return false;
  if (s.handle_.ring.size() != 0 || s.handle_.flags->thread_finished.load(std::memory_order_acquire)) {
    s.started_ = true;
    return false;
  }
  // With nothing left to play, this returns false so take_ring_sample can end the source.
  return s.remaining_ != 0;
}

// The next sample of the range before any gain: from the ring, silence when
// it is empty, none once the range or the stream is over.
std::optional<float> take_ring_sample(AsyncDecodeSource& s) {
  if (s.ended_) return std::nullopt;
  if (s.remaining_ == 0) {
    s.ended_ = true;
    return std::nullopt;
  }
  // The decrement comes before the pop, so underrun silence uses up range length just as a real
  // sample would.
  --s.remaining_;
  if (auto popped = s.handle_.ring.try_pop()) return *popped;
  if (s.handle_.flags->thread_finished.load(std::memory_order_acquire)) {
    // The thread's last pushes may have landed after the first look; after
    // its finished flag nothing more comes. It is joined from the UI side,
    // never here.
    auto last = s.handle_.ring.try_pop();
    if (!last) {
      s.ended_ = true;
      return std::nullopt;
    }
    return *last;
  }
  // Underrun: silence stands in for the sample, and the stream carries on.
  return 0.0f;
}

std::optional<float> async_decode_next(AsyncDecodeSource& s) {
  // Pre-start silence skips the envelope and take_ring_sample, so neither the range count nor the
  // edge-fade counter advances.
  if (waiting_for_first_sample(s)) return 0.0f;
  std::optional<float> sample = take_ring_sample(s);
  if (!sample) return std::nullopt;
  *sample *= live_envelope_gain(s.envelope_);
  *sample *= edge_fade_gain(s.edge_fades_);
  return sample;
}

std::size_t async_decode_next_block(AsyncDecodeSource& s, std::span<float> out) {
  if (waiting_for_first_sample(s)) {
    std::fill(out.begin(), out.end(), 0.0f);
    return out.size();
  }
  std::size_t n = 0;
  while (n < out.size()) {
    const std::optional<float> sample = take_ring_sample(s);
    if (!sample) break;
    out[n++] = *sample;
  }
  // Only the n samples taken get the envelope and the fades. Past n the buffer is left unwritten,
  // and the return value tells the caller where the data ends.
  const std::span<float> taken = out.first(n);
  apply_live_envelope(s.envelope_, taken);
  for (float& sample : taken) sample *= edge_fade_gain(s.edge_fades_);
  return n;
}

std::optional<float> AsyncDecodeSource::next() { return async_decode_next(*this); }
std::size_t AsyncDecodeSource::next_block(std::span<float> out) { return async_decode_next_block(*this, out); }

std::optional<std::chrono::nanoseconds> AsyncDecodeSource::total_duration() const {
  const std::uint64_t c = std::max<std::uint16_t>(handle_.channels, 1);
  // For example, stereo 48000 Hz with 96001 samples left is 48001 frames, which gives 1 s plus
  // 20833 ns. Splitting off whole seconds keeps frames times 1e9 from overflowing on long ranges.
  const std::uint64_t frames = remaining_ / c + (remaining_ % c != 0 ? 1 : 0);
  const std::uint64_t rate = std::max<std::uint32_t>(handle_.sample_rate, 1);
  const std::uint64_t secs = frames / rate;
  const std::uint64_t nanos = (frames % rate) * 1'000'000'000ull / rate;
  return std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos);
}

}  // namespace ombrel::audio
