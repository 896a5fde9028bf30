#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/geometry/label/LabelVertexData.h"
#include "varmo/geometry/label/TransformData.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::label {

// The vertex transform of a label part: chosen from a table by transform
// type and orientation method, applied to each quad just before it is
// written.
class ITransform : public base::object::IObject {
public:
    // Moves the four positions of the quad about the pivot; texture
    // coordinates and colours stay.
    virtual void apply(LabelQuad* quad, math::algebra::Vector2T<float, float> const& pivot) const = 0;
    // Selects the table entry for info; the stored info stays.
    virtual void selectTransform(TransformInfo const& info) = 0;
    // Stores the info; the selection stays.
    virtual void setInfo(TransformInfo const& info) = 0;
    virtual TransformData const& getData() const = 0;
    // Stores the data and selects the entry of its info.
    virtual void setData(TransformData const& data) = 0;
    virtual void setTranslation(math::algebra::Vector2T<float, float> const& translation) = 0;
    virtual void setScale(math::algebra::Vector2T<float, float> const& scale) = 0;
    virtual void setRotation(math::algebra::QuaternionT<float, float> const& rotation) = 0;
    // Neutral translation, scale and rotation; info and selection stay.
    virtual void reset() = 0;
};

}  // namespace varmo::geometry::label
