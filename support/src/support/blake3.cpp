/*
 * Wraps the C BLAKE3 hasher behind a heap-held State, so the header needs no C include; blake3 is
 * the one-shot form of update then finalize, and blake3_hex renders a hash as text.
 */
#include "support/blake3.h"

#include <blake3.h>

namespace support {

struct Blake3Hasher::State {
  blake3_hasher hasher;
};

Blake3Hasher::Blake3Hasher() : state_(std::make_unique<State>()) { blake3_hasher_init(&state_->hasher); }
Blake3Hasher::~Blake3Hasher() = default;
Blake3Hasher::Blake3Hasher(Blake3Hasher&&) noexcept = default;
Blake3Hasher& Blake3Hasher::operator=(Blake3Hasher&&) noexcept = default;

void Blake3Hasher::update(std::span<const std::uint8_t> bytes) {
  // An empty span adds nothing to the hash, so the C call is skipped.
  if (!bytes.empty()) blake3_hasher_update(&state_->hasher, bytes.data(), bytes.size());
}

Blake3Hash Blake3Hasher::finalize() const {
  Blake3Hash out{};
  blake3_hasher_finalize(&state_->hasher, out.data(), out.size());
  return out;
}

Blake3Hash blake3(std::span<const std::uint8_t> bytes) {
  Blake3Hasher hasher;
  hasher.update(bytes);
  return hasher.finalize();
}

std::string blake3_hex(const Blake3Hash& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(hash.size() * 2);
  for (std::uint8_t b : hash) {
    // High nibble first, so byte 0xa7 becomes "a7".
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

}  // namespace support
