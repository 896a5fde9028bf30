#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/view/ClearBufferElements.h"
#include "varmo/view/ViewEffectParameterType.h"

namespace varmo::content::asset {
class AssetManager;
}
namespace varmo::geometry {
class IGeometryManager;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}
namespace varmo::graphics::effect {
class IEffectTechnique;
}
namespace varmo::scene {
class ISceneManager;
}
namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::view {

class IViewport;
class RenderTargetManager;

// View events.
enum RenderViewEventType : std::uint32_t {
    // After the view has drawn a frame.
    RenderViewPostDraw = 1,
    // In every frame in which the view is valid, after the scene update.
    RenderViewSceneUpdated = 2,
    // The viewport rectangle changed; the event code carries the tile level at
    // the camera height before the change.
    RenderViewViewportChanged = 6,
};

// A named view that owns a scene. Screen points are pixels from the view's
// top-left corner with y growing downwards. What the scene, the tiles, the
// layers and the graphics core read of it; the render-view library adds the
// other operations.
class IRenderView : public base::event::IEventDispatcher {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Matrix4 = math::algebra::Matrix4T<double, double>;
    using Ray = math::intersection::RayT<double, double>;

    // A map position to (x, y) pixels and the normalised depth.
    virtual Vector3 project(Vector3 const& position) const = 0;
    virtual Vector2 project2d(Vector3 const& position) const = 0;
    // Fills the ray through the screen point: origin, direction, screen point,
    // far distance and pick rectangle.
    virtual void unproject(Ray* ray, Vector2 const& point) const = 0;
    // The ground under the viewport centre.
    virtual Vector3 getViewCenterPosition() const = 0;
    // The terrain coordinate under the screen point.
    virtual Vector3 getViewPosition(Vector2 const& point) const = 0;
    // The current frame's collector of that name, else the default collector.
    virtual scene::traverser::IShapeCollector* getShapeCollector(std::string const& name) const = 0;
    virtual std::shared_ptr<scene::ISceneManager> const& getSceneManager() const = 0;
    virtual std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const = 0;
    // Owned by the engine, not by the view.
    virtual graphics::device::IGraphicsDevice* getGraphicsDevice() const = 0;
    // The duration of the last frame tick.
    virtual std::uint32_t getTickMilliseconds() const = 0;
    // Asks for the next frame to be drawn.
    virtual void needDrawingAtNextFrame() = 0;
    virtual void setVisible(bool /*visible*/) {}
    virtual bool getVisible() const { return true; }
    virtual std::string const& getName() const = 0;
    virtual IViewport const& getViewport() const = 0;
    virtual IViewport const& getVirtualViewport() const = 0;
    // Map metres per pixel at the viewport centre for the present camera.
    virtual double getDistancePerPixel() const = 0;
    // The camera position of the last drawn frame.
    virtual Vector3 const& getReferenceCenter() const = 0;
    // The camera view transform of the last drawn frame, translation zeroed.
    virtual Matrix4 const& getReferenceViewMatrix() const = 0;
    virtual math::algebra::Vector4T<float, float> const& getEffectParameter(
        ViewEffectParameterType kind) const = 0;
    // The view's clear values. Views that keep none answer the defaults.
    virtual ClearBufferElements const& getClearBufferElements() const {
        static ClearBufferElements const defaults;
        return defaults;
    }
    // The off-screen targets of a view drawn by the OpenGL ES device; empty
    // for every other view.
    virtual std::shared_ptr<RenderTargetManager> getRenderTargetManager() const { return nullptr; }
    // The packaged files the view's descriptions and shaders are read from;
    // empty for a view that reads none.
    virtual std::shared_ptr<content::asset::AssetManager> getAssetManager() const { return nullptr; }
    // The view's drawing program; empty while the view has none.
    virtual std::shared_ptr<graphics::effect::IEffectTechnique> getEffectTechnique() const { return nullptr; }
};

}  // namespace varmo::view
