#pragma once

#include <cstdint>

#include "varmo/api/view/AnimationInterpolation.h"

namespace varmo::sdk {

/// What an information window's animator reads from the effect it plays.
/// GuiManager::addInfoWindowAnimator takes the values when it makes the
/// animator, and accepts only a DropAnimationEffect: a later change of the
/// effect does not reach an animator made from it.
class InfoWindowAnimationEffect {
public:
    virtual ~InfoWindowAnimationEffect() = default;

    /// The length (milliseconds) and easing of one play.
    virtual AnimationInterpolation interpolation() const = 0;
    /// See interpolation.
    virtual void setInterpolation(AnimationInterpolation interpolation) = 0;
    /// Whether the windows are hidden when the animation stops; otherwise
    /// they stay shown, as its start showed them.
    virtual bool hideAtStop() const = 0;
    /// See hideAtStop.
    virtual void setHideAtStop(bool hide) = 0;
    /// How many times the animation plays in a row; 0 plays once. The
    /// engine takes the low 32 bits as a signed count: the drop effect
    /// refuses a count past 2^31 - 1 (a negative one) when it is set.
    virtual std::uint64_t playCount() const = 0;
    /// See playCount.
    virtual void setPlayCount(std::uint64_t count) = 0;

protected:
    /// For the effects that implement it.
    InfoWindowAnimationEffect() = default;
    /// Effects copy their values.
    InfoWindowAnimationEffect(InfoWindowAnimationEffect const&) = default;
    /// Effects copy their values.
    InfoWindowAnimationEffect& operator=(InfoWindowAnimationEffect const&) = default;
};

}  // namespace varmo::sdk
