#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/geometry/label/ITransform.h"
#include "varmo/geometry/label/TransformData.h"
#include "varmo/geometry/label/transition/Transition.h"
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
namespace varmo::geometry::label::badge {
class IBadge;
}

namespace varmo::geometry::label {

// The icon part of a label: one image with optional badges, its screen box,
// its competition boxes (through its collision chunk) and its quads.
class IIcon : public base::object::IObject {
public:
    virtual void reset() = 0;
    // The screen box of the icon and its badges, into the chunk.
    virtual void makeBound() = 0;
    // The competition boxes of the chunk, scaled by factor and by the
    // label's competition weight.
    virtual void makeCompetitionBound(float factor) = 0;
    // Copies the image into a texture page.
    virtual void draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const = 0;
    // Writes the part's quads; returns their number.
    virtual int fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                             math::algebra::Vector2T<float, float> const& texelScale) const = 0;
    virtual math::algebra::Vector2T<float, float> const& getScreenPosition() const = 0;
    // Quads the part needs, badges included.
    virtual int getCount() const = 0;
    virtual transition::Transition const& getTransition() const = 0;
    virtual void setTransition(transition::Transition const& transition) = 0;
    // The anchor in image pixels.
    virtual math::algebra::Vector2T<float, float> const& getCenter() const = 0;
    // The anchor as a fraction of the image size.
    virtual math::algebra::Vector2T<float, float> const& getOrigin() const = 0;
    virtual void setOrigin(math::algebra::Vector2T<float, float> const& origin) = 0;
    virtual std::shared_ptr<image::ImageData> const& getImage() const = 0;
    virtual ITransform& getTransform() = 0;
    virtual TransformData const& getTransformData() const = 0;
    virtual float getAlpha() const = 0;
    virtual void setAlpha(float alpha) = 0;
    virtual void setDecal(bool decal) = 0;
    virtual bool getDecal() const = 0;
    virtual void setPadding(float padding) = 0;
    // Asked for several times per label and frame by placement: no copy.
    virtual std::shared_ptr<physics::chunk::ILabelChunk> const& getChunk() const = 0;
    virtual bool getDimmed() const = 0;
    virtual void addBadge(std::shared_ptr<badge::IBadge> const& badge) = 0;
    virtual void removeBadge(std::string const& id) = 0;
    virtual void clearBadge() = 0;
    virtual std::vector<std::shared_ptr<badge::IBadge>> const& getDecorations() const = 0;
    virtual void setImage(std::shared_ptr<image::ImageData> const& image) = 0;

    // The transform for drawing from a read-only icon (badges turn with it).
    // Applying a transform changes nothing, so going through the mutable
    // accessor is safe.
    ITransform const& getConstTransform() const { return const_cast<IIcon*>(this)->getTransform(); }
};

}  // namespace varmo::geometry::label
