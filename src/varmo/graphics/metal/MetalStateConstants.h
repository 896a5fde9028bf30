#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/platform/metal/MTLPipelineTypes.h"

namespace varmo::graphics {

// The engine's render-state values as Metal's, indexed by the engine value.
// The engine enumerations number their entries in alphabetical order of the
// names; Metal numbers its own differently, so every pipeline built from a
// description goes through these tables.

inline constexpr std::array<platform::metal::MTLCompareFunction, 8> kMetalCompareFunctions = {
    platform::metal::MTLCompareFunctionAlways,   platform::metal::MTLCompareFunctionEqual,
    platform::metal::MTLCompareFunctionGreater,  platform::metal::MTLCompareFunctionGreaterEqual,
    platform::metal::MTLCompareFunctionLess,     platform::metal::MTLCompareFunctionLessEqual,
    platform::metal::MTLCompareFunctionNever,    platform::metal::MTLCompareFunctionNotEqual,
};

inline constexpr std::array<platform::metal::MTLBlendFactor, 14> kMetalBlendFactors = {
    platform::metal::MTLBlendFactorDestinationAlpha,
    platform::metal::MTLBlendFactorDestinationColor,
    platform::metal::MTLBlendFactorOne,
    platform::metal::MTLBlendFactorOneMinusDestinationAlpha,
    platform::metal::MTLBlendFactorOneMinusDestinationColor,
    platform::metal::MTLBlendFactorOneMinusSourceAlpha,
    platform::metal::MTLBlendFactorOneMinusSourceColor,
    platform::metal::MTLBlendFactorSourceAlpha,
    platform::metal::MTLBlendFactorSourceColor,
    platform::metal::MTLBlendFactorZero,
    platform::metal::MTLBlendFactorBlendColor,
    platform::metal::MTLBlendFactorOneMinusBlendColor,
    platform::metal::MTLBlendFactorBlendAlpha,
    platform::metal::MTLBlendFactorOneMinusBlendAlpha,
};

inline constexpr std::array<platform::metal::MTLBlendOperation, 5> kMetalBlendOperations = {
    platform::metal::MTLBlendOperationAdd,    platform::metal::MTLBlendOperationSubtract,
    platform::metal::MTLBlendOperationReverseSubtract, platform::metal::MTLBlendOperationMin,
    platform::metal::MTLBlendOperationMax,
};

namespace detail {
// A value cast from outside the enumeration takes the table's first entry
// rather than reading past it.
template <class T, std::size_t N, class E>
constexpr T metalLookUp(std::array<T, N> const& table, E value) {
    auto const index = static_cast<std::size_t>(static_cast<std::uint32_t>(value));
    return index < N ? table[index] : table[0];
}
}  // namespace detail

constexpr platform::metal::MTLCompareFunction ToMetalCompareFunction(CompareMode mode) {
    return detail::metalLookUp(kMetalCompareFunctions, mode);
}

constexpr platform::metal::MTLBlendFactor ToMetalBlendFactor(BlendFactor factor) {
    return detail::metalLookUp(kMetalBlendFactors, factor);
}

constexpr platform::metal::MTLBlendOperation ToMetalBlendOperation(BlendMode mode) {
    return detail::metalLookUp(kMetalBlendOperations, mode);
}

}  // namespace varmo::graphics
