#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/badge/BadgeData.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"

namespace varmo::geometry::label::badge {

// A badge of a point label. Its box is the image rectangle, with the anchor
// at the offset point, scaled about that point.
class Badge : public base::object::ObjectBase<IBadge> {
public:
    using Box = math::primitive::AxisAlignedBox2T<float, float>;
    using Vector2 = math::algebra::Vector2T<float, float>;

    // The anchor starts at (0, 0), not at the image centre: only setImage
    // centres it.
    explicit Badge(BadgeData const& data);

    void draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const override;
    bool fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                      Vector2 const& texelScale, IIcon const& icon) const override;
    bool makeBound(Vector2 const& origin, float scale) override;
    int getCount() const override { return 1; }
    void setImage(std::shared_ptr<image::ImageData> const& image) override;
    std::shared_ptr<image::ImageData> const& getImage() const override { return _image; }
    void setOffset(Vector2 const& offset) override { _offset = offset; }
    Vector2 const& getOffset() const override { return _offset; }
    std::string const& getId() const override { return _id; }
    int getZOrder() const override { return _zOrder; }

    // The box of the last makeBound; empty before the first.
    Box const& getBound() const { return _bound; }
    Vector2 const& getAnchor() const { return _anchor; }

private:
    // The image size in pixels; (0, 0) without an image.
    Vector2 _imageSize() const;

    Box _bound = Box::Smallest();
    // The image point, in pixels, that sits at the offset point.
    Vector2 _anchor;
    std::shared_ptr<image::ImageData> _image;
    Vector2 _offset;
    int _zOrder;
    std::string _id;
};

}  // namespace varmo::geometry::label::badge
