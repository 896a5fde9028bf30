/*
 * Implements the box tests of the label chunks and the store, made on demand, behind their mesh,
 * index range, tags and geometry. Rectangles and rays are tested against the label bound, while
 * two chunks are compared through bounds chosen by the kind of the asking chunk, so the answer can
 * depend on which one asks. A point chunk's weighted box is computed in setLabelBound from the
 * weight at that moment; a later change of label or weight shows only after the next call.
 */
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"
#include "varmo/physics/label/ILabel.h"

namespace varmo::physics::chunk {

namespace {

using Box = math::primitive::AxisAlignedBox2T<float, float>;

// The tree hands its cells in doubles; the box is widened, not the cell
// narrowed, so a cell edge a hair away from a box edge is not rounded onto it.
bool boxMeets(Box const& box, math::algebra::Vector3T<double, double> const& min,
              math::algebra::Vector3T<double, double> const& max) {
    // Only x and y count; the z of both corners is dropped.
    return box.intersect(math::algebra::Vector2T<double, double>(min.x, min.y),
                         math::algebra::Vector2T<double, double>(max.x, max.y));
}

// Every competition test needs the overall boxes to meet, and meeting only
// grows with the boxes, so the smallest box holding them all bounds a
// chunk's collisions. A NaN corner could meet nothing while the others meet,
// so it makes the reach boundless.
Box reachOf(std::initializer_list<Box const*> boxes) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Starts inside out so that the first box replaces all four sides. Boxes (0, 0)-(10, 10) and
    // (5, -2)-(20, 8) give (0, -2)-(20, 10).
    Box reach(kInfinity, kInfinity, -kInfinity, -kInfinity);
    for (Box const* box : boxes) {
        // Must come before the merge: std::min and std::max with the running value first keep that
        // value when the second is NaN, so the NaN would vanish unnoticed.
        if (std::isnan(box->min.x) || std::isnan(box->min.y) || std::isnan(box->max.x) || std::isnan(box->max.y)) {
            return Box(-kInfinity, -kInfinity, kInfinity, kInfinity);
        }
        reach.min.x = std::min(reach.min.x, box->min.x);
        reach.min.y = std::min(reach.min.y, box->min.y);
        reach.max.x = std::max(reach.max.x, box->max.x);
        reach.max.y = std::max(reach.max.y, box->max.y);
    }
    return reach;
}

}  // namespace

Box ILabelChunk::getReach() const {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return Box(-kInfinity, -kInfinity, kInfinity, kInfinity);
}

// The pointer is allocated and never freed, so the reference getBound returns stays valid even
// while other statics are destroyed at exit.
std::shared_ptr<bound::IBoundingVolume> const& LabelChunkCore::_NullBound =
    *new std::shared_ptr<bound::IBoundingVolume>(std::make_shared<bound::AxisAlignedBoundingBox>());

LabelChunkCore::LabelChunkCore() = default;

LabelChunkCore::~LabelChunkCore() = default;

// Setters come through here, getters do not, so reading a chunk allocates nothing. Once made, the
// store lasts as long as the chunk; reset and the clear methods keep it.
LabelChunkCore::Placement& LabelChunkCore::_placed() {
    if (!_placement) {
        _placement = std::make_unique<Placement>();
        _placement->tags.max_load_factor(1.0f);
    }
    return *_placement;
}

template <class List>
List const& LabelChunkCore::_listOf(List Placement::*member) const {
    // One empty list per list type answers while there is no store. A reference to it does not
    // follow a later set, which fills a list in the new store instead.
    static List const none;
    return _placement ? (*_placement).*member : none;
}

// An empty list given to a chunk that never held one makes nothing.
template <class List>
void LabelChunkCore::_assign(List Placement::*member, List const& list) {
    if (!_placement && list.empty()) {
        return;
    }
    List& held = _placed().*member;
    // The given list may be the chunk's own, handed out by getVertices or getIndices.
    if (&held != &list) {
        held = list;
    }
}

// Never makes a store, and leaves the other members of an existing one alone.
template <class List>
void LabelChunkCore::_clear(List Placement::*member) {
    if (_placement) {
        ((*_placement).*member).clear();
    }
}

IChunk::VertexList const& LabelChunkCore::getVertices() const {
    return _listOf(&Placement::vertices);
}

void LabelChunkCore::setVertices(VertexList const& vertices) {
    _assign(&Placement::vertices, vertices);
}

void LabelChunkCore::clearVertices() {
    _clear(&Placement::vertices);
}

IChunk::IndexList const& LabelChunkCore::getIndices() const {
    return _listOf(&Placement::indices);
}

void LabelChunkCore::setIndices(IndexList const& indices) {
    _assign(&Placement::indices, indices);
}

void LabelChunkCore::clearIndices() {
    _clear(&Placement::indices);
}

std::string const& LabelChunkCore::getTagInfo(std::uint32_t key) const {
    if (!_placement) {
        return NoChunkText();
    }
    auto const found = _placement->tags.find(key);
    return found == _placement->tags.end() ? NoChunkText() : found->second;
}

// Read through the label on each call, so the reference is tied to the label, which the chunk does
// not own.
std::string const& LabelChunkCore::getName() const {
    return _label != nullptr ? _label->getData().name : NoChunkText();
}

std::string const& LabelChunkCore::getId() const {
    return _label != nullptr ? _label->getData().id : NoChunkText();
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

// All three boxes are needed because the asking chunk decides what is compared: an icon uses its
// own weighted box, a text the label boxes, and another icon or a polyline this chunk's
// competition box. Without one of them, a colliding pair could be passed over.
Box PointLabelChunkBase::getReach() const {
    return reachOf({&_labelBound.getBound(), &_weightedBound.getBound(), &_competitionBound.getBound()});
}

// With box (10, 20)-(30, 40) and weight 0.95 the centre is (20, 30) and half is (9.5, 9.5), so the
// weighted box is (10.5, 20.5)-(29.5, 39.5). This overwrites a box given earlier through
// setWeightedBound.
void PointLabelChunkBase::setLabelBound(Box const& box) {
    _labelBound.setBound(box);
    float const weight = _label != nullptr ? _label->getCompetitionWeight() : 1.0f;
    auto const center = box.getCenter();
    auto const half = (center - box.min) * weight;
    _weightedBound.setBound(Box(center - half, center + half));
}

// Not symmetric: with the chunks swapped, the other icon's weighted box meets this one's
// competition box.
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

// No weight enters here, so a point icon asked about the same pair may answer differently.
bool PolylineLabelChunk::compete(ILabelChunk const& other) const {
    return _competitionBound.compete(other.getCompetitionBound());
}

// The competition box serves icons and polylines, the label box serves point texts that ask about
// this chunk.
Box PolylineLabelChunk::getReach() const {
    return reachOf({&_labelBound.getBound(), &_competitionBound.getBound()});
}

bool PolylineLabelChunk::pick(math::intersection::RayT<double, double> const& ray) const {
    return _labelBound.pick(ray);
}

}  // namespace varmo::physics::chunk
