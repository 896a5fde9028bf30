/*
 * Keeps a material's textures and colours in hash tables and mirrors the named ones in small
 * arrays inside the object. Writes go to both places, because getTexture and getParameter read the
 * tables while findTexture and findParameter answer named slots from the arrays. Changing one side
 * alone would make the two pairs of readers disagree.
 */
#include "varmo/graphics/material/Material.h"

#include <stdexcept>

namespace varmo::graphics::material {

namespace {

// The getters return references, so a miss needs objects that outlive the call.
std::shared_ptr<texture::ITexture> const kNoTexture;
IMaterial::Vector4f const kNoParameter{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

Material::Material() {
    setParameter(MaterialType::DiffuseColor, Vector4f::UnitScale());
}

void Material::addTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) {
    auto const [it, inserted] = _textures.try_emplace(static_cast<std::int32_t>(layer), std::move(texture));
    if (!inserted) {
        throw std::runtime_error("exist texture already");
    }
    auto const slot = static_cast<std::size_t>(layer);
    if (slot < kLayers) {
        // A bare pointer: the table entry owns the texture, so removeTexture and reset must clear
        // this slot whenever the entry goes.
        _layerTextures[slot] = it->second.get();
    }
}

std::shared_ptr<texture::ITexture> const& Material::getTexture(texture::TextureLayer layer) const {
    auto const it = _textures.find(static_cast<std::int32_t>(layer));
    return it == _textures.end() ? kNoTexture : it->second;
}

void Material::removeTexture(texture::TextureLayer layer) {
    _textures.erase(static_cast<std::int32_t>(layer));
    auto const slot = static_cast<std::size_t>(layer);
    if (slot < kLayers) {
        _layerTextures[slot] = nullptr;
    }
}

void Material::setParameter(MaterialType type, Vector4f const& value) {
    _parameterValues.insert_or_assign(static_cast<std::int32_t>(type), value);
    // One unsigned test covers both ends of the range: 1003 gives slot 2, while 1000 gives -1,
    // which becomes a huge value and fails slot < kColours. Subtracting in 64 bits keeps very low
    // types from overflowing.
    auto const slot = static_cast<std::size_t>(static_cast<std::int64_t>(type) - kFirstColour);
    if (slot < kColours) {
        _colours[slot] = value;
        _hasColour[slot] = true;
    }
}

IMaterial::Vector4f const& Material::getParameter(MaterialType type) const {
    auto const it = _parameterValues.find(static_cast<std::int32_t>(type));
    return it == _parameterValues.end() ? kNoParameter : it->second;
}

IMaterial::Vector4f const* Material::findParameter(std::int32_t type) const {
    auto const slot = static_cast<std::size_t>(static_cast<std::int64_t>(type) - kFirstColour);
    if (slot < kColours) {
        return _hasColour[slot] ? &_colours[slot] : nullptr;
    }
    auto const it = _parameterValues.find(type);
    return it == _parameterValues.end() ? nullptr : &it->second;
}

texture::ITexture const* Material::findTexture(std::int32_t layer) const {
    auto const slot = static_cast<std::size_t>(layer);
    if (slot < kLayers) {
        return _layerTextures[slot];
    }
    auto const it = _textures.find(layer);
    return it == _textures.end() ? nullptr : it->second.get();
}

void Material::reset() {
    _textures.clear();
    _layerTextures.fill(nullptr);
}

}  // namespace varmo::graphics::material
