#pragma once

#include <array>
#include <cstdint>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/material/IMaterial.h"

namespace varmo::graphics::material {

// A new material holds no texture and a white diffuse colour.
class Material : public base::object::ObjectBase<IMaterial> {
public:
    Material();

    // A layer that already has a texture throws
    // std::runtime_error("exist texture already") and keeps it.
    void addTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) override;
    // An empty pointer when the layer has none.
    std::shared_ptr<texture::ITexture> const& getTexture(texture::TextureLayer layer) const override;
    void removeTexture(texture::TextureLayer layer) override;
    void setParameter(MaterialType type, Vector4f const& value) override;
    // (0, 0, 0, 0) for a type never set.
    Vector4f const& getParameter(MaterialType type) const override;
    TextureTable const& getTextures() const override { return _textures; }
    ParameterTable const& getParameterValues() const override { return _parameterValues; }
    Vector4f const* findParameter(std::int32_t type) const override;
    texture::ITexture const* findTexture(std::int32_t layer) const override;
    // Removes every texture; the colours stay.
    void reset() override;

private:
    static constexpr std::int32_t kFirstColour = static_cast<std::int32_t>(MaterialType::DiffuseColor);
    static constexpr std::size_t kColours = 3;
    static constexpr std::size_t kLayers = 7;

    TextureTable _textures;
    ParameterTable _parameterValues;
    // The named slots and layers again, inside the material: every draw asks
    // for its colour and texture, and a hash look-up in a material the frame
    // has not touched yet waits on memory twice. Others stay in the tables.
    std::array<Vector4f, kColours> _colours{};
    std::array<bool, kColours> _hasColour{};
    std::array<texture::ITexture const*, kLayers> _layerTextures{};
};

}  // namespace varmo::graphics::material
