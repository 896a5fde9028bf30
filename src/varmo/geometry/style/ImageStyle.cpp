#include "varmo/geometry/style/ImageStyle.h"

#include "varmo/image/ImageData.h"

namespace varmo::geometry::style {

ImageStyle::ImageStyle(StyleData const& data, std::shared_ptr<image::ImageData> const& image_)
    : StyleBase(data), image(image_) {
    size = image ? Vector2f(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()))
                 : Vector2f();
    visible = true;
}

void ImageStyle::build(std::shared_ptr<image::ImageData> const& atlas, Rectangle const& rect) {
    float const w = static_cast<float>(atlas->getWidth());
    float const h = static_cast<float>(atlas->getHeight());
    float const x = static_cast<float>(rect.x);
    float const y = static_cast<float>(rect.y);
    leftTopUv = Vector2f((x + 0.5f) / w, (y + 0.5f) / h);
    rightBottomUv = Vector2f((x + size.x - 0.5f) / w, (y + size.y - 0.5f) / h);
    centerUv = (leftTopUv + rightBottomUv) * 0.5f;
    if (image) {
        atlas->fillBitmap(*image, base::toolkit::PointT<int>(rect.x, rect.y));
    }
}

}  // namespace varmo::geometry::style
