#pragma once

#include <cstdint>
#include <memory>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

/// The circle wave of a shape animator over one range of zoom levels: from
/// `level` up to the next entry's, every play fades the shapes from the start
/// to the end alpha and grows them from the start to the end radius (half
/// points). A plain value; nothing is checked (alphas outside 0 to 1, negative
/// radii and any level are kept as given).
class WaveAnimationData {
public:
    /// The values as given.
    static std::shared_ptr<WaveAnimationData> create(float startAlpha, float endAlpha, float startRadius,
                                                     float endRadius, std::int64_t level) {
        return detail::Creation<WaveAnimationData>::make(startAlpha, endAlpha, startRadius, endRadius, level);
    }

    WaveAnimationData(WaveAnimationData const&) = delete;
    WaveAnimationData& operator=(WaveAnimationData const&) = delete;

    /// The shapes' opacity at the start and at the end of a pulse: 0
    /// transparent, 1 opaque.
    ///@{
    float startAlpha() const { return startAlpha_; }
    float endAlpha() const { return endAlpha_; }
    ///@}
    /// The size at the start and at the end of a pulse, in half points
    /// (pixels of a scale-2 screen): a shape is scaled so that one metre of
    /// its own geometry measures this many half points.
    ///@{
    float startRadius() const { return startRadius_; }
    float endRadius() const { return endRadius_; }
    ///@}
    /// The first map level (zoom step) of the entry's range; levels outside 0
    /// to the map's last level are cut to it.
    std::int64_t level() const { return level_; }

private:
    friend class detail::Creation<WaveAnimationData>;
    WaveAnimationData(float startAlpha, float endAlpha, float startRadius, float endRadius,
                      std::int64_t level)
        : startAlpha_(startAlpha),
          endAlpha_(endAlpha),
          startRadius_(startRadius),
          endRadius_(endRadius),
          level_(level) {}

    float startAlpha_;
    float endAlpha_;
    float startRadius_;
    float endRadius_;
    std::int64_t level_;
};

}  // namespace varmo::sdk
