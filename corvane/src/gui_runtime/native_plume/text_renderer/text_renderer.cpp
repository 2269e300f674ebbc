/*
 * Turns text runs into glyph runs for a scene, caching per renderer an interned shared copy of
 * each text (an atom) and its layout per font size. Both maps are bounded by count and together by
 * a byte budget, and share one stamp clock. Each use pushes a stamped entry onto that cache's
 * order queue. Entries whose stamp no longer matches the map's are stale and are skipped; the
 * queue is compacted when it outgrows twice the count limit. draw_text_run looks up the layout,
 * aligns and clips it against a maximum width, and hands the glyphs with a baseline and colour to
 * the sink.
 */
#include "gui_runtime/native_plume/text_renderer/text_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "gui_runtime/native_plume/text_renderer/freetype_face.h"
#include "support/siphash.h"
#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::text_renderer {

namespace {

// Clamps instead of wrapping, e.g. max − 1 plus 5 gives max.
void add_saturating(std::uint64_t& counter, std::uint64_t amount) {
  counter = amount > std::numeric_limits<std::uint64_t>::max() - counter ? std::numeric_limits<std::uint64_t>::max()
                                                                         : counter + amount;
}

// Hashing seeded per renderer, so text from outside cannot be chosen to make
// the maps degrade.
struct SeededHash {
  std::uint64_t k0 = 0, k1 = 0;

  // Atoms hash the text alone; layouts also mix in the size bits, so one text at two sizes hashes
  // apart.
  std::size_t hash_text(std::string_view text, const std::uint32_t* size_bits) const {
    support::SipHasher13 h(k0, k1);
    h.write(text.data(), text.size());
    if (size_bits != nullptr) h.write_u32(*size_bits);
    return static_cast<std::size_t>(h.finish());
  }
};

struct AtomHash {
  const SeededHash* seed;
  std::size_t operator()(std::string_view text) const { return seed->hash_text(text, nullptr); }
};

struct LayoutKey {
  std::string_view text;  // views the atom the entry holds
  std::uint32_t size_bits = 0;
  bool operator==(const LayoutKey&) const = default;
};

struct LayoutHash {
  const SeededHash* seed;
  std::size_t operator()(const LayoutKey& key) const { return seed->hash_text(key.text, &key.size_bits); }
};

using Atom = std::shared_ptr<const std::string>;

// stamp is the clock value of the last use; only the queue entry carrying the same stamp is live.
struct AtomEntry {
  Atom atom;
  std::uint64_t stamp = 0;
};

// The entry owns the atom its key views. bytes keeps the cost that was added, so eviction
// subtracts exactly that amount.
struct LayoutEntry {
  Atom atom;
  TextLayout layout;
  std::uint64_t stamp = 0;
  std::size_t bytes = 0;
};

struct AtomOrder {
  Atom atom;
  std::uint64_t stamp = 0;
};

// Holding the atom lets the key be rebuilt even after the atom cache has dropped that text.
struct LayoutOrder {
  Atom atom;
  std::uint32_t size_bits = 0;
  std::uint64_t stamp = 0;
};

// Each map entry has at most one live queue entry, so a queue above twice the limit is mostly
// stale.
constexpr std::size_t kAtomQueueLimit = 2 * TextRenderer::kMaxAtoms;
constexpr std::size_t kLayoutQueueLimit = 2 * TextRenderer::kMaxLayouts;

bool is_positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

// What an entry costs besides its payload: the map node, the order queue
// entries and the shared pointer's control block, roughly.
constexpr std::size_t kEntryOverhead = 128;

// A 20-byte text costs 20 + 128 = 148 bytes.
std::size_t atom_cost(std::string_view text) { return text.size() + kEntryOverhead; }

// Capacity rather than size is counted, since that is the memory the vectors hold.
std::size_t layout_cost(const TextLayout& layout) {
  return layout.glyphs.capacity() * sizeof(layout::PositionedGlyph) +
         layout.caret_stops.capacity() * sizeof(CaretStop) + kEntryOverhead;
}

}  // namespace

struct TextRenderer::Caches {
  std::unique_ptr<SeededHash> seed;  // stable address for the map hashers
  std::unordered_map<std::string_view, AtomEntry, AtomHash> atoms;
  std::deque<AtomOrder> atom_order;
  std::unordered_map<LayoutKey, LayoutEntry, LayoutHash> layouts;
  std::deque<LayoutOrder> layout_order;
  // One clock for both caches, so that the byte budget can evict the older
  // of the two oldest entries.
  std::uint64_t stamp = 0;
  std::size_t atom_bytes = 0;
  std::size_t layout_bytes = 0;
  std::size_t byte_budget = TextRenderer::kCacheByteBudget;
  // A layout too large for the budget, kept only until the next lookup.
  std::optional<LayoutEntry> transient;

  explicit Caches(std::unique_ptr<SeededHash> s)
      : seed(std::move(s)), atoms(2048, AtomHash{seed.get()}), layouts(1024, LayoutHash{seed.get()}) {}

  static std::unique_ptr<SeededHash> random_seed() {
    std::random_device rd;
    auto s = std::make_unique<SeededHash>();
    s->k0 = (static_cast<std::uint64_t>(rd()) << 32) | rd();
    s->k1 = (static_cast<std::uint64_t>(rd()) << 32) | rd();
    return s;
  }

  // Keeps only live entries, in their original order, so the front is still the oldest.
  void compact_atom_order() {
    std::deque<AtomOrder> kept;
    for (auto& e : atom_order) {
      const auto it = atoms.find(*e.atom);
      if (it != atoms.end() && it->second.stamp == e.stamp) kept.push_back(std::move(e));
    }
    atom_order = std::move(kept);
  }

  void compact_layout_order() {
    std::deque<LayoutOrder> kept;
    for (auto& e : layout_order) {
      const auto it = layouts.find(LayoutKey{*e.atom, e.size_bits});
      if (it != layouts.end() && it->second.stamp == e.stamp) kept.push_back(std::move(e));
    }
    layout_order = std::move(kept);
  }

  // The oldest live queue entries; stale ones (refreshed or evicted since)
  // are dropped on the way.
  const AtomOrder* oldest_atom() {
    while (!atom_order.empty()) {
      const auto it = atoms.find(*atom_order.front().atom);
      if (it != atoms.end() && it->second.stamp == atom_order.front().stamp) return &atom_order.front();
      atom_order.pop_front();
    }
    return nullptr;
  }
  const LayoutOrder* oldest_layout() {
    while (!layout_order.empty()) {
      const LayoutOrder& e = layout_order.front();
      const auto it = layouts.find(LayoutKey{*e.atom, e.size_bits});
      if (it != layouts.end() && it->second.stamp == e.stamp) return &e;
      layout_order.pop_front();
    }
    return nullptr;
  }

  // oldest_atom leaves the live oldest entry at the front, which is the one erased here.
  bool evict_oldest_atom(TextCounters& counters) {
    if (oldest_atom() == nullptr) return false;
    const auto it = atoms.find(*atom_order.front().atom);
    atom_bytes -= atom_cost(*it->second.atom);
    atoms.erase(it);
    atom_order.pop_front();
    add_saturating(counters.text_atom_cache_evictions, 1);
    return true;
  }
  // The map entry is found and erased while e still points at the front; pop_front comes last
  // because it invalidates e.
  bool evict_oldest_layout(TextCounters& counters) {
    const LayoutOrder* e = oldest_layout();
    if (e == nullptr) return false;
    const auto it = layouts.find(LayoutKey{*e->atom, e->size_bits});
    layout_bytes -= it->second.bytes;
    layouts.erase(it);
    layout_order.pop_front();
    add_saturating(counters.text_layout_cache_evictions, 1);
    return true;
  }

  // Evicts the older of the two caches' oldest entries until both together
  // fit the byte budget.
  void trim_to_budget(TextCounters& counters) {
    while (atom_bytes + layout_bytes > byte_budget) {
      const AtomOrder* a = oldest_atom();
      const LayoutOrder* l = oldest_layout();
      if (a == nullptr && l == nullptr) break;
      // Stamps come from one clock and never tie: the layout goes when it is older, otherwise the
      // atom.
      if (l != nullptr && (a == nullptr || l->stamp < a->stamp)) {
        evict_oldest_layout(counters);
      } else {
        evict_oldest_atom(counters);
      }
    }
  }

  // The shared copy of `text`, through the atom cache. A text larger than
  // the whole budget is copied for this use and not kept.
  Atom intern(std::string_view text, TextCounters& counters) {
    const std::uint64_t now = ++stamp;
    // A hit pushes a new queue entry and leaves the old one stale.
    if (auto it = atoms.find(text); it != atoms.end()) {
      it->second.stamp = now;
      Atom atom = it->second.atom;
      atom_order.push_back({atom, now});
      if (atom_order.size() > kAtomQueueLimit) compact_atom_order();
      add_saturating(counters.text_atom_cache_hits, 1);
      return atom;
    }
    add_saturating(counters.text_atom_cache_misses, 1);
    Atom atom = std::make_shared<const std::string>(text);
    // Such a text is neither stored nor counted; the caller still gets a usable copy.
    if (atom_cost(text) > byte_budget) return atom;
    // The key views the string the entry's own atom owns.
    atoms.emplace(std::string_view(*atom), AtomEntry{atom, now});
    atom_bytes += atom_cost(text);
    atom_order.push_back({atom, now});
    // The count limit is enforced first, then the byte budget; the new atom is the newest and fits
    // alone, so neither step evicts it.
    while (atoms.size() > TextRenderer::kMaxAtoms && evict_oldest_atom(counters)) {
    }
    trim_to_budget(counters);
    return atom;
  }
};

// face_ stays null when the font does not open; lookups then build no layout and return nullptr.
TextRenderer::TextRenderer(std::optional<LoadedFont> font)
    : font_(std::move(font)), caches_(std::make_unique<Caches>(Caches::random_seed())) {
  if (font_) face_ = FreetypeFace::open(font_->blob, font_->face_index);
}

TextRenderer::~TextRenderer() = default;
TextRenderer::TextRenderer(TextRenderer&&) noexcept = default;
TextRenderer& TextRenderer::operator=(TextRenderer&&) noexcept = default;

std::size_t TextRenderer::atom_count() const { return caches_->atoms.size(); }
std::size_t TextRenderer::layout_count() const { return caches_->layouts.size(); }
std::size_t TextRenderer::atom_bytes() const { return caches_->atom_bytes; }
std::size_t TextRenderer::layout_bytes() const { return caches_->layout_bytes; }
std::size_t TextRenderer::cache_byte_budget() const { return caches_->byte_budget; }

// Lowering the budget evicts at once; raising it brings nothing back.
void TextRenderer::set_cache_byte_budget(std::size_t bytes) {
  caches_->byte_budget = bytes;
  caches_->trim_to_budget(counters_);
}

// Returns what has accumulated since the last call and starts again from zero.
TextCounters TextRenderer::take_counters() {
  TextCounters taken = counters_;
  counters_ = TextCounters{};
  return taken;
}

// The result points into the layout cache or the transient slot; a later lookup may evict or
// replace it, so callers use it before looking up again.
const TextLayout* TextRenderer::lookup_text_layout(std::string_view text, float font_size) {
  if (!font_) return nullptr;
  Caches& c = *caches_;
  // Interning happens even on a layout hit: it refreshes the atom and gives the key a string that
  // lives as long as the entry.
  Atom atom = c.intern(text, counters_);
  // Sizes compare by bit pattern, so 12.0f and 12.5f get separate entries and equal floats share
  // one.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(font_size);
  const LayoutKey key{*atom, bits};

  // Drops the previous one-use layout, invalidating any pointer returned to it.
  c.transient.reset();
  const TextLayout* found = nullptr;
  if (auto it = c.layouts.find(key); it != c.layouts.end()) {
    const std::uint64_t stamp = ++c.stamp;
    // Compaction runs before the push, while this entry's old stamp is still live, so the entry
    // keeps a place in the queue.
    if (c.layout_order.size() > kLayoutQueueLimit) c.compact_layout_order();
    c.layout_order.push_back({it->second.atom, bits, stamp});
    it->second.stamp = stamp;
    add_saturating(counters_.text_layout_cache_hits, 1);
    found = &it->second.layout;
  } else {
    add_saturating(counters_.text_layout_cache_misses, 1);
    // Room is made before building, so the map never exceeds kMaxLayouts, even when the new layout
    // ends up transient.
    while (c.layouts.size() >= kMaxLayouts && c.evict_oldest_layout(counters_)) {
    }
    auto built = layout::layout_text(face_.get(), *atom, font_size);
    // Only a missing face yields nothing; the atom interned above stays cached.
    if (!built) return nullptr;
    const std::uint64_t stamp = ++c.stamp;
    const std::size_t bytes = layout_cost(*built);
    if (bytes > c.byte_budget) {
      // Laid out for this use only: keeping it would push everything else out.
      c.transient.emplace(LayoutEntry{atom, std::move(*built), stamp, bytes});
      found = &c.transient->layout;
      // Nor its text: the atom alone would be laid out again on every use.
      if (const auto it = c.atoms.find(*atom); it != c.atoms.end() && it->second.atom == atom) {
        // Its queue entries are left in place; they no longer find an entry and are dropped as
        // stale.
        c.atom_bytes -= atom_cost(*atom);
        c.atoms.erase(it);
      }
    } else {
      c.layout_order.push_back({atom, bits, stamp});
      // The new layout goes into the map before the queue may be compacted, so
      // that compaction keeps its queue entry; without that entry it could never
      // be evicted.
      auto inserted = c.layouts.emplace(key, LayoutEntry{atom, std::move(*built), stamp, bytes}).first;
      c.layout_bytes += bytes;
      if (c.layout_order.size() > kLayoutQueueLimit) c.compact_layout_order();
      // The newest entry fits the budget alone, so trimming never evicts it.
      c.trim_to_budget(counters_);
      found = &inserted->second.layout;
    }
  }

  // Counted on every lookup, hits included, so a run drawn each frame is counted each frame.
  add_saturating(counters_.text_unsupported_shaping_runs, found->needs_complex_shaping ? 1 : 0);
  add_saturating(counters_.text_unsupported_shaping_scalars, found->unsupported_scalars);
  add_saturating(counters_.text_fallback_glyphs, found->fallback_glyphs);
  add_saturating(counters_.text_missing_glyphs, found->missing_glyphs);
  return found;
}

void TextRenderer::draw_text_run(GlyphRunSink& scene, const TextRun& run) {
  if (!font_ || !run.text || run.text->empty()) return;
  if (!is_positive_finite(run.font_size) || !std::isfinite(run.x) || !std::isfinite(run.top_y)) return;
  // Only bounded runs are aligned and clipped; unbounded ones start at run.x and keep every glyph.
  const bool bounded = run.bounded != 0;
  if (bounded && !is_positive_finite(run.max_width)) return;

  const TextLayout* layout = lookup_text_layout(*run.text, run.font_size);
  if (layout == nullptr) return;

  float clip_width = std::numeric_limits<float>::infinity();
  float origin_x = run.x;
  if (bounded) {
    clip_width = run.max_width;
    // With max_width 100 and width 60, Center starts at x + 20 and End at x + 40; a wider text
    // gets no free space and starts at x.
    const float free = std::max(run.max_width - layout->width, 0.0f);
    switch (run.alignment) {
      case TextAlign::Start: break;
      case TextAlign::Center: origin_x = run.x + free * 0.5f; break;
      case TextAlign::End: origin_x = run.x + free; break;
    }
  }
  // The baseline sits one font size below the run's top.
  const float baseline = run.top_y + run.font_size;

  GlyphRun out;
  out.font = *font_;
  out.font_size = run.font_size;
  // Channel i comes from bits 8i..8i+7, low byte first: 0xFF0000FF gives (1, 0, 0, 1).
  for (int i = 0; i < 4; ++i) {
    out.colour[static_cast<std::size_t>(i)] = static_cast<float>((run.colour >> (8 * i)) & 0xFFu) / 255.0f;
  }
  out.glyphs.reserve(layout->glyphs.size());
  for (const auto& g : layout->glyphs) {
    // A glyph is kept when its pen start lies within the width, even if its ink extends past; the
    // first glyph starting beyond it ends the run. NaN positions stop it too.
    if (!(g.x <= clip_width)) break;
    out.glyphs.push_back({g.glyph, origin_x + g.x, baseline});
  }
  scene.draw_glyph_run(std::move(out));
}

void TextRenderer::draw_text_runs(GlyphRunSink& scene, std::vector<TextRun>& runs) {
  for (const auto& run : runs) draw_text_run(scene, run);
  // Cleared after drawing, so the caller can refill the same vector.
  runs.clear();
}

// Without a font the renderer is still built, but every run it is given is skipped.
TextRenderer init_text_renderer(const FontConfig& config, const FontEnvironment& environment) {
  auto font = resolve_fallback_fonts(config, environment);
  if (!font) {
    slog::warn(kTextRendererTarget, "Native plume text renderer found no fallback font; text runs will be skipped");
  }
  return TextRenderer(std::move(font));
}

// Uses the process's own font environment.
TextRenderer init_text_renderer(const FontConfig& config) {
  return init_text_renderer(config, FontEnvironment::process());
}

}  // namespace corvane::gui_runtime::native_plume::text_renderer
