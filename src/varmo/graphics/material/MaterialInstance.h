#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/material/IMaterial.h"

namespace varmo::graphics::material {

// Another material as one more renderable shows it: colours of its own
// (copied at the start) over the source's textures and other values. A fade
// writes the colours of the instance alone; what else it is given is
// ignored, so the source's parts stay the source's.
class MaterialInstance : public base::object::ObjectBase<IMaterial> {
public:
    explicit MaterialInstance(std::shared_ptr<IMaterial const> source);

    void addTexture(texture::TextureLayer, std::shared_ptr<texture::ITexture>) override {}
    std::shared_ptr<texture::ITexture> const& getTexture(texture::TextureLayer layer) const override {
        return _source->getTexture(layer);
    }
    void removeTexture(texture::TextureLayer) override {}
    // Only the three colours are taken.
    void setParameter(MaterialType type, Vector4f const& value) override;
    Vector4f const& getParameter(MaterialType type) const override;
    TextureTable const& getTextures() const override { return _source->getTextures(); }
    // The source's values with this one's colours.
    ParameterTable const& getParameterValues() const override;
    Vector4f const* findParameter(std::int32_t type) const override;
    texture::ITexture const* findTexture(std::int32_t layer) const override { return _source->findTexture(layer); }
    void reset() override {}

private:
    static constexpr std::size_t kColours = 3;
    // The colour slot of `type`, kColours for any other.
    static std::size_t _Slot(std::int32_t type);

    std::shared_ptr<IMaterial const> _source;
    std::array<Vector4f, kColours> _colours{};
    std::array<bool, kColours> _hasColour{};
    // Made when asked for: nothing on the drawing path asks.
    mutable std::unique_ptr<ParameterTable> _values;
};

}  // namespace varmo::graphics::material
