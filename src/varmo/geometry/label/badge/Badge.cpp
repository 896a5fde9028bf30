/*
 * Fits one small image to an icon and writes it as a textured quad. setImage fixes the anchor,
 * makeBound turns origin, offset and scale into the screen box, and fillVertices emits that stored
 * box, so makeBound has to run before it. draw needs the same page position as fillVertices, or
 * the texture coordinates miss the copied pixels.
 */
#include "varmo/geometry/label/badge/Badge.h"

#include <cstdint>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/LabelVertexData.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::label::badge {

Badge::Badge(BadgeData const& data)
    : _image(data.image), _offset(data.offset), _zOrder(data.zOrder), _id(data.id) {}

Badge::Vector2 Badge::_imageSize() const {
    if (!_image) {
        return {};
    }
    return {static_cast<float>(_image->getWidth()), static_cast<float>(_image->getHeight())};
}

void Badge::draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const {
    if (page != nullptr && _image) {
        page->fillBitmap(*_image, at);
    }
}

bool Badge::makeBound(Vector2 const& origin, float scale) {
    Vector2 const size = _imageSize();
    // The offset scales along with the image. With a width of 20, anchor 10, offset 8, scale 2 and
    // origin 100, x runs from 100 - (10 - 8) * 2 = 96 to 100 + (20 - 10 + 8) * 2 = 136.
    _bound.min = origin - (_anchor - _offset) * scale;
    _bound.max = origin + (size - _anchor + _offset) * scale;
    return true;
}

bool Badge::fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                         Vector2 const& texelScale, IIcon const& icon) const {
    Vector2 const size = _imageSize();
    float const x = static_cast<float>(at.x);
    float const y = static_cast<float>(at.y);
    // Half a texel inside the bitmap on every side, so filtering never
    // reaches the neighbours in the page.
    Vector2 const uvMin((x + 0.5f) * texelScale.x, (y + 0.5f) * texelScale.y);
    Vector2 const uvMax((x + size.x - 0.5f) * texelScale.x, (y + size.y - 0.5f) * texelScale.y);

    // Red carries the dimmed flag as 0 or 1 rather than a colour. Alpha is cut, not rounded: 0.5
    // gives 127.
    std::array<std::uint8_t, 4> const color{
        static_cast<std::uint8_t>(icon.getDimmed() ? 1 : 0), 255, 255,
        static_cast<std::uint8_t>(static_cast<int>(icon.getAlpha() * 255.0f))};
    LabelQuad quad{{
        {{_bound.min.x, _bound.max.y}, {uvMin.x, uvMax.y}, color},
        {{_bound.min.x, _bound.min.y}, uvMin, color},
        {{_bound.max.x, _bound.min.y}, {uvMax.x, uvMin.y}, color},
        {{_bound.max.x, _bound.max.y}, uvMax, color},
    }};
    // The badge turns and scales with its icon.
    icon.getConstTransform().apply(&quad, icon.getScreenPosition());
    out->writeBuffer(quad.data(), static_cast<unsigned int>(sizeof(quad)));
    return true;
}

void Badge::setImage(std::shared_ptr<image::ImageData> const& image) {
    _image = image;
    Vector2 const size = _imageSize();
    _anchor = Vector2(size.x * 0.5f, size.y * 0.5f);
}

}  // namespace varmo::geometry::label::badge
