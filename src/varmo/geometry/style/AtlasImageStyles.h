#pragma once

#include <memory>
#include <string>

#include "varmo/geometry/style/StylesBase.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::image::packer {
class FlexiblePacker;
}

namespace varmo::geometry::style {

// Image styles and patterns packed into one atlas image.
class AtlasImageStyles : public StylesBase {
public:
    AtlasImageStyles(std::string const& name, image::PixelFormat const& format);

    float getMaxWidth() const override { return maxSize.x; }
    // Linear filtering, clamped, no mipmaps.
    std::shared_ptr<graphics::texture::ITexture> getTexture(
        graphics::device::IGraphicsDevice* device) override;

    std::shared_ptr<image::packer::FlexiblePacker> const& getPacker() const { return packer; }
    Vector2f const& getMaxSize() const { return maxSize; }
    image::PixelFormat getPixelFormat() const { return pixelFormat; }

protected:
    // Packs the styles in table order. Each style gets one spare texel to
    // its right and below when there are several, or when the group holds a
    // pattern (a pattern is drawn one texel inside its cell).
    std::shared_ptr<image::ImageData> _doBuild() override;

private:
    bool _holdsPattern() const;

    std::shared_ptr<image::packer::FlexiblePacker> packer;
    Vector2f maxSize;
    image::PixelFormat pixelFormat;
};

}  // namespace varmo::geometry::style
