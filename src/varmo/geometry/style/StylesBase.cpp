#include "varmo/geometry/style/StylesBase.h"

#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::style {

namespace {

std::shared_ptr<IStyle> const kNoStyle;

}  // namespace

StylesBase::StylesBase(std::string const& name_) : name(name_) {
    styles.max_load_factor(1.0f);
}

void StylesBase::addStyle(unsigned int id, std::shared_ptr<IStyle> const& style) {
    styles.emplace(id, style);
}

void StylesBase::addPattern(std::shared_ptr<pattern::IPattern> const& pattern) {
    patterns.push_back(pattern);
}

void StylesBase::build() {
    if (!dirty) {
        return;
    }
    auto made = _doBuild();
    image = std::move(made);
    pixelUv =
        Vector2f(1.0f / static_cast<float>(image->getWidth()), 1.0f / static_cast<float>(image->getHeight()));
    dirty = false;
}

std::shared_ptr<IStyle> const& StylesBase::getStyle(unsigned int id) const {
    auto const found = styles.find(id);
    if (found != styles.end()) {
        return found->second;
    }
    // A group without styles has nothing to fall back to.
    return styles.empty() ? kNoStyle : styles.begin()->second;
}

void StylesBase::removeTexture(graphics::device::IGraphicsDevice* device) {
    if (device != nullptr && image) {
        device->removeCachedTexture(image);
    }
}

std::shared_ptr<graphics::texture::ITexture> StylesBase::_cachedTexture(
    graphics::device::IGraphicsDevice* device, graphics::SamplerFilterType filter, bool perFrameStaging) {
    if (device == nullptr || !image) {
        return nullptr;
    }
    return device->getCachedTexture(image, filter, filter, graphics::SamplerWrapType::ClampToEdge,
                                    graphics::SamplerWrapType::ClampToEdge, false, perFrameStaging);
}

}  // namespace varmo::geometry::style
