/*
 * Moves the corners of label quads by scale, rotation and translation. A table holds one function
 * for each pair of orientation method and transform type; setData or selectTransform picks one and
 * stores it in _update, so the choice is not repeated for each quad. The functions read the
 * transform's data when they run, and the rotating ones also ask it for a quaternion, which may
 * include the camera's roll. Data and selection have to change together, which setData and the
 * copyFrom methods see to.
 */
#include "varmo/geometry/label/TransformBase.h"

#include <array>
#include <cmath>

#include "varmo/common/Log.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::geometry::label {

namespace {

using Vector2 = TransformBase::Vector2;
using Quaternion = TransformBase::Quaternion;
using UpdateFunc = TransformBase::UpdateFunc;

enum class Rotation { Screen, Camera, Upright };

// The kind is fixed at compile time, so each table entry holds only its own branch. Screen uses
// the label's rotation alone; the other two add the camera's roll.
template <Rotation kind>
Quaternion rotationOf(TransformBase const& transform) {
    if constexpr (kind == Rotation::Screen) {
        return transform.getData().rotation;
    } else if constexpr (kind == Rotation::Camera) {
        return transform._getCameraRollQuaternion();
    } else {
        return transform._getCameraFlipHorizontallyQuaternion();
    }
}

void updateNone(LabelQuad*, Vector2 const&, TransformBase const&) {}

void updateS(LabelQuad* quad, Vector2 const& c, TransformBase const& t) {
    Vector2 const scale = t.getData().scale;
    for (auto& v : *quad) {
        // Scaling is about the centre c: with c at 10 and scale 2, a corner at 12 goes to 14 and
        // the centre stays put.
        v.position = (v.position - c) * scale + c;
    }
}

void updateST(LabelQuad* quad, Vector2 const& c, TransformBase const& t) {
    Vector2 const scale = t.getData().scale;
    Vector2 const move = t.getData().translation;
    for (auto& v : *quad) {
        // The move is added after scaling and is not scaled itself: a corner at 12 with centre 10,
        // scale 2 and move 5 ends at 19.
        v.position = (v.position - c) * scale + move + c;
    }
}

void updateT(LabelQuad* quad, Vector2 const&, TransformBase const& t) {
    Vector2 const move = t.getData().translation;
    for (auto& v : *quad) {
        v.position = v.position + move;
    }
}

template <Rotation kind>
void updateSR(LabelQuad* quad, Vector2 const& c, TransformBase const& t) {
    // Fetched once before the loop, so all corners turn by the same rotation.
    Quaternion const q = rotationOf<kind>(t);
    Vector2 const scale = t.getData().scale;
    for (auto& v : *quad) {
        // Rotation comes before scale, so the scale acts along the axes of the quad's space, not
        // along the turned label. With unequal scales, swapping the two changes the shape.
        v.position = (q * (v.position - c)) * scale + c;
    }
}

template <Rotation kind>
void updateSRT(LabelQuad* quad, Vector2 const& c, TransformBase const& t) {
    Quaternion const q = rotationOf<kind>(t);
    Vector2 const scale = t.getData().scale;
    Vector2 const move = t.getData().translation;
    for (auto& v : *quad) {
        v.position = (q * (v.position - c)) * scale + move + c;
    }
}

template <Rotation kind>
void updateR(LabelQuad* quad, Vector2 const& c, TransformBase const& t) {
    Quaternion const q = rotationOf<kind>(t);
    for (auto& v : *quad) {
        v.position = q * (v.position - c) + c;
    }
}

template <Rotation kind>
void updateRT(LabelQuad* quad, Vector2 const& c, TransformBase const& t) {
    Quaternion const q = rotationOf<kind>(t);
    Vector2 const move = t.getData().translation;
    for (auto& v : *quad) {
        v.position = q * (v.position - c) + move + c;
    }
}

template <Rotation kind>
constexpr std::array<UpdateFunc, 8> row() {
    // The position in this list is the numeric value of the transform type, so the order must
    // match that enum. updateNone has to stay first, as the fallback for unknown values uses
    // column 0.
    return {updateNone,         updateS, updateSR<kind>, updateSRT<kind>, updateST, updateR<kind>,
            updateRT<kind>, updateT};
}

// Rows by orientation method (FollowMap, Screen, FollowMapUpright), columns
// by transform type.
constexpr std::array<std::array<UpdateFunc, 8>, 3> _FillVerticsFuncs = {
    row<Rotation::Camera>(),
    row<Rotation::Screen>(),
    row<Rotation::Upright>(),
};

}  // namespace

// Quads pass through unchanged until a transform is selected. The camera is kept by reference and
// must outlive this object.
TransformBase::TransformBase(scene::node::camera::ICamera const& camera)
    : _update(_GetUpdateVerticesFunc(TransformType::None, OrientationMethod::Screen)), _camera(camera) {}

TransformBase::UpdateFunc TransformBase::_GetUpdateVerticesFunc(TransformType type,
                                                                OrientationMethod orientation) {
    auto const column = static_cast<std::uint32_t>(type);
    auto const rowIndex = static_cast<std::uint32_t>(orientation);
    // The casts to unsigned turn negative values into large ones, so this one check covers both
    // ends of the table.
    if (column >= 8 || rowIndex >= 3) {
        common::log2Warn(common::kTagCore, "label transform (type %u, orientation %u) unknown: not transformed",
                         column, rowIndex);
        return _FillVerticsFuncs[static_cast<std::size_t>(OrientationMethod::Screen)][0];
    }
    return _FillVerticsFuncs[rowIndex][column];
}

void TransformBase::selectTransform(TransformInfo const& info) {
    _update = _GetUpdateVerticesFunc(info.type, info.orientation);
}

// The only setter here that changes the data and the selected function in one call.
void TransformBase::setData(TransformData const& data) {
    _data = data;
    selectTransform(data.info);
}

// Restores neutral values but keeps the info and the selected function, which then runs with scale
// 1, no move and no rotation of its own; a camera roll still applies.
void TransformBase::reset() {
    _data.translation = Vector2(0.0f, 0.0f);
    _data.scale = Vector2(1.0f, 1.0f);
    _data.rotation = Quaternion::Identity();
}

Quaternion TransformBase::_getCameraRollQuaternion() const {
    // Quaternion products apply the right factor first, so the label's own rotation acts before
    // the camera's roll.
    return _camera.getRollQuaternion() * _data.rotation;
}

Quaternion TransformBase::_getCameraFlipHorizontallyQuaternion() const {
    Quaternion r = _getCameraRollQuaternion();
    float const third = r.toEulerAngle().third;
    float const quarter = static_cast<float>(math::PI_OVER_2);
    // Angles are in radians and the limits themselves do not flip. For a plain turn about the view
    // axis, 2.5 lies beyond 1.571 and becomes about -0.64 after the half turn, so the label is
    // upright again.
    if (third < -quarter || third > quarter) {
        // The half turn about the view axis, with w as single precision
        // gives cos(pi / 2).
        Quaternion const half(0.0f, 0.0f, 1.0f, std::cos(static_cast<float>(math::PI) / 2.0f));
        r = r * half;
    }
    return r;
}

void PointTransform::copyFrom(PointTransform const& other) {
    _data = other._data;
    // The selection is derived from the copied info; without this call the old function would run
    // on the new data. The camera stays this object's own.
    selectTransform(_data.info);
}

void PolylineTransform::copyFrom(PolylineTransform const& other) {
    _copyDataAndSelection(other);
}

}  // namespace varmo::geometry::label
