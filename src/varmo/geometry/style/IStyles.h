#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::image {
class ImageData;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}
namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::geometry::style {

class IStyle;
namespace pattern {
class IPattern;
}

// A named group of styles keyed by category id, baked once into one texture
// image (a palette or an image atlas).
class IStyles : public base::object::IObject {
public:
    using Vector2f = math::algebra::Vector2T<float, float>;

    // An id already present keeps its first style.
    virtual void addStyle(unsigned int id, std::shared_ptr<IStyle> const& style) = 0;
    virtual void addPattern(std::shared_ptr<pattern::IPattern> const& pattern) = 0;
    // Bakes the image unless it is baked already; styles added later are not
    // baked in.
    virtual void build() = 0;
    // (1 / image width, 1 / image height); (0, 0) before the bake.
    virtual Vector2f const& getPixelUv() const = 0;
    virtual std::string const& getName() const = 0;
    // The style under `id`, else the first style of the table, else empty.
    virtual std::shared_ptr<IStyle> const& getStyle(unsigned int id) const = 0;
    virtual float getMaxWidth() const = 0;
    // Empty before the bake.
    virtual std::shared_ptr<image::ImageData> const& getImage() const = 0;
    // The device's cached texture of the image; empty before the bake or
    // without a device.
    virtual std::shared_ptr<graphics::texture::ITexture> getTexture(
        graphics::device::IGraphicsDevice* device) = 0;
    virtual void removeTexture(graphics::device::IGraphicsDevice* device) = 0;

protected:
    // Makes the group's image.
    virtual std::shared_ptr<image::ImageData> _doBuild() = 0;
};

}  // namespace varmo::geometry::style
