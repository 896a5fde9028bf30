#include "varmo/graphics/material/Material.h"

#include <stdexcept>

namespace varmo::graphics::material {

namespace {

std::shared_ptr<texture::ITexture> const kNoTexture;
IMaterial::Vector4f const kNoParameter{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

Material::Material() {
    _parameterValues.emplace(static_cast<std::int32_t>(MaterialType::DiffuseColor), Vector4f::UnitScale());
}

void Material::addTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) {
    auto const [it, inserted] = _textures.try_emplace(static_cast<std::int32_t>(layer), std::move(texture));
    if (!inserted) {
        throw std::runtime_error("exist texture already");
    }
}

std::shared_ptr<texture::ITexture> const& Material::getTexture(texture::TextureLayer layer) const {
    auto const it = _textures.find(static_cast<std::int32_t>(layer));
    return it == _textures.end() ? kNoTexture : it->second;
}

void Material::removeTexture(texture::TextureLayer layer) {
    _textures.erase(static_cast<std::int32_t>(layer));
}

void Material::setParameter(MaterialType type, Vector4f const& value) {
    _parameterValues.insert_or_assign(static_cast<std::int32_t>(type), value);
}

IMaterial::Vector4f const& Material::getParameter(MaterialType type) const {
    auto const it = _parameterValues.find(static_cast<std::int32_t>(type));
    return it == _parameterValues.end() ? kNoParameter : it->second;
}

void Material::reset() {
    _textures.clear();
}

}  // namespace varmo::graphics::material
