#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/pattern/IPattern.h"
#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::geometry::style {

// The table, patterns and baked image that every styles group keeps.
class StylesBase : public base::object::ObjectBase<IStyles> {
public:
    explicit StylesBase(std::string const& name);

    void addStyle(unsigned int id, std::shared_ptr<IStyle> const& style) override;
    void addPattern(std::shared_ptr<pattern::IPattern> const& pattern) override;
    // A failing _doBuild leaves the group unbaked (dirty, no image).
    void build() override;
    Vector2f const& getPixelUv() const override { return pixelUv; }
    std::string const& getName() const override { return name; }
    std::shared_ptr<IStyle> const& getStyle(unsigned int id) const override;
    std::shared_ptr<image::ImageData> const& getImage() const override { return image; }
    void removeTexture(graphics::device::IGraphicsDevice* device) override;

    bool isDirty() const { return dirty; }
    std::size_t getStyleCount() const { return styles.size(); }

protected:
    // The cached texture of the image with these sampler settings.
    std::shared_ptr<graphics::texture::ITexture> _cachedTexture(graphics::device::IGraphicsDevice* device,
                                                                graphics::SamplerFilterType filter,
                                                                bool perFrameStaging);

    std::unordered_map<unsigned int, std::shared_ptr<IStyle>> styles;
    std::vector<std::shared_ptr<pattern::IPattern>> patterns;
    Vector2f pixelUv;
    std::shared_ptr<image::ImageData> image;
    std::string name;
    bool dirty = true;
};

}  // namespace varmo::geometry::style
