#pragma once

#include <memory>
#include <optional>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/graphics/effect/CameraLens.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/view/IRenderView.h"

namespace varmo::view {

// What a render view makes and drives above its own layer: the scene
// manager with its camera and terrain, the geometry manager with its labels,
// and the collectors a frame fills. The layers above implement it and the
// code that puts a view together hands it to the view, which calls it on the
// render thread only.
class IRenderViewScene {
public:
    using Vector2 = IRenderView::Vector2;
    using Vector3 = IRenderView::Vector3;
    using Matrix4 = IRenderView::Matrix4;
    using Ray = IRenderView::Ray;
    using Rectangle = IRenderView::Rectangle;
    using ShapeCollectorTable = IRenderView::ShapeCollectorTable;

    // What the view's shader parameters are worked out from.
    struct ViewState {
        double cameraHeight = 0.0;
        double tiltWeight = 0.0;
        // The camera lens's tangent weight.
        double tanWeight = 0.0;
        // False without a terrain tile system: the level fields are unset.
        bool hasTiles = false;
        int level = 0;
        double resolution = 0.0;
        // Where the camera height lies between the level and the next, as a
        // fractional level; the level itself where there is no next level.
        double fractionalLevel = 0.0;
        int maxLevel = 0;
    };

    virtual ~IRenderViewScene() = default;

    // The collector that takes what layers without a collector of their own
    // collect.
    virtual std::shared_ptr<scene::traverser::IShapeCollector> makeDefaultCollector() const = 0;
    // Makes and initialises the scene manager (with its camera and terrain)
    // and the geometry manager of `view`.
    virtual void build(IRenderView* view, std::shared_ptr<geometry::font::IFontManager> const& fonts) = 0;
    // Hands the scene the view's content pipeline, lets `redraw` hear the
    // camera move, and runs the first scene update.
    virtual void attach(std::shared_ptr<content::IContentManager> const& content,
                        base::event::EventListenerPtr const& redraw) = 0;
    // Turns every layer off, before the content pipeline goes.
    virtual void disableLayers() = 0;
    // Stops `redraw` hearing the camera.
    virtual void detach(base::event::EventListenerPtr const& redraw) = 0;
    // Releases and drops the geometry manager, then the scene manager.
    virtual void release() = 0;

    virtual std::shared_ptr<scene::ISceneManager> const& getSceneManager() const = 0;
    // Stores the manager and makes `view` its view.
    virtual void setSceneManager(std::shared_ptr<scene::ISceneManager> const& manager, IRenderView* view) = 0;
    virtual std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const = 0;
    virtual void setGeometryManager(std::shared_ptr<geometry::IGeometryManager> const& manager) = 0;
    // The geometry manager's label manager; empty without either.
    virtual std::shared_ptr<scene::label::ILabelManager> getLabelManager() const = 0;
    // Tells the labels that delivered content may have changed them.
    virtual void noteLabelsChanged() = 0;

    // One frame's scene update.
    virtual void update() = 0;
    // The scene's and then, with a geometry manager, the labels' shapes of
    // this frame.
    virtual void extractShapes(ShapeCollectorTable& collectors) = 0;
    virtual void extractLabels(ShapeCollectorTable& collectors) = 0;
    // What a pass draws of a collector: its renderables.
    virtual graphics::renderable::IRenderableCollection const* renderablesOf(
        scene::traverser::IShapeCollector const* collector) const = 0;

    // The camera's view transform and position; the camera must exist.
    virtual Matrix4 const& getViewTransform() const = 0;
    virtual Vector3 const& getCameraPosition() const = 0;
    // A map position to normalised device coordinates and depth.
    virtual Vector3 projectNormalized(Vector3 const& position) const = 0;
    // Fills origin, direction and far distance of the ray through a point in
    // normalised device coordinates.
    virtual void castRay(Ray* ray, Vector2 const& normalized) const = 0;
    // The terrain coordinate the ray meets; the origin without a terrain.
    virtual Vector3 terrainCoordinate(Ray const& ray) const = 0;
    // Empty without a camera.
    virtual std::optional<ViewState> viewState() const = 0;
    virtual std::optional<graphics::effect::CameraLens> getCameraLens() const = 0;
    // The tile level at the camera height; 0 without a camera or tiles.
    virtual int levelAtCamera() const = 0;
    // Fits the camera's lens to the viewport's sides and the tile heights
    // per level to the new viewport.
    virtual void fitViewport(Rectangle const& rectangle) = 0;
};

}  // namespace varmo::view
