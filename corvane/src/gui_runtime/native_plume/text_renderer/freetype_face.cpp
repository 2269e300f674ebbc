/*
 * Opens a private FreeType library and one face over a shared font blob, and answers what layout
 * asks of the face: the glyph for a character, a glyph's unscaled advance and the units per em.
 * FreeType reads the blob's bytes in place, so the blob is held for as long as the face lives. The
 * face is released before its library.
 */
#include "gui_runtime/native_plume/text_renderer/freetype_face.h"

#include FT_ADVANCES_H

namespace corvane::gui_runtime::native_plume::text_renderer {

std::unique_ptr<FreetypeFace> FreetypeFace::open(std::shared_ptr<const FontBlob> blob, std::uint32_t face_index) {
  if (!blob) return nullptr;
  // FreeType takes the face index as a signed long whose upper bits select
  // variation instances; an index that does not fit is not a face.
  if (face_index > 0xFFFFu) return nullptr;
  std::unique_ptr<FreetypeFace> f(new FreetypeFace());
  // The blob is stored before the face is made because the face reads these bytes in place; blob_
  // is the first member, so it is destroyed only after the destructor body has released the face.
  f->blob_ = std::move(blob);
  if (FT_Init_FreeType(&f->library_) != 0) {
    f->library_ = nullptr;
    return nullptr;
  }
  const auto bytes = f->blob_->bytes();
  // Returning here still releases the started library, through the destructor.
  if (bytes.empty()) return nullptr;
  if (FT_New_Memory_Face(f->library_, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(face_index), &f->face_) != 0) {
    f->face_ = nullptr;
    return nullptr;
  }
  // FT_Select_Charmap returns 0 on success; without a Unicode map, glyph_for answers 0 for every
  // character.
  f->has_unicode_map_ = FT_Select_Charmap(f->face_, FT_ENCODING_UNICODE) == 0;
  return f;
}

FreetypeFace::~FreetypeFace() {
  if (face_ != nullptr) FT_Done_Face(face_);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

std::uint32_t FreetypeFace::glyph_for(char32_t c) const {
  if (!has_unicode_map_) return 0;
  return static_cast<std::uint32_t>(FT_Get_Char_Index(face_, static_cast<FT_ULong>(c)));
}

std::optional<std::int64_t> FreetypeFace::advance_units(std::uint32_t glyph) const {
  // Glyph ids at or above the face's glyph count are refused before FreeType is asked.
  if (glyph >= static_cast<std::uint32_t>(face_->num_glyphs)) return std::nullopt;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) return std::nullopt;
  return static_cast<std::int64_t>(advance);
}

std::uint32_t FreetypeFace::units_per_em() const {
  // Faces without scalable metrics answer 0, and layout then uses its fixed advance estimate.
  if ((face_->face_flags & FT_FACE_FLAG_SCALABLE) == 0) return 0;
  return face_->units_per_EM;
}

}  // namespace corvane::gui_runtime::native_plume::text_renderer
