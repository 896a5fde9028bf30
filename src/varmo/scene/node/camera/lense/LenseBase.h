/*
 * Holds the parameters, weights and matrix pair common to the lenses. Setters store a value and
 * set _dirty, buildTransform later calls the derived _doBuildTransform, and project and unproject
 * use whatever matrices the last build left. Between a setter and the next build, the getters
 * therefore show the new parameter beside the old projection.
 */
#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/node/camera/lense/ILense.h"

namespace varmo::scene::node::camera::lense {

enum LenseType : int {
    LensePerspective = 0,
    LenseOrthogonal = 1,
};

// State and behaviour shared by the lenses; each lens builds its projection
// in _doBuildTransform.
class LenseBase : public base::object::ObjectBase<ILense> {
public:
    Vector3 project(Vector3 const& v) const override { return _projection * v; }
    Vector3 unproject(Vector3 const& v) const override { return _unprojection * v; }
    bool buildTransform() override;
    double getTanWeight() const override { return _tanWeight; }
    double getCosWeight() const override { return _cosWeight; }
    int getType() const override { return _type; }
    void setNear(double value) override {
        _near = value;
        _dirty = true;
    }
    double getNear() const override { return _near; }
    void setFar(double value) override {
        _far = value;
        _dirty = true;
    }
    double getFar() const override { return _far; }
    void setFov(double value) override {
        _fov = value;
        _dirty = true;
    }
    double getFov() const override { return _fov; }
    void setAspectRatio(double value) override {
        _aspectRatio = value;
        _dirty = true;
    }
    double getAspectRatio() const override { return _aspectRatio; }
    Matrix4 const& getProjectionTransform() const override { return _projection; }
    Matrix4 const& getUnprojectionTransform() const override { return _unprojection; }
    void setUseFovY(bool value) override {
        _useFovY = value;
        _dirty = true;
    }
    bool getUseFovY() const override { return _useFovY; }

protected:
    LenseBase(int type, double fov, double aspectRatio, double tanWeight, double cosWeight);

    // Must write _projection and _unprojection together, since project reads one and unproject the
    // other. The caller clears _dirty afterwards.
    virtual void _doBuildTransform() = 0;

    Matrix4 _projection = Matrix4::Identity();
    Matrix4 _unprojection = Matrix4::Identity();
    // PerspectiveLense recomputes both weights in each build; OrthogonalLense keeps them fixed.
    double _tanWeight;
    double _cosWeight;
    double _near = 1.0;
    double _far = 1500.0;
    double _fov;
    double _aspectRatio;
    int _type;
    // Starts true so that the first buildTransform replaces the identity matrices even if no
    // setter was called.
    bool _dirty = true;
    bool _useFovY = true;
};

}  // namespace varmo::scene::node::camera::lense
