#pragma once

#include <cstdint>
#include <memory>

namespace varmo::sdk {

/// The circle wave of a shape animator over one range of zoom levels: from
/// `level` up to the next entry's, every play fades the shapes from the start
/// to the end alpha and grows them from the start to the end radius (screen
/// points). A plain value; nothing is checked (alphas outside 0 to 1, negative
/// radii and any level are kept as given).
class WaveAnimationData {
public:
    static std::shared_ptr<WaveAnimationData> create(float startAlpha, float endAlpha, float startRadius,
                                                     float endRadius, std::int64_t level) {
        return std::shared_ptr<WaveAnimationData>(
            new WaveAnimationData(startAlpha, endAlpha, startRadius, endRadius, level));
    }

    WaveAnimationData(WaveAnimationData const&) = delete;
    WaveAnimationData& operator=(WaveAnimationData const&) = delete;

    float startAlpha() const { return startAlpha_; }
    float endAlpha() const { return endAlpha_; }
    float startRadius() const { return startRadius_; }
    float endRadius() const { return endRadius_; }
    std::int64_t level() const { return level_; }

private:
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
