#pragma once

#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/pattern/PatternData.h"

namespace varmo::geometry::style::pattern {

// An image repeated along a line, optionally with a symbol beside it; packed
// into an image atlas as one combined image.
class IPattern : public IStyle {
public:
    // Makes the combined image; called once before the pattern is packed.
    virtual void makeImage() = 0;
    virtual Vector2f const& getSymbolLeftTopUv() const = 0;
    virtual Vector2f const& getSymbolRightBottomUv() const = 0;
    virtual PatternData const& getPatternData() const = 0;
};

}  // namespace varmo::geometry::style::pattern
