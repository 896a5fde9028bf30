#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/geometry/style/StyleData.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::style {

// The look of one line or polygon category, at one level or at every level.
class IStyle : public base::object::IObject {
public:
    using Vector2f = math::algebra::Vector2T<float, float>;
    using Rectangle = base::toolkit::RectangleT<int>;

    // Writes the style into its cell of the group's image (top-left texel at
    // rect.x, rect.y) and remembers its texture coordinates.
    virtual void build(std::shared_ptr<image::ImageData> const& image, Rectangle const& rect) = 0;
    // The cell the style needs, in texels.
    virtual Vector2f getSize() const = 0;
    virtual StyleData const* getData() const = 0;
    virtual StyleData const* getData(int level) const = 0;
    virtual bool isVisible() const = 0;
    virtual bool hasDash() const = 0;
    virtual Vector2f const& getLeftTopUv() const = 0;
    virtual Vector2f const& getRightBottomUv() const = 0;
    virtual Vector2f const& getCenterUv() const = 0;
    virtual bool hasStroke() const = 0;
    // The widest half width, stroke included, that any of the style's levels
    // draws, in pixels at the style's scale.
    virtual float getWidestHalfWidth() const = 0;
};

}  // namespace varmo::geometry::style
