/*
 * Rebuilds a lens on demand: buildTransform runs the derived lens's _doBuildTransform only while
 * the lens is dirty, and its result tells the caller whether the matrices changed.
 */
#include "varmo/scene/node/camera/lense/LenseBase.h"

namespace varmo::scene::node::camera::lense {

LenseBase::LenseBase(int type, double fov, double aspectRatio, double tanWeight, double cosWeight)
    : _tanWeight(tanWeight), _cosWeight(cosWeight), _fov(fov), _aspectRatio(aspectRatio), _type(type) {}

bool LenseBase::buildTransform() {
    if (!_dirty) {
        return false;
    }
    _doBuildTransform();
    _dirty = false;
    return true;
}

}  // namespace varmo::scene::node::camera::lense
