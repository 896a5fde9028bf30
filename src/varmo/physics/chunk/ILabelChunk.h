#pragma once

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/physics/chunk/IChunk.h"

namespace varmo::physics::label {
class ILabel;
}
namespace varmo::physics::bound {
class ILabelBound;
}

namespace varmo::physics::chunk {

// The collision chunk of a label part (icon or text): screen boxes in pixels
// made each frame by the part, for competition in the screen tree and for
// picking. Boxes that only touch overlap.
class ILabelChunk : public IChunk {
public:
    // Whether the label box meets the rectangle, in x and y.
    virtual bool compete(math::algebra::Vector3T<double, double> const& min,
                         math::algebra::Vector3T<double, double> const& max) const = 0;
    virtual bool compete(math::algebra::Vector2T<float, float> const& min,
                         math::algebra::Vector2T<float, float> const& max) const = 0;
    // Whether this chunk collides with an already placed one.
    virtual bool compete(ILabelChunk const& other) const = 0;
    virtual bool pick(math::intersection::RayT<double, double> const& ray) const = 0;
    virtual float getPadding() const = 0;
    virtual physics::label::ILabel const* getLabel() const = 0;
    virtual void setLabel(physics::label::ILabel const* label) = 0;
    virtual bound::ILabelBound const& getLabelBound() const = 0;
    virtual bound::ILabelBound const& getCompetitionBound() const = 0;
    // A box holding every box this chunk competes with, on either side of
    // compete(ILabelChunk): two chunks whose reaches do not meet never
    // collide, so the screen tree can pass them over without asking. The
    // default reaches everywhere.
    virtual math::primitive::AxisAlignedBox2T<float, float> getReach() const;
};

}  // namespace varmo::physics::chunk
