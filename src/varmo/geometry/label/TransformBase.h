#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/ITransform.h"

namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::geometry::label {

// What the point and polyline transforms share: the data, the selected
// vertex function and the table it comes from. A part selects its function
// when its info changes, so apply costs one indirect call per quad.
class TransformBase : public base::object::ObjectBase<ITransform> {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Quaternion = math::algebra::QuaternionT<float, float>;
    using UpdateFunc = void (*)(LabelQuad* quad, Vector2 const& pivot, TransformBase const& transform);

    explicit TransformBase(scene::node::camera::ICamera const& camera);

    void apply(LabelQuad* quad, Vector2 const& pivot) const override { _update(quad, pivot, *this); }
    void selectTransform(TransformInfo const& info) override;
    void setInfo(TransformInfo const& info) override { _data.info = info; }
    TransformData const& getData() const override { return _data; }
    void setData(TransformData const& data) override;
    void setTranslation(Vector2 const& translation) override { _data.translation = translation; }
    void setScale(Vector2 const& scale) override { _data.scale = scale; }
    void setRotation(Quaternion const& rotation) override { _data.rotation = rotation; }
    void reset() override;

    // The camera roll times the part's rotation: the part turns with the map.
    Quaternion _getCameraRollQuaternion() const;
    // As above, plus a half turn about the view axis whenever the result
    // would turn the part more than a quarter turn either way.
    Quaternion _getCameraFlipHorizontallyQuaternion() const;

    // The table entry for (type, orientation). Values outside the table
    // (they come from tile records and from the host) give the entry of
    // (None, Screen), with a log line.
    static UpdateFunc _GetUpdateVerticesFunc(TransformType type, OrientationMethod orientation);

protected:
    // Takes over data and selection as they are.
    void _copyDataAndSelection(TransformBase const& other) {
        _data = other._data;
        _update = other._update;
    }

    TransformData _data;
    UpdateFunc _update;
    scene::node::camera::ICamera const& _camera;
};

// The transform of a point label's icon and text.
class PointTransform final : public TransformBase {
public:
    using TransformBase::TransformBase;
    // Takes the other's data and selects the entry of its info.
    void copyFrom(PointTransform const& other);
};

// The transform of a polyline label's parts.
class PolylineTransform final : public TransformBase {
public:
    using TransformBase::TransformBase;
    // Takes the other's data and its present selection, which during a
    // scale transition is the scale-only entry rather than its info's.
    void copyFrom(PolylineTransform const& other);
};

}  // namespace varmo::geometry::label
