// The device side of the output: the mixer run by every data callback.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "audio/output/stream.h"
#include "support/slog.h"

namespace ombrel::audio::output {

void MessageSlot::publish(std::string_view text) {
  Text t;
  std::size_t length = std::min(text.size(), kMessageTextCapacity);
  // Cut at a character boundary: never keep half of a UTF-8 sequence.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  t.number = ++published_;
  t.length = static_cast<std::uint32_t>(length);
  std::memcpy(t.bytes, text.data(), length);
  text_.store(t);
}

std::optional<std::string> MessageSlot::take() {
  Text t;
  if (!text_.try_load(t)) t = text_.load();
  if (t.number == 0 || t.number == taken_) return std::nullopt;
  taken_ = t.number;
  return std::string(t.bytes, t.length);
}

MixerState::~MixerState() {
  // Sources still here go with the stream, on the thread that drops it.
  for (ActiveSource& entry : sources)
    if (entry.source && !entry.leaving) entry.source->release();
}

std::pair<MixerState, MixerEnds> create_mixer(std::shared_ptr<OutputShared> shared, std::uint16_t channels) {
  auto [command_tx, command_rx] = support::SpscRing<AudioCommand>::create(kCommandQueueCapacity);
  auto [leaving_tx, leaving_rx] = support::SpscRing<BoxedSource>::create(kLeavingRingCapacity);
  auto messages = std::make_shared<MessageSlot>();
  MixerState state;
  state.commands = std::move(command_rx);
  state.messages = messages;
  state.leaving = std::move(leaving_tx);
  state.sources.reserve(kReservedSources);
  state.current_generation = shared->generation.load(std::memory_order_acquire);
  state.shared = std::move(shared);
  state.scratch.reserve(kReservedScratchFrames * std::max<std::size_t>(channels, 1));
  return {std::move(state), MixerEnds{std::move(command_tx), std::move(messages), std::move(leaving_rx)}};
}

float sanitize_gain(float gain) { return (std::isfinite(gain) && gain > 0.0f) ? gain : 0.0f; }

void log_stream_error(const host::HostError& error) {
  slog::error(kBuilderTarget, "Stream error: " + error.message);
}

namespace {

// Hands a released source to the UI side; false when the ring is full (the
// caller keeps it for a later try).
bool hand_back(MixerState& state, BoxedSource& source) {
  if (!state.leaving.valid()) {
    source.reset();
    return true;
  }
  switch (state.leaving.try_push(std::move(source))) {
    case support::PushResult::pushed: return true;
    case support::PushResult::full: return false;
    case support::PushResult::receiver_gone:
      // The output is being dropped: nobody else can destroy it.
      source.reset();
      return true;
  }
  return false;
}

// Marks a listed source as done: released now, handed back when there is room.
void retire(ActiveSource& entry) {
  if (!entry.leaving) {
    entry.leaving = true;
    entry.source->release();
  }
}

// Removes the retired entries that fit into the ring, keeping the order of
// the rest.
void compact(MixerState& state) {
  auto& list = state.sources;
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].leaving && hand_back(state, list[i].source)) continue;
    if (out != i) list[out] = std::move(list[i]);
    ++out;
  }
  while (list.size() > out) list.pop_back();
}

void drop_stale(MixerState& state, BoxedSource source) {
  source->release();
  if (hand_back(state, source)) return;
  state.sources.push_back(ActiveSource{std::move(source), 0.0f, true});
}

std::size_t playing_count(const MixerState& state) {
  return static_cast<std::size_t>(
      std::count_if(state.sources.begin(), state.sources.end(), [](const ActiveSource& e) { return !e.leaving; }));
}

}  // namespace

void clear_mixer_sources(MixerState& state, std::uint64_t generation) {
  for (ActiveSource& entry : state.sources) retire(entry);
  compact(state);
  state.current_generation = generation;
}

void mix_active_sources(MixerState& state, float volume, std::span<float> buffer, std::optional<std::string>& pending) {
  if (buffer.empty()) return;
  bool any_ended = false;
  // Each source is read a piece at a time into this buffer on the stack, so
  // its chain runs once per piece rather than once per sample.
  std::array<float, kMixPieceSamples> piece;
  for (ActiveSource& entry : state.sources) {
    if (entry.leaving) continue;
    const float f = volume * entry.gain;
    PlaybackSource& source = *entry.source;
    for (std::size_t at = 0; at < buffer.size(); at += piece.size()) {
      const std::size_t want = std::min(piece.size(), buffer.size() - at);
      const std::size_t got = source.next_block(std::span<float>(piece.data(), want));
      float* slots = buffer.data() + at;
      for (std::size_t i = 0; i < got; ++i) slots[i] += piece[i] * f;
      if (got < want) {
        if (std::optional<std::string> text = source.take_error()) pending = std::move(text);
        retire(entry);
        any_ended = true;
        break;
      }
    }
  }
  if (any_ended) compact(state);
}

void mix_output_callback(MixerState& state, std::span<float> buffer) {
  OutputShared& shared = *state.shared;
  // Sources that found no room in the ring last time try again first.
  compact(state);

  if (shared.clear_pending.exchange(false, std::memory_order_acq_rel))
    clear_mixer_sources(state, shared.generation.load(std::memory_order_acquire));

  for (std::size_t taken = 0; taken < kCommandsPerCallback; ++taken) {
    std::expected<AudioCommand, support::PopError> command = state.commands.try_pop();
    if (!command) break;
    if (auto* clear = std::get_if<audio_command::Clear>(&*command)) {
      if (clear->generation >= state.current_generation) clear_mixer_sources(state, clear->generation);
      continue;
    }
    auto& add = std::get<audio_command::Add>(*command);
    if (!add.source) continue;
    if (add.generation < state.current_generation) {
      drop_stale(state, std::move(add.source));
      continue;
    }
    if (add.generation > state.current_generation) clear_mixer_sources(state, add.generation);
    state.sources.push_back(ActiveSource{std::move(add.source), sanitize_gain(add.gain), false});
  }

  const float volume = shared.master_volume();
  std::fill(buffer.begin(), buffer.end(), 0.0f);
  std::optional<std::string> pending;
  mix_active_sources(state, volume, buffer, pending);
  shared.active_sources.store(playing_count(state), std::memory_order_release);
  if (pending) state.messages->publish(*pending);
}

}  // namespace ombrel::audio::output
