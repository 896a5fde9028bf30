#pragma once

#include <cstdint>

#include "varmo/api/view/AnimationInterpolation.h"

namespace varmo::sdk {

/// What an information window's animator reads from the effect it plays.
class InfoWindowAnimationEffect {
public:
    virtual ~InfoWindowAnimationEffect() = default;

    virtual AnimationInterpolation interpolation() const = 0;
    virtual void setInterpolation(AnimationInterpolation interpolation) = 0;
    virtual bool hideAtStop() const = 0;
    virtual void setHideAtStop(bool hide) = 0;
    virtual std::uint64_t playCount() const = 0;
    virtual void setPlayCount(std::uint64_t count) = 0;

protected:
    InfoWindowAnimationEffect() = default;
    InfoWindowAnimationEffect(InfoWindowAnimationEffect const&) = default;
    InfoWindowAnimationEffect& operator=(InfoWindowAnimationEffect const&) = default;
};

}  // namespace varmo::sdk
