#pragma once

#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/physics/bound/PointLabelBound.h"
#include "varmo/physics/chunk/LabelChunkCore.h"

namespace varmo::physics::chunk {

// The chunk of a point label's icon or text, with three single boxes: the
// label box (the part on screen), the competition box and the competition
// box weighted by the label's competition weight. The icon and text chunks
// differ only in which boxes compete.
class PointLabelChunkBase : public LabelChunkCore {
public:
    using Box = math::primitive::AxisAlignedBox2T<float, float>;
    using ILabelChunk::compete;

    bool compete(math::algebra::Vector3T<double, double> const& min,
                 math::algebra::Vector3T<double, double> const& max) const override;
    bool compete(math::algebra::Vector2T<float, float> const& min,
                 math::algebra::Vector2T<float, float> const& max) const override;
    bool pick(math::intersection::RayT<double, double> const& ray) const override;
    bound::ILabelBound const& getLabelBound() const override { return _labelBound; }
    bound::ILabelBound const& getCompetitionBound() const override { return _competitionBound; }
    // The label, weighted and competition boxes together.
    Box getReach() const override;

    // Sets the label box and weights it about its centre by the label's
    // competition weight (1 without a label) into the weighted box.
    void setLabelBound(Box const& box);
    void setCompetitionBound(Box const& box) { _competitionBound.setBound(box); }
    void setWeightedBound(Box const& box) { _weightedBound.setBound(box); }
    bound::PointLabelBound const& getWeightedBound() const { return _weightedBound; }

protected:
    PointLabelChunkBase() = default;

    bound::PointLabelBound _labelBound;
    bound::PointLabelBound _weightedBound;
    bound::PointLabelBound _competitionBound;
};

// The icon's chunk: its weighted box against the other's competition box, so
// a label already shown (weight 0.95) holds its place a little more easily.
class PointLabelIconChunk : public PointLabelChunkBase {
public:
    bool compete(ILabelChunk const& other) const override;
    using PointLabelChunkBase::compete;
};

// The text's chunk: its label box against the other's label box; weights
// play no part.
class PointLabelTextChunk : public PointLabelChunkBase {
public:
    bool compete(ILabelChunk const& other) const override;
    using PointLabelChunkBase::compete;
};

}  // namespace varmo::physics::chunk
