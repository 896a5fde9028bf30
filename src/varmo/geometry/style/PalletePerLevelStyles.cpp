#include "varmo/geometry/style/PalletePerLevelStyles.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/geometry/style/PaletteBytes.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/packer/FlexiblePacker.h"

namespace varmo::geometry::style {

using image::Color;
using image::ImageData;
using Point = base::toolkit::PointT<int>;
using Rectangle = base::toolkit::RectangleT<int>;

namespace {

// Texels a style occupies, as the walk over the table counts them.
std::uint64_t cellWidth(IStyle const& style) {
    float const x = style.getSize().x;
    if (!(x > 0.0f)) {
        return 0u;
    }
    return x < 4294967296.0f ? static_cast<std::uint64_t>(x) : std::uint64_t{4294967296ull};
}

unsigned int powerOfTwoUpTo(std::uint64_t value, unsigned int limit) {
    if (value >= limit) {
        return limit;
    }
    return image::packer::FlexiblePacker::_getPowerNumber(static_cast<unsigned int>(value));
}

// One dash pattern as a row: a summary texel, then each length as that many
// texels holding where its segment starts, its length and whether it is on.
// The palette is widened for its longest dash row up to 2048 texels; texels
// past that are left out.
void writeDashRow(ImageData& image, int y, DashStyleData const& dash) {
    int const width = static_cast<int>(image.getWidth());
    unsigned int total = 0;
    for (std::uint8_t length : dash.dashArray) {
        total += length;
    }
    image.setColor(Point(0, y), detail::texel(total, dash.flag, dash.scale, 255));
    unsigned int start = 0;
    int x = 1;
    bool on = true;
    for (std::uint8_t length : dash.dashArray) {
        Color const segment = detail::texel(start, length, on ? 1u : 0u, 255);
        for (unsigned int i = 0; i < length && x < width; ++i, ++x) {
            image.setColor(Point(x, y), segment);
        }
        start += length;
        on = !on;
    }
    if (static_cast<unsigned int>(width) < 1u + total) {
        common::log2Warn(common::kTagCore, "dash row %d needs %u texels; the palette holds %d", y, 1u + total,
                         width);
    }
}

}  // namespace

PalletePerLevelStyle::PalletePerLevelStyle(std::vector<StyleData> const& levels) : StyleBase(levels) {
    size = Vector2f(static_cast<float>(levels.size()), 4.0f);
}

StyleData const* PalletePerLevelStyle::getData(int level) const {
    if (level < 0 || static_cast<std::size_t>(level) >= datas.size()) {
        throw std::out_of_range("level outside the style's levels");
    }
    return &datas[static_cast<std::size_t>(level)];
}

void PalletePerLevelStyle::build(std::shared_ptr<ImageData> const& target, Rectangle const& rect) {
    Vector2f const texel(1.0f / static_cast<float>(target->getWidth()),
                         1.0f / static_cast<float>(target->getHeight()));
    uv = Vector2f(static_cast<float>(rect.x), static_cast<float>(rect.y)) * texel + texel * 0.5f;
    // A cell wholly inside an RGBA8888 palette is written in place; any other
    // goes texel by texel, which drops (and logs) what falls outside.
    bool const inPlace = target->getPixelFormat() == image::PixelFormat::RGBA8888 && rect.x >= 0 &&
                         rect.y >= 0 &&
                         static_cast<std::uint64_t>(rect.x) + datas.size() <= target->getWidth() &&
                         static_cast<std::uint64_t>(rect.y) + 3u <= target->getHeight();
    unsigned char* rows[3] = {};
    if (inPlace) {
        for (int r = 0; r < 3; ++r) {
            rows[r] = target->getBuffer() +
                      static_cast<std::size_t>(rect.y + r) * target->getLineByteLength() +
                      static_cast<std::size_t>(rect.x) * 4u;
        }
    }
    std::int64_t dashSum = 0;
    int x = rect.x;
    for (StyleData const& d : datas) {
        double const strokeWhole = detail::wholePart(static_cast<double>(d.strokeWidth));
        // Formed in float, as the shader forms the outer half width.
        float const outer = 2.0f * static_cast<float>(strokeWhole) + d.width;
        Color const cells[3] = {d.color, d.strokeWidth > 0.0f ? d.strokeColor : d.color,
                                detail::texel(detail::truncatedByte(outer), detail::byteOf(strokeWhole),
                                              static_cast<unsigned int>(d.dashId), 0)};
        for (int r = 0; r < 3; ++r) {
            if (inPlace) {
                unsigned char* p = rows[r];
                p[0] = cells[r].getRed();
                p[1] = cells[r].getGreen();
                p[2] = cells[r].getBlue();
                p[3] = cells[r].getAlpha();
                rows[r] = p + 4;
            } else {
                target->setColor(Point(x, rect.y + r), cells[r]);
            }
        }
        stroke = stroke || strokeWhole > 0.0;
        visible = true;
        dashSum += d.dashId;
        ++x;
    }
    dashed = dashSum > 0;
}

PalletePerLevelStyles::PalletePerLevelStyles(std::string const& name, int minLevel_, int maxLevel_,
                                             std::vector<DashStyleData> const& dashes_)
    : StylesBase(name),
      dashes(dashes_),
      minLevel(minLevel_),
      maxLevel(maxLevel_),
      levelCount(std::int64_t(maxLevel_) - std::int64_t(minLevel_) + 1) {}

std::shared_ptr<graphics::texture::ITexture> PalletePerLevelStyles::getTexture(
    graphics::device::IGraphicsDevice* device) {
    return _cachedTexture(device, graphics::SamplerFilterType::Nearest, false);
}

std::shared_ptr<ImageData> PalletePerLevelStyles::_doBuild() {
    if (levelCount < 1 || levelCount > std::int64_t(kMaxSide)) {
        common::log2Error(common::kTagCore, "styles '%s': levels %d to %d cannot share a palette row",
                          name.c_str(), minLevel, maxLevel);
        throw std::out_of_range("level count out of range");
    }
    cellsPerRow = kMaxSide - kMaxSide % static_cast<unsigned int>(levelCount);

    float widest = 0.0f;
    std::uint64_t total = 0;
    for (auto const& [id, style] : styles) {
        widest = std::max(widest, style->getSize().x);
        total += cellWidth(*style);
    }
    maxWidth = widest;

    // Row 0 needs three texels and each dash row one more than its lengths.
    std::uint64_t needWidth = std::max<std::uint64_t>(std::min<std::uint64_t>(total, cellsPerRow), 3u);
    for (DashStyleData const& dash : dashes) {
        std::uint64_t row = 1;
        for (std::uint8_t length : dash.dashArray) {
            row += length;
        }
        needWidth = std::max(needWidth, row);
    }
    std::uint64_t const dashCount = dashes.size();
    std::uint64_t const needHeight = dashCount + 3u * (total / cellsPerRow) + 4u;
    auto made =
        std::make_shared<ImageData>(powerOfTwoUpTo(needWidth, kMaxSide), powerOfTwoUpTo(needHeight, kMaxSide),
                                    image::PixelFormat::RGBA8888);
    made->fillColor(Color(0xFFFFFF00u));

    made->setColor(Point(0, 0), detail::texel(1, 0, 1, 255));
    made->setColor(Point(1, 0), detail::texel(0, 1, 1, 255));
    made->setColor(Point(2, 0), detail::texel(0, 1, 1, 255));
    int const rows = static_cast<int>(made->getHeight());
    for (std::size_t k = 0; k < dashes.size() && static_cast<int>(k) + 1 < rows; ++k) {
        writeDashRow(*made, static_cast<int>(k) + 1, dashes[k]);
    }

    std::uint64_t offset = 0;
    for (auto const& [id, style] : styles) {
        auto const x = static_cast<int>(offset % cellsPerRow);
        auto const y = static_cast<std::int64_t>(3u * (offset / cellsPerRow) + dashCount + 1u);
        if (y + 3 > rows) {
            common::log2Error(common::kTagCore, "styles '%s': style %u does not fit the palette",
                              name.c_str(), id);
        } else {
            style->build(
                made, Rectangle(x, static_cast<int>(y),
                                static_cast<int>(std::min<std::uint64_t>(cellWidth(*style), kMaxSide)), 3));
        }
        offset += cellWidth(*style);
    }
    return made;
}

}  // namespace varmo::geometry::style
