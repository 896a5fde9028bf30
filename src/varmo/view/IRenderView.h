#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/view/ViewEffectParameterType.h"

namespace varmo::graphics::device {
class IGraphicsDevice;
}

namespace varmo::scene {
class ISceneManager;
}

namespace varmo::view {

class IViewport;

// What the graphics core reads from the render view it draws. The render-view
// library owns this interface and adds its other operations.
class IRenderView : public base::object::IObject {
public:
    virtual std::shared_ptr<scene::ISceneManager> const& getSceneManager() const = 0;
    // Not owned by the caller.
    virtual graphics::device::IGraphicsDevice* getGraphicsDevice() const = 0;
    virtual std::string const& getName() const = 0;
    virtual IViewport const& getViewport() const = 0;
    // The camera's absolute position, set in every drawn frame.
    virtual math::algebra::Vector3T<double, double> const& getReferenceCenter() const = 0;
    // The camera's view transform with its translation set to zero, set in
    // every drawn frame.
    virtual math::algebra::Matrix4T<double, double> const& getReferenceViewMatrix() const = 0;
    virtual math::algebra::Vector4T<float, float> const& getEffectParameter(
        ViewEffectParameterType kind) const = 0;
};

}  // namespace varmo::view
