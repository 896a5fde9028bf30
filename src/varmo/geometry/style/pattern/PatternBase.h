#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/style/pattern/IPattern.h"

namespace varmo::geometry::style::pattern {

// A pattern image, with an optional symbol image one transparent column to
// its right, packed into an atlas as one combined image drawn one texel right
// of and below its atlas cell.
class PatternBase : public base::object::ObjectBase<IPattern> {
public:
    explicit PatternBase(PatternData const& data);

    // Pattern at (0, 0), symbol at (pattern width + 1, 0), the rest
    // transparent white; RGBA8888.
    void makeImage() override;
    // Sets the coordinates of the pattern and symbol parts and copies the
    // combined image into the atlas.
    void build(std::shared_ptr<image::ImageData> const& atlas, Rectangle const& rect) override;
    Vector2f getSize() const override { return size; }
    StyleData const* getData() const override { return &styleData; }
    StyleData const* getData(int) const override { return &styleData; }
    bool isVisible() const override { return true; }
    bool hasDash() const override { return false; }
    bool hasStroke() const override { return false; }
    float getWidestHalfWidth() const override { return styleData.width + 2.0f * styleData.strokeWidth; }
    Vector2f const& getLeftTopUv() const override { return leftTopUv; }
    Vector2f const& getRightBottomUv() const override { return rightBottomUv; }
    Vector2f const& getCenterUv() const override { return centerUv; }
    Vector2f const& getSymbolLeftTopUv() const override { return symbolLeftTopUv; }
    Vector2f const& getSymbolRightBottomUv() const override { return symbolRightBottomUv; }
    PatternData const& getPatternData() const override { return patternData; }

    std::shared_ptr<image::ImageData> const& getCombinedImage() const { return combinedImage; }

protected:
    StyleData styleData;
    PatternData patternData;
    Vector2f size;
    Vector2f leftTopUv;
    Vector2f rightBottomUv;
    Vector2f symbolLeftTopUv;
    Vector2f symbolRightBottomUv;
    Vector2f centerUv;
    std::shared_ptr<image::ImageData> combinedImage;
};

class Pattern : public PatternBase {
public:
    using PatternBase::PatternBase;
};

// A pattern drawn without a combined image.
class FlowPattern : public PatternBase {
public:
    using PatternBase::PatternBase;
    void makeImage() override {}
};

}  // namespace varmo::geometry::style::pattern
