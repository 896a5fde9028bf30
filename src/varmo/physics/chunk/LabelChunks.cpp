#include "varmo/geometry/label/ILabel.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"

namespace varmo::physics::chunk {

namespace {

using Box = math::primitive::AxisAlignedBox2T<float, float>;

// The tree hands its cells in doubles; the box is widened, not the cell
// narrowed, so a cell edge a hair away from a box edge is not rounded onto it.
bool boxMeets(Box const& box, math::algebra::Vector3T<double, double> const& min,
              math::algebra::Vector3T<double, double> const& max) {
    return box.intersect(math::algebra::Vector2T<double, double>(min.x, min.y),
                         math::algebra::Vector2T<double, double>(max.x, max.y));
}

}  // namespace

std::shared_ptr<bound::IBoundingVolume> const LabelChunkCore::_NullBound =
    std::make_shared<bound::AxisAlignedBoundingBox>();

void LabelChunkCore::setVertices(VertexList const& vertices) {
    if (&vertices != &_vertices) {
        _vertices = vertices;
    }
}

std::string const& LabelChunkCore::getName() const {
    return _label != nullptr ? _label->getData().name : NullString();
}

std::string const& LabelChunkCore::getId() const {
    return _label != nullptr ? _label->getData().id : NullString();
}

bool PointLabelChunkBase::compete(math::algebra::Vector3T<double, double> const& min,
                                  math::algebra::Vector3T<double, double> const& max) const {
    return boxMeets(_labelBound.getBound(), min, max);
}

bool PointLabelChunkBase::compete(math::algebra::Vector2T<float, float> const& min,
                                  math::algebra::Vector2T<float, float> const& max) const {
    return _labelBound.getBound().intersect(min, max);
}

bool PointLabelChunkBase::pick(math::intersection::RayT<double, double> const& ray) const {
    return _labelBound.pick(ray);
}

void PointLabelChunkBase::setLabelBound(Box const& box) {
    _labelBound.setBound(box);
    float const weight = _label != nullptr ? _label->getCompetitionWeight() : 1.0f;
    auto const center = box.getCenter();
    auto const half = (center - box.min) * weight;
    _weightedBound.setBound(Box(center - half, center + half));
}

bool PointLabelIconChunk::compete(ILabelChunk const& other) const {
    return _weightedBound.compete(other.getCompetitionBound());
}

bool PointLabelTextChunk::compete(ILabelChunk const& other) const {
    return _labelBound.compete(other.getLabelBound());
}

bool PolylineLabelChunk::compete(math::algebra::Vector3T<double, double> const& min,
                                 math::algebra::Vector3T<double, double> const& max) const {
    return boxMeets(_labelBound.getBound(), min, max);
}

bool PolylineLabelChunk::compete(math::algebra::Vector2T<float, float> const& min,
                                 math::algebra::Vector2T<float, float> const& max) const {
    return _labelBound.getBound().intersect(min, max);
}

bool PolylineLabelChunk::compete(ILabelChunk const& other) const {
    return _competitionBound.compete(other.getCompetitionBound());
}

bool PolylineLabelChunk::pick(math::intersection::RayT<double, double> const& ray) const {
    return _labelBound.pick(ray);
}

}  // namespace varmo::physics::chunk
