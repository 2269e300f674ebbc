#include "gui_runtime/native_plume/text_renderer/glyph_atlas.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "gui_runtime/native_plume/text_renderer/freetype_face.h"

namespace corvane::gui_runtime::native_plume::text_renderer {

namespace {
// Empty texels kept on all four sides of each glyph: a quad takes them in as
// its margin, so no partial column is cut and no neighbour is read.
constexpr std::uint32_t kPadding = 1;

bool is_positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

// floor() for the pen positions of a frame, inline: the library call costs
// as much as the rest of placing a glyph. Positions beyond what a 64-bit
// integer holds are left to std::floor.
double floor_position(double v) {
  if (!(std::abs(v) < 9.0e15)) return std::floor(v);
  const auto whole = static_cast<double>(static_cast<std::int64_t>(v));
  return whole > v ? whole - 1.0 : whole;
}
}  // namespace

std::size_t GlyphAtlas::GlyphKeyHash::operator()(const GlyphKey& k) const {
  std::uint64_t h = k.font_id * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::uint64_t>(k.face_index) << 32 | k.glyph) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(k.size_bits) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

GlyphAtlas::GlyphAtlas(std::uint32_t initial_side, std::uint32_t max_side)
    : width_(std::max<std::uint32_t>(initial_side, 16)),
      height_(width_),
      max_side_(std::max(max_side, width_)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0) {}

GlyphAtlas::~GlyphAtlas() = default;

std::optional<AtlasRect> GlyphAtlas::take_dirty_region() {
  auto r = dirty_;
  dirty_.reset();
  return r;
}

void GlyphAtlas::mark_dirty(const AtlasRect& r) {
  if (r.width == 0 || r.height == 0) return;
  if (!dirty_) {
    dirty_ = r;
    return;
  }
  const std::uint32_t x0 = std::min(dirty_->x, r.x), y0 = std::min(dirty_->y, r.y);
  const std::uint32_t x1 = std::max(dirty_->x + dirty_->width, r.x + r.width);
  const std::uint32_t y1 = std::max(dirty_->y + dirty_->height, r.y + r.height);
  dirty_ = AtlasRect{x0, y0, x1 - x0, y1 - y0};
}

void GlyphAtlas::clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  shelves_.clear();
  glyphs_.clear();
  slot_count_ = 0;
  dirty_ = AtlasRect{0, 0, width_, height_};
}

bool GlyphAtlas::begin_frame() {
  if (!overflowed_) return false;
  overflowed_ = false;
  clear();
  return true;
}

bool GlyphAtlas::grow() {
  if (width_ >= max_side_) return false;
  const std::uint32_t side = std::min(width_ * 2, max_side_);
  std::vector<std::uint8_t> bigger(static_cast<std::size_t>(side) * side, 0);
  for (std::uint32_t row = 0; row < height_; ++row) {
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(row) * width_, width_,
                bigger.begin() + static_cast<std::ptrdiff_t>(row) * side);
  }
  pixels_ = std::move(bigger);
  width_ = side;
  height_ = side;
  dirty_ = AtlasRect{0, 0, width_, height_};
  return true;
}

std::optional<AtlasRect> GlyphAtlas::allocate(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t pw = w, ph = h;
  for (;;) {
    // The best shelf is the lowest one tall enough with room left.
    Shelf* best = nullptr;
    for (auto& s : shelves_) {
      if (s.height >= ph && s.next_x + pw <= width_ && (best == nullptr || s.height < best->height)) best = &s;
    }
    // A much taller shelf wastes its height; open a new one instead when possible.
    const std::uint32_t bottom = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
    const bool room_below = bottom + ph <= height_ && pw <= width_;
    if (best != nullptr && (best->height <= ph + ph / 2 || !room_below)) {
      AtlasRect r{best->next_x, best->y, w, h};
      best->next_x += pw;
      return r;
    }
    if (room_below) {
      shelves_.push_back(Shelf{bottom, ph, pw});
      return AtlasRect{0, bottom, w, h};
    }
    if (!grow()) return std::nullopt;
  }
}

const GlyphAtlas::Slot* GlyphAtlas::slot_for(const LoadedFont& font, std::uint32_t glyph, float physical_size,
                                              std::uint32_t phase) {
  // One lookup per glyph and size; its phases sit side by side.
  const GlyphKey key{font.blob->id(), font.face_index, glyph, std::bit_cast<std::uint32_t>(physical_size)};
  Phases& phases = glyphs_[key];
  if ((phases.known & (1u << phase)) != 0) return &phases.slots[phase];

  const std::uint64_t face_key = font.blob->id() << 16 | (font.face_index & 0xFFFFu);
  auto face_it = faces_.find(face_key);
  if (face_it == faces_.end()) {
    face_it = faces_.emplace(face_key, FreetypeFace::open(font.blob, font.face_index)).first;
  }
  if (!face_it->second) return nullptr;
  FT_Face face = face_it->second->face();

  Slot slot;
  const auto char_size = static_cast<FT_F26Dot6>(std::lround(physical_size * 64.0f));
  // The outline is moved right by the phase before it is rendered, so the
  // coverage is the glyph's own at the pen position it is drawn at.
  FT_Vector shift{static_cast<FT_Pos>(phase * 64 / kSubpixelPhases), 0};
  bool loaded = char_size > 0 && FT_Set_Char_Size(face, 0, char_size, 72, 72) == 0;
  if (loaded) {
    FT_Set_Transform(face, nullptr, &shift);
    loaded = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0;
    FT_Set_Transform(face, nullptr, nullptr);
  }
  ++rasterised_;
  if (loaded) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    const bool gray = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
    // A bitmap larger than the largest atlas can never be drawn; it is
    // remembered as inkless so that it does not empty the atlas every frame.
    const bool fits = bm.width + 2 * kPadding <= max_side_ && bm.rows + 2 * kPadding <= max_side_;
    if ((gray || mono) && bm.width > 0 && bm.rows > 0 && fits) {
      auto padded = allocate(bm.width + 2 * kPadding, bm.rows + 2 * kPadding);
      if (!padded) {
        overflowed_ = true;
        return nullptr;  // not remembered: tried again once the atlas is emptied
      }
      const auto rect = std::optional<AtlasRect>(AtlasRect{padded->x + kPadding, padded->y + kPadding, bm.width, bm.rows});
      for (std::uint32_t row = 0; row < bm.rows; ++row) {
        const std::uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        std::uint8_t* dst = pixels_.data() + static_cast<std::size_t>(rect->y + row) * width_ + rect->x;
        for (std::uint32_t col = 0; col < bm.width; ++col) {
          dst[col] = gray ? src[col] : ((src[col / 8] >> (7 - col % 8)) & 1u) != 0 ? 255 : 0;
        }
      }
      mark_dirty(*padded);
      slot.has_bitmap = true;
      slot.rect = *rect;
      slot.left = face->glyph->bitmap_left;
      slot.top = face->glyph->bitmap_top;
    }
  }
  phases.known |= static_cast<std::uint8_t>(1u << phase);
  phases.slots[phase] = slot;
  ++slot_count_;
  return &phases.slots[phase];
}

void GlyphAtlas::append_quads(const GlyphRun& run, float scale, std::vector<GlyphQuad>& out, float device_dx,
                              float device_dy) {
  if (!run.font.blob || !is_positive_finite(scale) || !is_positive_finite(run.font_size)) return;
  if (!std::isfinite(device_dx) || !std::isfinite(device_dy)) return;
  const float physical = run.font_size * scale;
  if (!is_positive_finite(physical) || physical > kMaxPhysicalSize) return;
  const double s = scale, inverse = 1.0 / s;
  for (const auto& g : run.glyphs) {
    // In device pixels: the baseline on a whole pixel, the pen on a whole
    // pixel plus the nearest of the phases the glyph is rasterised at.
    const double pen = static_cast<double>(g.x) * s + device_dx;
    const double baseline = floor_position(static_cast<double>(g.y) * s + device_dy + 0.5);
    if (!std::isfinite(pen) || !std::isfinite(baseline)) continue;
    double whole = floor_position(pen);
    auto phase = static_cast<std::uint32_t>((pen - whole) * kSubpixelPhases + 0.5);
    if (phase == kSubpixelPhases) {
      phase = 0;
      whole += 1.0;
    }
    const Slot* slot = slot_for(run.font, g.glyph, physical, phase);
    if (slot == nullptr || !slot->has_bitmap) continue;
    // The quad takes in one texel of the slot's padding on every side.
    GlyphQuad q;
    q.atlas = AtlasRect{slot->rect.x - kPadding, slot->rect.y - kPadding, slot->rect.width + 2 * kPadding,
                        slot->rect.height + 2 * kPadding};
    const double x0 = whole + slot->left - kPadding, y0 = baseline - slot->top - kPadding;
    q.x0 = static_cast<float>((x0 - device_dx) * inverse);
    q.y0 = static_cast<float>((y0 - device_dy) * inverse);
    q.x1 = static_cast<float>((x0 + q.atlas.width - device_dx) * inverse);
    q.y1 = static_cast<float>((y0 + q.atlas.height - device_dy) * inverse);
    q.colour = run.colour;
    out.push_back(q);
  }
}

}  // namespace corvane::gui_runtime::native_plume::text_renderer
