#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/graphics/effect/CameraLens.h"
#include "varmo/graphics/view/ClearBufferElements.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/graphics/view/ViewEffectParameterType.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::content::asset {
class AssetManager;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}
namespace varmo::graphics::effect {
class IEffectTechnique;
}
namespace varmo::graphics::renderable {
class IRenderableCollection;
}

namespace varmo::graphics::view {

class RenderTargetManager;

// The event type a view raises after its viewport rectangle changed. The
// render view's event list takes this number from here, so the back ends that
// resize their targets on it need nothing of the view's own events.
inline constexpr std::uint32_t kViewportChangedEvent = 6;

// A view as its technique, passes and commands draw it: the device, the
// viewport and the clear values, the off-screen targets, the renderables of
// each layer, the camera of the last drawn frame and the per-view shader
// parameters. The render view is one; graphics is handed this, never the
// view's scene, labels or content. Render thread only.
//
// Views that draw nothing answer empty values from the accessors with
// defaults.
class IGraphicsView : public base::event::IEventDispatcher {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Vector4f = math::algebra::Vector4T<float, float>;
    using Matrix4 = math::algebra::Matrix4T<double, double>;

    virtual std::string const& getName() const = 0;
    // Owned by the engine, not by the view.
    virtual device::IGraphicsDevice* getGraphicsDevice() const = 0;
    virtual IViewport const& getViewport() const = 0;
    // The terrain coordinate under the screen point (pixels from the view's
    // top-left corner, y growing downwards).
    virtual Vector3 getViewPosition(Vector2 const& point) const = 0;
    // The camera position of the last drawn frame.
    virtual Vector3 const& getReferenceCenter() const = 0;
    // The camera view transform of the last drawn frame, translation zeroed.
    virtual Matrix4 const& getReferenceViewMatrix() const = 0;
    // The lens of the scene's camera as the shader parameters read it; empty
    // without a scene, camera or lens.
    virtual std::optional<effect::CameraLens> getCameraLens() const { return std::nullopt; }
    // Only kinds that were set may be asked for.
    virtual Vector4f const& getEffectParameter(ViewEffectParameterType kind) const = 0;
    // What a pass draws of that layer: the renderables of the current frame's
    // collector of that name. Views that draw nothing have none.
    virtual renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& /*name*/) const {
        return nullptr;
    }
    // The view's drawing program; empty while the view has none.
    virtual std::shared_ptr<effect::IEffectTechnique> getEffectTechnique() const { return nullptr; }
    // The view's clear values. Views that keep none answer the defaults.
    virtual ClearBufferElements const& getClearBufferElements() const {
        static ClearBufferElements const defaults;
        return defaults;
    }
    // The off-screen targets of a view drawn by the OpenGL ES device; empty
    // for every other view.
    virtual std::shared_ptr<RenderTargetManager> getRenderTargetManager() const { return nullptr; }
    // The packaged files the view's shaders are read from; empty for a view
    // that reads none.
    virtual std::shared_ptr<content::asset::AssetManager> getAssetManager() const { return nullptr; }
};

}  // namespace varmo::graphics::view
