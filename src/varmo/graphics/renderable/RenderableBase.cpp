/*
 * Holds a renderable's index range, material and shader values, and answers a pass's request for a
 * value by kind. tryGetParameter sends each kind to one source: the material for its colours and
 * textures, or the renderable's own vector and matrix maps. Values leave as raw bytes with their
 * size. The polygon count is cached and follows the index length and primitive type only when it
 * is recounted.
 */
#include "varmo/graphics/renderable/RenderableBase.h"

#include <cstring>
#include <stdexcept>

#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/texture/ITexture.h"

namespace varmo::graphics::renderable {

namespace {

using effect::EffectParameterType;

IRenderable::Vector4f const kNoParameter{0.0f, 0.0f, 0.0f, 0.0f};

// tryGetParameter copies these types byte for byte and promises callers at most 64 bytes, so
// padding or wider elements would corrupt shader values.
static_assert(sizeof(IRenderable::Vector4f) == 16, "a vector goes to the shader as four packed floats");
static_assert(sizeof(IRenderable::Matrix4f) == 64, "a matrix goes to the shader as sixteen packed floats");

}  // namespace

std::uint32_t RenderableBase::CountPolygons(PrimitiveType type, std::uint32_t length) {
    switch (type) {
        case PrimitiveType::Points:
            return length;
        case PrimitiveType::Lines:
            return length / 2;
        case PrimitiveType::LineStrip:
            // Each segment counts twice. Fewer than two indices draw nothing,
            // and must not wrap around below zero.
            return length < 1 ? 0 : 2 * length - 2;
        case PrimitiveType::Triangles:
            // Leftover indices are dropped: 7 indices make 2 triangles.
            return length / 3;
        case PrimitiveType::TriangleStrip:
            return length < 2 ? 0 : length - 2;
        default:
            throw std::runtime_error("not implemented.");
    }
}

void RenderableBase::setIndexLength(unsigned length) {
    _indexLength = length;
    _updatePolygonCount();
}

// Changing the type does not come through here: 12 indices counted as Triangles give 4, and after
// a switch to Lines the count stays 4 until a recount gives 6.
void RenderableBase::_updatePolygonCount() {
    _polygonCount = CountPolygons(_primitiveType, _indexLength);
}

void RenderableBase::setMaterial(std::shared_ptr<material::IMaterial> material) {
    // Passing the material already held resets it too, since the two are not compared.
    if (_material) {
        _material->reset();
    }
    _material = std::move(material);
}

void RenderableBase::setParameter(EffectParameterType kind, Vector4f const& value) {
    _vectorParameters.insert_or_assign(kind, value);
}

void RenderableBase::setMatrix(EffectParameterType kind, Matrix4f const& value) {
    _matrixParameters.insert_or_assign(kind, value);
}

IRenderable::Vector4f const& RenderableBase::getParameter(EffectParameterType kind) const {
    auto const it = _vectorParameters.find(kind);
    // A stored value is returned by reference into the map, which reset invalidates.
    return it == _vectorParameters.end() ? kNoParameter : it->second;
}

bool RenderableBase::IsMaterialKind(EffectParameterType kind) {
    // DistanceMax is kept out because tryGetParameter takes it from the renderable's own vectors.
    return kind != EffectParameterType::DistanceMax &&
           (effect::IsMaterialParameter(kind) || effect::IsTextureParameter(kind));
}

bool RenderableBase::TryGetMaterialParameter(material::IMaterial const* material, EffectParameterType kind,
                                             void* out, std::uint32_t* size) {
    if (material == nullptr) {
        return false;
    }
    if (effect::IsMaterialParameter(kind)) {
        auto const* colour = material->findParameter(static_cast<std::int32_t>(kind));
        if (colour == nullptr) {
            return false;
        }
        std::memcpy(out, colour, sizeof(Vector4f));
        *size = sizeof(Vector4f);
        return true;
    }
    // A layer can hold an empty pointer (a texture that was never made); it
    // supplies nothing.
    auto const* texture = material->findTexture(static_cast<std::int32_t>(kind));
    if (texture == nullptr) {
        return false;
    }
    std::uint32_t const handle = texture->getHandle();
    std::memcpy(out, &handle, sizeof(handle));
    *size = sizeof(handle);
    // Handle 0 means no texture object: the answer is false although out and size are already
    // written, so callers must go by the result.
    return handle != 0;
}

bool RenderableBase::tryGetParameter(EffectParameterType kind, void* out, std::uint32_t* size) const {
    // Only x is sent: a stored (250, 0, 0, 0) goes out as the float 250 with size 4, not as a
    // 16-byte vector.
    if (kind == EffectParameterType::DistanceMax) {
        auto const it = _vectorParameters.find(kind);
        if (it == _vectorParameters.end()) {
            return false;
        }
        std::memcpy(out, &it->second.x, sizeof(float));
        *size = sizeof(float);
        return true;
    }
    // The material's answer is final: a value stored with setParameter for such a kind is seen by
    // getParameter but not used here.
    if (IsMaterialKind(kind)) {
        return TryGetMaterialParameter(_material.get(), kind, out, size);
    }
    if (effect::IsVectorParameter(kind)) {
        auto const it = _vectorParameters.find(kind);
        if (it == _vectorParameters.end()) {
            return false;
        }
        std::memcpy(out, &it->second, sizeof(Vector4f));
        *size = sizeof(Vector4f);
        return true;
    }
    if (effect::IsMatrixParameter(kind)) {
        auto const it = _matrixParameters.find(kind);
        if (it == _matrixParameters.end()) {
            return false;
        }
        std::memcpy(out, it->second.m, sizeof(Matrix4f));
        *size = sizeof(Matrix4f);
        return true;
    }
    return false;
}

void RenderableBase::reset() {
    if (_material) {
        _material->reset();
    }
    _vectorParameters.clear();
    _solidOnly = false;
}

}  // namespace varmo::graphics::renderable
