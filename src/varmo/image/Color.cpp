/*
 * Converts float channels and hexadecimal text to packed colours and blends float vectors, with
 * both the constructors and the parsers building their result through detail::packRGBA.
 */
#include "varmo/image/Color.h"

#include <cstdint>
#include <limits>

#include "varmo/common/StringUtils.h"

namespace varmo::image {

namespace {

// v * 255 truncated toward zero, kept modulo 256. A value no 64-bit integer
// holds (NaN, huge) has no defined truncation; it gives 0.
unsigned int channelOf(float v) noexcept {
    // Exact in double, so only the truncation loses anything: 1.5 gives 382, kept as 126, and -0.5
    // gives -127, kept as 129.
    double const scaled = static_cast<double>(v) * 255.0;
    // Negated so that NaN, which fails both comparisons, enters this branch.
    if (!(scaled > -9.2e18 && scaled < 9.2e18)) {
        return 0;
    }
    return static_cast<unsigned int>(static_cast<std::int64_t>(scaled) & 0xFF);
}

// The pair at `offset`, read as hexadecimal after a "0x" prefix.
unsigned int hexPair(std::string const& text, std::size_t offset) {
    return static_cast<unsigned int>(common::StringUtils::ToHexaInt("0x" + text.substr(offset, 2))) & 0xFFu;
}

constexpr unsigned int kTooShort = 0xFFFFFF00u;

}  // namespace

Color::Color(float r, float g, float b, float a) noexcept
    : _rgba(detail::packRGBA(channelOf(r), channelOf(g), channelOf(b), channelOf(a))) {}

Color::Color(Vector4f const& rgba) noexcept : Color(rgba.x, rgba.y, rgba.z, rgba.w) {}

Color::Vector4f Color::SourceMinusAlphaBlending(Vector4f const& destination,
                                                Vector4f const& source) noexcept {
    // Colours are weighted by source alpha; two alphas of 0.5 give 0.5 * 0.5 + 0.5 = 0.75.
    float const s = source.w;
    float const keep = 1.0f - s;
    return {destination.x * keep + source.x * s, destination.y * keep + source.y * s,
            destination.z * keep + source.z * s, destination.w * keep + s};
}

Color Color::ParseStringRGB(std::string const& text) {
    // One skipped character and three pairs; anything after them is ignored.
    if (text.size() < 7) {
        return Color(kTooShort);
    }
    return Color(detail::packRGBA(hexPair(text, 1), hexPair(text, 3), hexPair(text, 5), 0xFFu));
}

Color Color::ParseStringRGBA(std::string const& text) {
    // The alpha pair is required, so "#RRGGBB" counts as too short here.
    if (text.size() < 9) {
        return Color(kTooShort);
    }
    return Color(detail::packRGBA(hexPair(text, 1), hexPair(text, 3), hexPair(text, 5), hexPair(text, 7)));
}

}  // namespace varmo::image
