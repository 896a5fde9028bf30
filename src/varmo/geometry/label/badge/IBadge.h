#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::geometry::label {
class IIcon;
}

namespace varmo::geometry::label::badge {

// A small image drawn at an offset from a point label's icon, with the
// icon's transform, opacity and dimming.
class IBadge : public base::object::IObject {
public:
    // Copies the bitmap into a texture page at `at`.
    virtual void draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const = 0;
    // Appends one quad (80 bytes) for the page position `at`.
    virtual bool fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                              math::algebra::Vector2T<float, float> const& texelScale,
                              IIcon const& icon) const = 0;
    // The screen box around `origin`, scaled by `scale` about the offset point.
    virtual bool makeBound(math::algebra::Vector2T<float, float> const& origin, float scale) = 0;
    virtual int getCount() const = 0;
    // Replaces the image; the anchor becomes its centre.
    virtual void setImage(std::shared_ptr<image::ImageData> const& image) = 0;
    virtual std::shared_ptr<image::ImageData> const& getImage() const = 0;
    virtual void setOffset(math::algebra::Vector2T<float, float> const& offset) = 0;
    virtual math::algebra::Vector2T<float, float> const& getOffset() const = 0;
    virtual std::string const& getId() const = 0;
    virtual int getZOrder() const = 0;
};

}  // namespace varmo::geometry::label::badge
