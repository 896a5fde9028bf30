/*
 * Packs the images of a set of styles into one atlas image, which getTexture offers as a linearly
 * filtered texture. Building goes in three passes over the styles: find the largest size, reserve
 * a rectangle for each, then let each style draw itself into its rectangle. The packer and the
 * largest size stay behind as members.
 */
#include "varmo/geometry/style/AtlasImageStyles.h"

#include <algorithm>
#include <cmath>

#include "varmo/image/ImageData.h"
#include "varmo/image/packer/FlexiblePacker.h"

namespace varmo::geometry::style {

using image::ImageData;
using image::packer::FlexiblePacker;

namespace {

// Cuts the fraction off, so 12.7 gives 12; zero, negatives and NaN give 0. The limit, as a float,
// is 2^32, and converting that or more to unsigned int would be undefined.
unsigned int wholeTexels(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<unsigned int>(value);
}

}  // namespace

AtlasImageStyles::AtlasImageStyles(std::string const& name, image::PixelFormat const& format)
    : StylesBase(name), pixelFormat(format) {}

std::shared_ptr<graphics::texture::ITexture> AtlasImageStyles::getTexture(
    graphics::device::IGraphicsDevice* device) {
    return _cachedTexture(device, graphics::SamplerFilterType::Linear, true);
}

bool AtlasImageStyles::_holdsPattern() const {
    if (!patterns.empty()) {
        return true;
    }
    return std::any_of(styles.begin(), styles.end(), [](auto const& entry) {
        return std::dynamic_pointer_cast<pattern::IPattern>(entry.second) != nullptr;
    });
}

std::shared_ptr<ImageData> AtlasImageStyles::_doBuild() {
    // Returns before maxSize and packer are touched, so both keep what they held.
    if (styles.empty()) {
        // Uploaded like any atlas, so it must hold defined texels.
        auto empty = std::make_shared<ImageData>(1u, 1u, image::PixelFormat::RGBA8888);
        empty->fillColor(image::Color(0xFFFFFF00u));
        return empty;
    }
    Vector2f largest;
    for (auto const& [id, style] : styles) {
        Vector2f const s = style->getSize();
        // Width and height are taken separately: 10x40 and 30x20 give 30x40, which may match no
        // style.
        largest = Vector2f(std::max(largest.x, s.x), std::max(largest.y, s.y));
    }
    maxSize = largest;
    packer = std::make_shared<FlexiblePacker>(FlexiblePacker::_getPowerNumber(wholeTexels(largest.x)),
                                              FlexiblePacker::_getPowerNumber(wholeTexels(largest.y)), 0u);
    packer->reset();
    // One extra texel in width and height keeps linear filtering from mixing neighbours. A width
    // of 10.5 reserves 11 texels with the margin, and 10 for a lone style without a pattern.
    float const margin = styles.size() >= 2 || _holdsPattern() ? 1.0f : 0.0f;
    for (auto const& [id, style] : styles) {
        Vector2f const s = style->getSize();
        packer->pack(FlexiblePacker::Size(wholeTexels(s.x + margin), wholeTexels(s.y + margin)));
    }
    // Created after the last pack call, when the packer's size is final.
    auto made = std::make_shared<ImageData>(packer->getWidth(), packer->getHeight(), pixelFormat);
    made->fillColor(image::Color(0xFFFFFF00u));
    auto const& rects = packer->getRects();
    std::size_t i = 0;
    for (auto const& [id, style] : styles) {
        // Rectangles are matched by position, so this loop must visit the styles in the same order
        // as the packing loop.
        style->build(made, rects.at(i));
        ++i;
    }
    return made;
}

}  // namespace varmo::geometry::style
