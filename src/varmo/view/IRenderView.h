#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/math/intersection/RayT.h"

namespace varmo::content {
class IContentManager;
}
namespace varmo::geometry {
class IGeometryManager;
}
namespace varmo::geometry::font {
class IFontManager;
}
namespace varmo::graphics::effect {
class IEffectTechnique;
}
namespace varmo::scene {
class ISceneManager;
}
namespace varmo::scene::label {
class ILabelManager;
}
namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::view {

class IRenderViewTouchManager;

// View events.
enum RenderViewEventType : std::uint32_t {
    // The view is about to run its technique.
    RenderViewPreDraw = 0,
    // The technique has run.
    RenderViewPostDraw = 1,
    // In every frame in which the view is valid, after the scene update.
    RenderViewSceneUpdated = 2,
    // Raised by the view manager.
    RenderViewBuilt = 3,
    RenderViewBuildFailed = 4,
    RenderViewUpdated = 5,
    // The viewport rectangle changed; the event code carries the tile level at
    // the camera height before the change.
    RenderViewViewportChanged = graphics::view::kViewportChangedEvent,
    RenderViewVirtualViewportChanged = 7,
    RenderViewVisibilityChanged = 8,
    // Raised by the view's touch manager.
    RenderViewFocusChanged = 9,
    RenderViewTap = 12,
};

// One named drawing area: it owns its scene, labels, content pipeline and
// technique, turns them into a frame when the engine asks, converts between
// screen points and world positions and keeps the per-view shader
// parameters. Screen points are pixels from the view's top-left corner with y
// growing downwards. Render thread only.
//
// Views that are no more than a scene for tests need not draw: the frame and
// setter operations have do-nothing defaults and the accessors of things such
// views lack answer empty values. The render view overrides them all. What
// its technique, passes and commands read of it is the graphics view it
// extends.
class IRenderView : public graphics::view::IGraphicsView {
public:
    using Ray = math::intersection::RayT<double, double>;
    using Rectangle = base::toolkit::RectangleT<int>;
    using ShapeCollectorTable = std::map<std::string, std::shared_ptr<scene::traverser::IShapeCollector>>;

    // Makes the scene, labels, content pipeline and first technique.
    virtual void initialize() {}
    // A map position to (x, y) pixels and the normalised depth.
    virtual Vector3 project(Vector3 const& position) const = 0;
    virtual Vector2 project2d(Vector3 const& position) const = 0;
    // Draws the view's frame; first is true for the first view of a frame.
    virtual void draw(bool /*first*/) {}
    // Runs the technique's clear instead of drawing (a hidden view).
    virtual void clearArea(bool /*first*/) {}
    // Once per frame: the scene of a valid view, then content deliveries.
    virtual void updateScene() {}
    // Fills the ray through the screen point: origin, direction, screen point,
    // far distance and pick rectangle.
    virtual void unproject(Ray* ray, Vector2 const& point) const = 0;
    virtual void release() {}
    // A positive viewport and visible.
    virtual bool isValid() const;
    // The ground under the viewport centre.
    virtual Vector3 getViewCenterPosition() const = 0;
    // The current frame's collector of that name, else the default collector.
    virtual scene::traverser::IShapeCollector* getShapeCollector(std::string const& name) const = 0;
    // The collectors of the last drawn frame by name.
    virtual ShapeCollectorTable const& getShapeCollectorTable() const {
        static ShapeCollectorTable const none;
        return none;
    }
    // Stores the technique and makes this view its renderer.
    virtual void setEffectTechnique(std::shared_ptr<graphics::effect::IEffectTechnique> const& /*technique*/) {}
    virtual std::shared_ptr<scene::ISceneManager> const& getSceneManager() const = 0;
    // Stores the manager and makes this view its view.
    virtual void setSceneManager(std::shared_ptr<scene::ISceneManager> const& /*manager*/) {}
    virtual std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const = 0;
    virtual std::shared_ptr<content::IContentManager> const& getContentManager() const {
        static std::shared_ptr<content::IContentManager> const none;
        return none;
    }
    virtual void setGeometryManager(std::shared_ptr<geometry::IGeometryManager> const& /*manager*/) {}
    // The geometry manager's label manager, which the scene's label sources
    // file their labels with; empty without either.
    virtual std::shared_ptr<scene::label::ILabelManager> getLabelManager() const { return nullptr; }
    virtual std::shared_ptr<IRenderViewTouchManager> getRenderViewTouchManager() const { return nullptr; }
    // The duration of the last frame tick.
    virtual std::uint32_t getTickMilliseconds() const = 0;
    virtual void setTickMilliseconds(std::uint32_t /*milliseconds*/) {}
    virtual bool getNeedDrawingAtNextFrame() const { return false; }
    // Asks for the next frame to be drawn.
    virtual void needDrawingAtNextFrame() = 0;
    virtual void setVisible(bool /*visible*/) {}
    virtual bool getVisible() const { return true; }
    virtual void setViewport(Rectangle const& /*rectangle*/) {}
    virtual void setVirtualViewport(Rectangle const& /*rectangle*/) {}
    virtual graphics::view::IViewport const& getVirtualViewport() const = 0;
    // Map metres per pixel at the viewport centre for the present camera.
    virtual double getDistancePerPixel() const = 0;
    virtual void setClearBufferElements(graphics::view::ClearBufferElements const& /*elements*/) {}
    virtual void setEffectParameter(graphics::view::ViewEffectParameterType /*kind*/,
                                    Vector4f const& /*value*/) {}
    // True from the start of release.
    virtual bool isReleasing() const { return false; }
    virtual std::shared_ptr<geometry::font::IFontManager> getFontManager() const { return nullptr; }
};

inline bool IRenderView::isValid() const {
    auto const& rectangle = getViewport().getRectangle();
    return rectangle.width > 0 && rectangle.height > 0 && getVisible();
}

}  // namespace varmo::view
