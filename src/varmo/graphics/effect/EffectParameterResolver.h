#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics::renderable {
class IRenderable;
}

namespace varmo::graphics::effect {

// The values of a pass's shader parameters, shared by every back end's passes.
// Reserved kinds (10 to 100) are computed from the current renderable's model
// transform M, the view's reference centre C and reference view matrix V, and
// the camera's projection P; the view-dependent ones among them (13, 14, 16,
// 21, 22, 31, 32, 34) need no renderable. View vectors (4001 to 5000) come
// from the view, every other kind from the renderable.
//
// Model transforms are made relative to C in double precision and only then
// narrowed to float, so that positions far from the origin keep their
// precision. Values are written as packed floats: 64 bytes for a matrix, 16
// for a vector, 4 for one float or a texture handle.
//
// Use: beginView when a pass starts drawing a view (the OpenGL ES enter step,
// the Metal frame preparation), then per renderable setRenderable and one
// resolve per parameter. Render thread only.
class EffectParameterResolver {
public:
    using Matrix4d = math::algebra::Matrix4T<double, double>;
    using Matrix4f = math::algebra::Matrix4T<float, float>;
    using Vector3d = math::algebra::Vector3T<double, double>;
    using Vector4f = math::algebra::Vector4T<float, float>;

    // The scratch buffer a pass resolves into.
    static constexpr std::size_t kScratchSize = 512;
    // The Metal decal pass's clip scale.
    static constexpr float kDecalClipScale = 0.625f;

    // Reads C, V and the viewport rectangle R of the view, and P and the lens
    // values of its camera's lens (getCameraLens), and
    // computes the view-dependent values. The texel size starts as R's size;
    // the decal reference is cleared. Without a scene manager, camera or lens
    // the kinds that need P have no value. The view must outlive the
    // resolution.
    void beginView(view::IGraphicsView const& view);
    // The size "u_texel_increment" divides by. The OpenGL ES pass sets its
    // rendering context's current viewport here; in use it equals R.
    void setTexelSize(std::int32_t width, std::int32_t height);
    // Gives "u_decal_ref_z_and_clip_scale" its value (referenceZ - C.z,
    // clipScale, 0, 0); without it, as on OpenGL ES, the kind has no value.
    void setDecalReference(double referenceZ, float clipScale);

    // M from the renderable's getModelTransform(); the renderable supplies the
    // kinds that are neither reserved nor view vectors. Must outlive the
    // resolution of its parameters.
    void setRenderable(renderable::IRenderable const& renderable);
    // M alone, for callers that resolve reserved kinds without a renderable.
    void setModelTransform(Matrix4d const& model);
    // Appends each ground rectangle as two triangles of homogeneous
    // clip-space corners (four floats each, six corners a rectangle), taken
    // through the model-view-projection the renderables get. Each corner goes
    // through the projection relative to its rectangle's centre so that far
    // ground keeps its precision, and stays homogeneous so that the driver
    // clips ground behind the eye under a tilt. M is left at the last
    // rectangle's centre.
    void appendGroundTriangles(renderable::IRenderableCollection::GroundRects const& rects,
                               std::vector<float>& out);

    // The value of one parameter for the current renderable. A reserved kind
    // without a value logs "reserved param value is empty"; a renderable kind
    // without a value logs "<view> view, invalid renderable param: <parameter>
    //     pass: <pass>"; each distinct text once per process. `parameterName` is
    // the name the back end knows the parameter by. Returns false, writing
    // nothing, when there is no value.
    bool resolve(EffectParameterType kind, std::string const& parameterName, std::string const& passName,
                 void* out, std::uint32_t* size);

    // Kinds 10 to 100 for the current model transform; kinds without a reserved
    // rule fall through to the view-dependent rules.
    bool getReservedParameterValue(EffectParameterType kind, void* out, std::uint32_t* size);
    // Kinds 13, 14, 16, 21, 22, 31, 32 and 34.
    bool getViewDependentParameterValue(EffectParameterType kind, void* out, std::uint32_t* size) const;
    // Kinds 4001 to 5000: the view's effect parameter of that number.
    bool getViewVectorParameterValue(EffectParameterType kind, void* out, std::uint32_t* size) const;

    // P as read by beginView.
    Matrix4d const& getProjectionMatrix() const { return _projection; }
    Matrix4d const& getModelMatrix() const { return _model; }

    // Element by element in storage order, each double rounded to the nearest
    // float.
    static Matrix4f convertDoubleMatrixToFloatMatrix(Matrix4d const& matrix);

private:
    // V x M', computed once per model transform.
    Matrix4d const& _modelView();

    view::IGraphicsView const* _view = nullptr;
    renderable::IRenderable const* _renderable = nullptr;

    // Per view.
    Vector3d _center;
    Matrix4d _viewMatrix = Matrix4d::Identity();
    Matrix4d _projection = Matrix4d::Identity();
    bool _hasLens = false;
    Matrix4f _viewFloat = Matrix4f::Identity();
    Matrix4f _projectionFloat = Matrix4f::Identity();
    Matrix4f _viewProjectionFloat = Matrix4f::Identity();
    Matrix4f _inverseProjection = Matrix4f::Identity();
    Matrix4f _inverseView = Matrix4f::Identity();
    Vector4f _viewport;
    Vector4f _texelIncrement;
    Vector4f _cameraLense;
    bool _hasDecalReference = false;
    Vector4f _decalReference;

    // Per model transform.
    Matrix4d _model = Matrix4d::Identity();
    Matrix4d _relativeModel = Matrix4d::Identity();
    Matrix4d _modelViewMatrix = Matrix4d::Identity();
    bool _modelViewValid = false;
};

}  // namespace varmo::graphics::effect
