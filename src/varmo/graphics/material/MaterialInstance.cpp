/*
 * Layers three private colours over a shared source material. The constructor copies the colours
 * the source has at that moment, so later colour changes in the source do not show here, while
 * look-ups of other parameters still go through to it. The source must not be null, since it is
 * read at once.
 */
#include "varmo/graphics/material/MaterialInstance.h"

#include "varmo/graphics/material/MaterialType.h"

namespace varmo::graphics::material {

namespace {

constexpr auto kFirstColour = static_cast<std::int32_t>(MaterialType::DiffuseColor);
IMaterial::Vector4f const kNoParameter{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

std::size_t MaterialInstance::_Slot(std::int32_t type) {
    auto const slot = static_cast<std::size_t>(static_cast<std::int64_t>(type) - kFirstColour);
    // Types below the first colour wrap to huge values and so also end up as kColours.
    return slot < kColours ? slot : kColours;
}

MaterialInstance::MaterialInstance(std::shared_ptr<IMaterial const> source) : _source(std::move(source)) {
    for (std::size_t slot = 0; slot < kColours; ++slot) {
        // A colour the source lacks stays unset, so findParameter gives null for it rather than a
        // zero colour.
        if (auto const* colour = _source->findParameter(kFirstColour + static_cast<std::int32_t>(slot))) {
            _colours[slot] = *colour;
            _hasColour[slot] = true;
        }
    }
}

void MaterialInstance::setParameter(MaterialType type, Vector4f const& value) {
    std::size_t const slot = _Slot(static_cast<std::int32_t>(type));
    if (slot < kColours) {
        _colours[slot] = value;
        _hasColour[slot] = true;
    }
}

IMaterial::Vector4f const& MaterialInstance::getParameter(MaterialType type) const {
    Vector4f const* found = findParameter(static_cast<std::int32_t>(type));
    return found != nullptr ? *found : kNoParameter;
}

IMaterial::Vector4f const* MaterialInstance::findParameter(std::int32_t type) const {
    std::size_t const slot = _Slot(type);
    if (slot < kColours) {
        return _hasColour[slot] ? &_colours[slot] : nullptr;
    }
    return _source->findParameter(type);
}

IMaterial::ParameterTable const& MaterialInstance::getParameterValues() const {
    // Rebuilt on each call to pick up the present colours and source values. The previous table is
    // destroyed, so a reference from an earlier call must not be kept.
    _values = std::make_unique<ParameterTable>(_source->getParameterValues());
    for (std::size_t slot = 0; slot < kColours; ++slot) {
        if (_hasColour[slot]) {
            _values->insert_or_assign(kFirstColour + static_cast<std::int32_t>(slot), _colours[slot]);
        }
    }
    return *_values;
}

}  // namespace varmo::graphics::material
