#pragma once

#include <cstdint>
#include <string>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api::label {

// A badge of a POI's icon as its owner and the host see it. It reaches the
// icon only while it is both shown and enabled.
class IBadge {
public:
    virtual ~IBadge() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    // In fractions of the icon's width and height.
    virtual void setOffset(math::algebra::Vector2T<float, float> const& offset) = 0;
    virtual math::algebra::Vector2T<float, float> const& getOffset() const = 0;
    virtual std::int32_t getZOrder() const = 0;
    virtual std::string const& getId() const = 0;
};

}  // namespace varmo::app::api::label
