/*
 * Turns a uniform kind into raw float bytes and their size. beginView captures the view's centre,
 * matrices and lens, setRenderable or setModelTransform places the object relative to that centre,
 * and resolve then picks the reserved values, the view's vectors or the renderable as the source.
 * Matrix products are formed in double and narrowed last, so large world coordinates keep their
 * precision.
 */
#include "varmo/graphics/effect/EffectParameterResolver.h"

#include <cstring>

#include "varmo/common/Log.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"

namespace varmo::graphics::effect {

namespace {

using Kind = EffectParameterType;

// The writers copy these as raw bytes, so a matrix must be exactly 16 floats and a vector exactly
// 4, without padding.
static_assert(sizeof(EffectParameterResolver::Matrix4f) == 64);
static_assert(sizeof(EffectParameterResolver::Vector4f) == 16);

bool writeMatrix(EffectParameterResolver::Matrix4f const& value, void* out, std::uint32_t* size) {
    std::memcpy(out, value.m, sizeof(value.m));
    *size = sizeof(value.m);
    return true;
}

bool writeMatrix(EffectParameterResolver::Matrix4d const& value, void* out, std::uint32_t* size) {
    float narrowed[16];
    for (int i = 0; i < 16; ++i) {
        narrowed[i] = static_cast<float>(value.m[i]);
    }
    std::memcpy(out, narrowed, sizeof(narrowed));
    *size = sizeof(narrowed);
    return true;
}

bool writeVector(EffectParameterResolver::Vector4f const& value, void* out, std::uint32_t* size) {
    std::memcpy(out, &value, sizeof(value));
    *size = sizeof(value);
    return true;
}

// Four doubles narrowed to float only now.
bool writeVector(double x, double y, double z, double w, void* out, std::uint32_t* size) {
    return writeVector(
        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)}, out,
        size);
}

}  // namespace

EffectParameterResolver::Matrix4f EffectParameterResolver::convertDoubleMatrixToFloatMatrix(
    Matrix4d const& matrix) {
    Matrix4f result;
    for (int i = 0; i < 16; ++i) {
        result.m[i] = static_cast<float>(matrix.m[i]);
    }
    return result;
}

// Keeps a plain pointer to the view, which later lookups read, so the view must outlive them. Call
// this before setTexelSize and setDecalReference, whose values it resets.
void EffectParameterResolver::beginView(view::IGraphicsView const& view) {
    _view = &view;
    _center = view.getReferenceCenter();
    _viewMatrix = view.getReferenceViewMatrix();

    // Without a lens the projection fields keep the previous view's values; this flag stops Mvp,
    // P, Vp, InvP and CameraLense from handing them out.
    _hasLens = false;
    if (auto const lens = view.getCameraLens()) {
        _hasLens = true;
        _projection = lens->projection;
        double const fov = lens->fov;
        double const derived = fov * lens->aspectRatio;
        _cameraLense =
            lens->useFovY
                ? Vector4f{static_cast<float>(derived), static_cast<float>(fov),
                           static_cast<float>(lens->nearPlane), static_cast<float>(lens->farPlane)}
                : Vector4f{static_cast<float>(fov), static_cast<float>(derived),
                           static_cast<float>(lens->nearPlane), static_cast<float>(lens->farPlane)};
        _projectionFloat = convertDoubleMatrixToFloatMatrix(_projection);
        _viewProjectionFloat = convertDoubleMatrixToFloatMatrix(_projection * _viewMatrix);
        _inverseProjection = _projectionFloat.inverseCopy();
    }
    _viewFloat = convertDoubleMatrixToFloatMatrix(_viewMatrix);
    _inverseView = _viewFloat.inverseCopy();

    auto const& rectangle = view.getViewport().getRectangle();
    float const width = static_cast<float>(rectangle.width);
    float const height = static_cast<float>(rectangle.height);
    // An 800 by 600 viewport gives (0.00125, 0.001667, 800, 600).
    _viewport = {1.0f / width, 1.0f / height, width, height};
    setTexelSize(rectangle.width, rectangle.height);
    _hasDecalReference = false;
    // A new view frame invalidates what was derived from the old centre.
    setModelTransform(_model);
}

void EffectParameterResolver::setTexelSize(std::int32_t width, std::int32_t height) {
    _texelIncrement = {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height), 0.0f, 0.0f};
}

// Subtracts the centre in double before narrowing. The next beginView drops the reference, because
// it is relative to the old centre.
void EffectParameterResolver::setDecalReference(double referenceZ, float clipScale) {
    _hasDecalReference = true;
    _decalReference = {static_cast<float>(referenceZ - _center.z), clipScale, 0.0f, 0.0f};
}

// The renderable is kept by plain pointer for resolve, but its transform is copied here: a later
// change to it is seen only after another call.
void EffectParameterResolver::setRenderable(renderable::IRenderable const& renderable) {
    _renderable = &renderable;
    setModelTransform(renderable.getModelTransform());
}

void EffectParameterResolver::setModelTransform(Matrix4d const& model) {
    _model = model;
    _relativeModel = model;
    // Elements 12 to 14 hold the translation, the only part the centre shifts. With a centre x of
    // 20000000 and a model x of 20000000.25 the difference is 0.25, which a float position would
    // have lost by rounding to 20000000.
    _relativeModel.m[12] -= _center.x;
    _relativeModel.m[13] -= _center.y;
    _relativeModel.m[14] -= _center.z;
    _modelViewValid = false;
}

// Appends 24 floats a rectangle: two triangles of clip-space x, y, z, w, the layout
// IRenderingContext::writeStencil reads. The last rectangle's model transform stays current, so
// setRenderable has to run again before an object's own matrices are asked for.
void EffectParameterResolver::appendGroundTriangles(renderable::IRenderableCollection::GroundRects const& rects,
                                                    std::vector<float>& out) {
    for (auto const& rect : rects) {
        Matrix4d model = Matrix4d::Identity();
        double const halfX = (rect.maxX - rect.minX) * 0.5;
        double const halfY = (rect.maxY - rect.minY) * 0.5;
        // Centring the model keeps the float corners down to half sizes. From minX 10 to maxX 30,
        // halfX is 10 and the translation 20, which puts the corners at 10 and 30.
        model.m[12] = rect.minX + halfX;
        model.m[13] = rect.minY + halfY;
        setModelTransform(model);
        alignas(16) float mvp[16];
        std::uint32_t size = 0;
        // Mvp fails only when the view has no lens; then nothing is appended for any rectangle.
        if (!getReservedParameterValue(EffectParameterType::Mvp, mvp, &size)) {
            continue;
        }
        auto corner = [&](double x, double y) {
            auto const fx = static_cast<float>(x);
            auto const fy = static_cast<float>(y);
            // Column-major product with (x, y, 0, 1): elements 8 to 11 drop out because the ground
            // lies at z 0.
            for (int row = 0; row < 4; ++row) {
                out.push_back(mvp[row] * fx + mvp[4 + row] * fy + mvp[12 + row]);
            }
        };
        corner(-halfX, -halfY);
        corner(halfX, -halfY);
        corner(halfX, halfY);
        corner(-halfX, -halfY);
        corner(halfX, halfY);
        corner(-halfX, halfY);
    }
}

// Built on first use after a model change, so Mv and Mvp for one object share a single product.
EffectParameterResolver::Matrix4d const& EffectParameterResolver::_modelView() {
    if (!_modelViewValid) {
        _modelViewMatrix = _viewMatrix * _relativeModel;
        _modelViewValid = true;
    }
    return _modelViewMatrix;
}

// `out` needs room for 64 bytes for a matrix and 16 for a vector. On false, neither `out` nor
// `size` has been written.
bool EffectParameterResolver::getReservedParameterValue(EffectParameterType kind, void* out,
                                                        std::uint32_t* size) {
    switch (kind) {
        case Kind::Mvp:
            return _hasLens && writeMatrix(_projection * _modelView(), out, size);
        case Kind::PureM:
            return writeMatrix(_model, out, size);
        case Kind::M:
            return writeMatrix(_relativeModel, out, size);
        case Kind::Mv:
            return writeMatrix(_modelView(), out, size);
        case Kind::Translation:
            return writeVector(_relativeModel.m[12], _relativeModel.m[13], _relativeModel.m[14], 1.0, out,
                               size);
        case Kind::Scale:
            // The diagonal equals the scale for a model without rotation: scaling by 2, 3, 1 gives
            // (2, 3, 1, 1).
            return writeVector(_model.m[0], _model.m[5], _model.m[10], _model.m[15], out, size);
        case Kind::RefCenter:
            return writeVector(_center.x, _center.y, _center.z, 1.0, out, size);
        case Kind::DecalRefZAndClipScale:
            return _hasDecalReference && writeVector(_decalReference, out, size);
        default:
            return getViewDependentParameterValue(kind, out, size);
    }
}

// Reads only what beginView and setTexelSize stored, so it needs no renderable.
bool EffectParameterResolver::getViewDependentParameterValue(EffectParameterType kind, void* out,
                                                             std::uint32_t* size) const {
    switch (kind) {
        case Kind::P:
            return _hasLens && writeMatrix(_projectionFloat, out, size);
        case Kind::V:
            return writeMatrix(_viewFloat, out, size);
        case Kind::Vp:
            return _hasLens && writeMatrix(_viewProjectionFloat, out, size);
        case Kind::InvP:
            return _hasLens && writeMatrix(_inverseProjection, out, size);
        case Kind::InvV:
            return writeMatrix(_inverseView, out, size);
        case Kind::TexelIncrement:
            return writeVector(_texelIncrement, out, size);
        case Kind::Viewport:
            return writeVector(_viewport, out, size);
        case Kind::CameraLense:
            return _hasLens && writeVector(_cameraLense, out, size);
        default:
            return false;
    }
}

bool EffectParameterResolver::getViewVectorParameterValue(EffectParameterType kind, void* out,
                                                          std::uint32_t* size) const {
    // The kind check also guards the cast below, which reuses the kind's number as the view's own
    // parameter type.
    if (_view == nullptr || !IsViewVectorParameter(kind)) {
        return false;
    }
    return writeVector(_view->getEffectParameter(static_cast<view::ViewEffectParameterType>(kind)), out,
                       size);
}

bool EffectParameterResolver::resolve(EffectParameterType kind, std::string const& parameterName,
                                      std::string const& passName, void* out, std::uint32_t* size) {
    if (IsReservedParameter(kind)) {
        if (getReservedParameterValue(kind, out, size)) {
            return true;
        }
        // A reserved kind is never offered to the renderable: P asked of a view without a lens
        // ends here.
        common::logErrorOnce("reserved param value is empty");
        return false;
    }
    if (IsViewVectorParameter(kind)) {
        return getViewVectorParameterValue(kind, out, size);
    }
    if (_renderable != nullptr && _renderable->tryGetParameter(kind, out, size)) {
        return true;
    }
    // Reached with no renderable set as well as with one that does not answer the kind; before the
    // first beginView the view's name is empty.
    std::string message = _view != nullptr ? _view->getName() : std::string();
    message.append(" view, invalid renderable param: ")
        .append(parameterName)
        .append("    pass: ")
        .append(passName);
    common::logErrorOnce(message.c_str());
    return false;
}

}  // namespace varmo::graphics::effect
