#pragma once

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
    // Removes every texture; the colours stay.
    void reset() override;

private:
    TextureTable _textures;
    ParameterTable _parameterValues;
};

}  // namespace varmo::graphics::material
