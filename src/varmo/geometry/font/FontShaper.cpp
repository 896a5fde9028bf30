#include "varmo/geometry/font/FontShaper.h"

#include <hb-ft.h>
#include <hb-ot.h>

namespace varmo::geometry::font {

namespace {
constexpr hb_codepoint_t kMissingGlyph = 0xFFFFFFFFu;
}

FontShaper::FontShaper(std::string const& name, FT_Face face)
    : _name(name), _font(hb_ft_font_create_referenced(face)) {
    _doInitialize();
}

FontShaper::FontShaper(std::string const& name, hb_face_t* face) : _name(name), _font(hb_font_create(face)) {
    _doInitialize();
}

namespace {

// A face of its own over the same font bytes: HarfBuzz caches shaping plans
// per face and counts each use of a plan, so copies that shape on several
// threads at once would otherwise write one shared count per text.
hb_face_t* ownFaceOf(hb_font_t* font) {
    hb_face_t* const shared = hb_font_get_face(font);
    hb_blob_t* const blob = hb_face_reference_blob(shared);
    hb_face_t* const face = hb_face_create(blob, hb_face_get_index(shared));
    hb_blob_destroy(blob);
    return face;
}

}  // namespace

FontShaper::FontShaper(FontShaper const& parent) : _name(parent._name) {
    hb_face_t* const face = ownFaceOf(parent._font);
    _font = hb_font_create(face);
    hb_face_destroy(face);
    _doInitialize();
}

FontShaper::~FontShaper() {
    hb_buffer_destroy(_buffer);
    hb_font_destroy(_font);
}

void FontShaper::_doInitialize() {
    hb_ot_font_set_funcs(_font);
    hb_buffer_destroy(_buffer);
    _buffer = hb_buffer_create();
}

FontShaper::ShapeResult FontShaper::shapeText(std::string const& text, FtGlyphScaleInfo const& scale,
                                              wchar_t notFoundCharacter) {
    hb_buffer_reset(_buffer);
    hb_buffer_add_utf8(_buffer, text.data(), static_cast<int>(text.size()), 0, -1);
    hb_buffer_set_cluster_level(_buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_guess_segment_properties(_buffer);
    hb_buffer_set_not_found_glyph(_buffer, notFoundCharacter != 0 ? lookupGlyph(notFoundCharacter) : kMissingGlyph);
    hb_font_set_ppem(_font, static_cast<unsigned int>(scale.pixel), static_cast<unsigned int>(scale.pixel));
    hb_font_set_scale(_font, static_cast<int>(scale.width), static_cast<int>(scale.height));
    ShapeResult result;
    // A face HarfBuzz could not read shapes nothing; its buffer would still
    // hold characters, which must never pass for glyph indices.
    if (!hb_shape_full(_font, _buffer, nullptr, 0, nullptr) ||
        hb_buffer_get_content_type(_buffer) != HB_BUFFER_CONTENT_TYPE_GLYPHS) {
        hb_buffer_clear_contents(_buffer);
        return result;
    }
    result.infos = hb_buffer_get_glyph_infos(_buffer, &result.count);
    result.positions = hb_buffer_get_glyph_positions(_buffer, nullptr);
    return result;
}

std::uint32_t FontShaper::lookupGlyph(wchar_t ch) const {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_glyph(_font, static_cast<hb_codepoint_t>(ch), 0, &glyph)) return 0;
    return glyph;
}

std::int32_t FontShaper::getGlyphAdvance(std::uint32_t glyphIndex) const {
    return hb_font_get_glyph_h_advance(_font, glyphIndex);
}

}  // namespace varmo::geometry::font
