#pragma once

#include <string>

#include "varmo/geometry/style/StyleBase.h"
#include "varmo/geometry/style/StylesBase.h"

namespace varmo::geometry::style {

// A style of a single-level palette: one StyleData for every level.
class PalleteStyle : public StyleBase {
public:
    explicit PalleteStyle(StyleData const& data);

    // Column rect.x, rows rect.y to rect.y + 2: colour, the stroke row
    // (the stroke colour when the stroke width is positive, else the colour)
    // and the rounded widths.
    void build(std::shared_ptr<image::ImageData> const& image, Rectangle const& rect) override;
    Vector2f const& getLeftTopUv() const override { return uv; }
    Vector2f const& getRightBottomUv() const override { return uv; }
    Vector2f const& getCenterUv() const override { return uv; }

private:
    Vector2f uv;
};

// A palette of single-level styles, four rows high, style k in column k.
// The ids must be exactly 0 .. N-1.
class PalleteStyles : public StylesBase {
public:
    explicit PalleteStyles(std::string const& name);

    float getMaxWidth() const override { return maxWidth; }
    // Nearest filtering, clamped, no mipmaps.
    std::shared_ptr<graphics::texture::ITexture> getTexture(
        graphics::device::IGraphicsDevice* device) override;

protected:
    // A missing id k throws std::out_of_range("unordered_map::at: key not found").
    std::shared_ptr<image::ImageData> _doBuild() override;

private:
    float maxWidth = 0.0f;
};

}  // namespace varmo::geometry::style
