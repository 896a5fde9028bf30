#pragma once

#include <memory>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/geometry/label/ITransform.h"
#include "varmo/geometry/label/TransformData.h"
#include "varmo/geometry/label/transition/Transition.h"
#include "varmo/geometry/style/LayoutType.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::physics::chunk {
class ILabelChunk;
}

namespace varmo::geometry::label {

class IIcon;

// The text part of a label: one image per text line, laid out around the
// icon by a layout.
class IText : public base::object::IObject {
public:
    virtual void reset() = 0;
    virtual void draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const = 0;
    // Writes the part's quads; returns their number.
    virtual int fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                             math::algebra::Vector2T<float, float> const& texelScale) const = 0;
    // The text box, placed by the layout around the icon.
    virtual void makeBound(IIcon const& icon) = 0;
    virtual void makeCompetitionBound(float factor) = 0;
    // The number of text lines.
    virtual int getCount() const = 0;
    virtual transition::Transition const& getTransition() const = 0;
    virtual void setTransition(transition::Transition const& transition) = 0;
    // One image per line; empty when the label has no text.
    virtual std::vector<std::shared_ptr<image::ImageData>> const& getImages() const = 0;
    virtual base::toolkit::SizeT<unsigned int> const& getSize() const = 0;
    // Each line's spacing factor, as draw uses it; empty for a text that
    // draws no lines of its own.
    virtual std::vector<float> const& getLineSpaces() const {
        static std::vector<float> const none;
        return none;
    }
    virtual void setSize(base::toolkit::SizeT<unsigned int> const& size) = 0;
    virtual float getAlpha() const = 0;
    virtual void setAlpha(float alpha) = 0;
    virtual style::LayoutType getLayout() const = 0;
    virtual void setLayout(style::LayoutType layout) = 0;
    // The candidate layouts; the first is the default.
    virtual std::vector<style::LayoutType> const& getLayouts() const = 0;
    virtual ITransform& getTransform() = 0;
    virtual TransformData const& getTransformData() const = 0;
    virtual void setPadding(float padding) = 0;
    // Asked for several times per label and frame by placement: no copy.
    virtual std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const = 0;
    virtual bool getShow() const = 0;
    virtual void setShow(bool show) = 0;

    // The transform for drawing from a read-only text; see IIcon.
    ITransform const& getConstTransform() const { return const_cast<IText*>(this)->getTransform(); }
};

}  // namespace varmo::geometry::label
