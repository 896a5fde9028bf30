#pragma once

#include "varmo/physics/bound/PolylineLabelBound.h"
#include "varmo/physics/chunk/LabelChunkCore.h"

namespace varmo::physics::chunk {

// The one chunk of a polyline label: a label bound and a competition bound,
// each an overall box with one box per glyph or icon, which the polyline
// icon writes.
class PolylineLabelChunk : public LabelChunkCore {
public:
    PolylineLabelChunk() = default;

    // The overall box of the label bound against the rectangle.
    bool compete(math::algebra::Vector3T<double, double> const& min,
                 math::algebra::Vector3T<double, double> const& max) const override;
    bool compete(math::algebra::Vector2T<float, float> const& min,
                 math::algebra::Vector2T<float, float> const& max) const override;
    // Competition bound against the other's competition bound.
    bool compete(ILabelChunk const& other) const override;
    bool pick(math::intersection::RayT<double, double> const& ray) const override;
    bound::ILabelBound const& getLabelBound() const override { return _labelBound; }
    bound::ILabelBound const& getCompetitionBound() const override { return _competitionBound; }
    // The overall label and competition boxes together.
    math::primitive::AxisAlignedBox2T<float, float> getReach() const override;

    // For the owner that lays the glyphs out.
    bound::PolylineLabelBound& getPolylineLabelBound() { return _labelBound; }
    bound::PolylineLabelBound& getPolylineCompetitionBound() { return _competitionBound; }

private:
    bound::PolylineLabelBound _labelBound;
    bound::PolylineLabelBound _competitionBound;
};

}  // namespace varmo::physics::chunk
