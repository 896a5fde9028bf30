#include "varmo/geometry/style/pattern/PatternBase.h"

#include <algorithm>

#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::geometry::style::pattern {

using image::ImageData;
using image::PixelFormatConverter;
using Point = base::toolkit::PointT<int>;

PatternBase::PatternBase(PatternData const& data) : patternData(data) {}

void PatternBase::makeImage() {
    if (!patternData.image) {
        common::log2Warn(common::kTagCore, "a pattern without an image has nothing to draw");
        return;
    }
    auto const pw = static_cast<float>(patternData.image->getWidth());
    auto const ph = static_cast<float>(patternData.image->getHeight());
    size = Vector2f(pw, ph);
    if (patternData.symbol) {
        size = Vector2f(pw + 1.0f + static_cast<float>(patternData.symbol->getWidth()),
                        std::max(ph, static_cast<float>(patternData.symbol->getHeight())));
    }
    combinedImage = std::make_shared<ImageData>(
        static_cast<unsigned int>(size.x), static_cast<unsigned int>(size.y), image::PixelFormat::RGBA8888);
    combinedImage->fillColor(image::Color(0xFFFFFF00u));
    // Copies between bitmaps keep one format: an opaque image decoded as RGB
    // (or packed to 16 bits) is widened first, or it would be refused.
    combinedImage->fillBitmap(*PixelFormatConverter::AsRGBA(patternData.image), Point(0, 0));
    if (patternData.symbol) {
        combinedImage->fillBitmap(*PixelFormatConverter::AsRGBA(patternData.symbol),
                                  Point(static_cast<int>(patternData.image->getWidth()) + 1, 0));
    }
}

void PatternBase::build(std::shared_ptr<ImageData> const& atlas, Rectangle const& rect) {
    float const w = static_cast<float>(atlas->getWidth());
    float const h = static_cast<float>(atlas->getHeight());
    float const px = static_cast<float>(rect.x + 1);
    float const py = static_cast<float>(rect.y + 1);
    float const pw = patternData.image ? static_cast<float>(patternData.image->getWidth()) : 0.0f;
    float const ph = patternData.image ? static_cast<float>(patternData.image->getHeight()) : 0.0f;
    if (patternData.symbol) {
        float const sh = static_cast<float>(patternData.symbol->getHeight());
        leftTopUv = Vector2f((px - 0.5f) / w, (py + ph - 0.5f) / h);
        rightBottomUv = Vector2f((px + pw - 0.5f) / w, (py - 0.5f) / h);
        symbolLeftTopUv = Vector2f((px + pw + 0.5f) / w, (py + sh - 0.5f) / h);
        symbolRightBottomUv = Vector2f((px + static_cast<float>(rect.width) - 0.5f) / w, (py - 0.5f) / h);
    } else {
        leftTopUv = Vector2f((px - 0.5f) / w, (py + static_cast<float>(rect.height) - 1.5f) / h);
        rightBottomUv = Vector2f((px + static_cast<float>(rect.width) - 1.5f) / w, (py - 0.5f) / h);
    }
    centerUv = (leftTopUv + rightBottomUv) * 0.5f;
    if (combinedImage) {
        atlas->fillBitmap(*combinedImage, Point(rect.x + 1, rect.y + 1));
    }
}

}  // namespace varmo::geometry::style::pattern
