#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::graphics::material {

// Textures by layer and colours by material type.
class IMaterial : public base::object::IObject {
public:
    using Vector4f = math::algebra::Vector4T<float, float>;
    // Keyed by TextureLayer and MaterialType as 32-bit integers.
    using TextureTable = std::unordered_map<std::int32_t, std::shared_ptr<texture::ITexture>>;
    using ParameterTable = std::unordered_map<std::int32_t, Vector4f>;

    virtual void addTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) = 0;
    virtual std::shared_ptr<texture::ITexture> const& getTexture(texture::TextureLayer layer) const = 0;
    virtual void removeTexture(texture::TextureLayer layer) = 0;
    virtual void setParameter(MaterialType type, Vector4f const& value) = 0;
    virtual Vector4f const& getParameter(MaterialType type) const = 0;
    virtual TextureTable const& getTextures() const = 0;
    virtual ParameterTable const& getParameterValues() const = 0;
    // What a draw reads, keyed as the tables are: the colour of a slot and
    // the texture of a layer, null for one never set or set empty.
    virtual Vector4f const* findParameter(std::int32_t type) const = 0;
    virtual texture::ITexture const* findTexture(std::int32_t layer) const = 0;
    virtual void reset() = 0;
};

}  // namespace varmo::graphics::material
