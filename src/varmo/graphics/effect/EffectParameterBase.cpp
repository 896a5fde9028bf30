/*
 * Keeps a shader uniform's identity and a fixed 64-byte default value. Writes fill that store from
 * the front and reads hand it back whole, so bytes past a shorter write stay as they were, zero at
 * first.
 */
#include "varmo/graphics/effect/EffectParameterBase.h"

#include <cstring>
#include <stdexcept>

namespace varmo::graphics::effect {

namespace {

std::string nameOf(EffectParameterType kind) {
    auto const it = EffectParameterTypeToString.find(kind);
    return it != EffectParameterTypeToString.end() ? std::string(it->second) : std::string();
}

}  // namespace

EffectParameterBase::EffectParameterBase(EffectParameterType kind, UniformDataType dataType,
                                         std::int32_t count)
    : _name(nameOf(kind)), _id(kind), _count(count), _dataType(dataType) {
    if (count != 1) {
        throw std::logic_error("shader parameter array is not supported.");
    }
}

void EffectParameterBase::setDefaultValue(const void* data, int length) {
    // Taken as unsigned, a negative length is huge and refused with the rest.
    auto const size = static_cast<unsigned int>(length);
    if (size > static_cast<unsigned int>(kDefaultValueSize)) {
        throw std::runtime_error("param buffer overflow");
    }
    // A zero length may come with a null pointer, which memcpy must not be given even for no
    // bytes.
    if (size > 0) {
        std::memcpy(_defaultValue.data(), data, size);
    }
}

bool EffectParameterBase::getDefaultValue(void* out, int* length) const {
    *length = kDefaultValueSize;
    // `out` must have room for all 64 bytes; the incoming `*length` is not read.
    std::memcpy(out, _defaultValue.data(), _defaultValue.size());
    return true;
}

}  // namespace varmo::graphics::effect
