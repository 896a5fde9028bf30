#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/geometry/style/StyleBase.h"
#include "varmo/geometry/style/StylesBase.h"

namespace varmo::geometry::style {

// A style with one StyleData per level (entry i is level i of its group).
// Its palette cell is one column per level and three rows: colour, stroke
// colour and the widths with the dash row.
class PalletePerLevelStyle : public StyleBase {
public:
    explicit PalletePerLevelStyle(std::vector<StyleData> const& levels);

    void build(std::shared_ptr<image::ImageData> const& image, Rectangle const& rect) override;
    // A level outside the list throws std::out_of_range.
    StyleData const* getData(int level) const override;
    bool hasDash() const override { return dashed; }
    Vector2f const& getLeftTopUv() const override { return uv; }
    Vector2f const& getRightBottomUv() const override { return uv; }
    Vector2f const& getCenterUv() const override { return uv; }

private:
    Vector2f uv;
    bool dashed = false;
};

// The palette of a group of per-level styles: row 0 holds the solid
// reference texels, rows 1 .. D the dash patterns, then bands of three rows
// hold the style cells, cellsPerRow texels of each band in use.
class PalletePerLevelStyles : public StylesBase {
public:
    static constexpr unsigned int kMaxSide = 2048;

    PalletePerLevelStyles(std::string const& name, int minLevel, int maxLevel,
                          std::vector<DashStyleData> const& dashes);

    float getMaxWidth() const override { return maxWidth; }
    // Nearest filtering, clamped, no mipmaps.
    std::shared_ptr<graphics::texture::ITexture> getTexture(
        graphics::device::IGraphicsDevice* device) override;

    std::int64_t getLevelCount() const { return levelCount; }
    // The largest multiple of the level count not above 2048; 0 until the
    // first bake.
    unsigned int getCellsPerRow() const { return cellsPerRow; }
    std::vector<DashStyleData> const& getDashes() const { return dashes; }

protected:
    // A level count outside 1 .. 2048 fails the bake with std::out_of_range.
    std::shared_ptr<image::ImageData> _doBuild() override;

private:
    std::vector<DashStyleData> dashes;
    float maxWidth = 0.0f;
    std::int32_t minLevel;
    std::int32_t maxLevel;
    // Formed in 64 bits: the two ends come from style documents.
    std::int64_t levelCount;
    unsigned int cellsPerRow = 0;
};

}  // namespace varmo::geometry::style
