#pragma once

#include <memory>

#include "varmo/geometry/style/StyleBase.h"

namespace varmo::geometry::style {

// One image of an image atlas.
class ImageStyle : public StyleBase {
public:
    ImageStyle(StyleData const& data, std::shared_ptr<image::ImageData> const& image);

    // Coordinates on the centres of the image's corner texels; the image is
    // copied to the rectangle's corner.
    void build(std::shared_ptr<image::ImageData> const& atlas, Rectangle const& rect) override;
    Vector2f const& getLeftTopUv() const override { return leftTopUv; }
    Vector2f const& getRightBottomUv() const override { return rightBottomUv; }
    Vector2f const& getCenterUv() const override { return centerUv; }

    std::shared_ptr<image::ImageData> const& getImage() const { return image; }

private:
    Vector2f leftTopUv;
    Vector2f rightBottomUv;
    Vector2f centerUv;
    std::shared_ptr<image::ImageData> image;
};

}  // namespace varmo::geometry::style
