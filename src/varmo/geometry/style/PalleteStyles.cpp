#include "varmo/geometry/style/PalleteStyles.h"

#include <algorithm>
#include <stdexcept>

#include "varmo/geometry/style/PaletteBytes.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/packer/FlexiblePacker.h"

namespace varmo::geometry::style {

using image::Color;
using image::ImageData;
using Point = base::toolkit::PointT<int>;
using Rectangle = base::toolkit::RectangleT<int>;

PalleteStyle::PalleteStyle(StyleData const& data) : StyleBase(data) {
    size = Vector2f(data.width, 2.0f);
}

void PalleteStyle::build(std::shared_ptr<ImageData> const& target, Rectangle const& rect) {
    StyleData const& d = datas.front();
    target->setColor(Point(rect.x, rect.y), d.color);
    // The line shader colours the band between the body and the outer width
    // from row 1, as in a per-level cell.
    target->setColor(Point(rect.x, rect.y + 1), d.strokeWidth > 0.0f ? d.strokeColor : d.color);
    target->setColor(Point(rect.x, rect.y + 2),
                     detail::texel(detail::roundedByte(d.width), detail::roundedByte(d.strokeWidth), 0, 255));
    float const w = static_cast<float>(target->getWidth());
    float const h = static_cast<float>(target->getHeight());
    uv = Vector2f((static_cast<float>(rect.x) + 0.5f) / w, 0.5f / h);
}

PalleteStyles::PalleteStyles(std::string const& name) : StylesBase(name) {}

std::shared_ptr<graphics::texture::ITexture> PalleteStyles::getTexture(
    graphics::device::IGraphicsDevice* device) {
    return _cachedTexture(device, graphics::SamplerFilterType::Nearest, false);
}

std::shared_ptr<ImageData> PalleteStyles::_doBuild() {
    auto const count = static_cast<unsigned int>(styles.size());
    auto styleOf = [this](unsigned int id) -> IStyle& {
        auto const found = styles.find(id);
        if (found == styles.end() || !found->second) {
            throw std::out_of_range("unordered_map::at: key not found");
        }
        return *found->second;
    };
    float widest = 0.0f;
    for (unsigned int k = 0; k < count; ++k) {
        widest = std::max(widest, styleOf(k).getSize().x);
    }
    maxWidth = widest;
    auto made = std::make_shared<ImageData>(image::packer::FlexiblePacker::_getPowerNumber(count), 4u,
                                            image::PixelFormat::RGBA8888);
    made->fillColor(Color(0xFFFFFF00u));
    for (unsigned int k = 0; k < count; ++k) {
        styleOf(k).build(made, Rectangle(static_cast<int>(k), 0, 1, 3));
    }
    return made;
}

}  // namespace varmo::geometry::style
