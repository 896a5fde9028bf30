#pragma once

#include <memory>

#include "varmo/view/IRenderViewScene.h"

namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::geometry {

// A render view's scene: the default scene manager (camera and terrain) and
// the geometry manager (labels) it builds, and the calls the view makes on
// them each frame.
class RenderViewScene : public view::IRenderViewScene {
public:
    RenderViewScene();
    ~RenderViewScene() override;

    std::shared_ptr<scene::traverser::IShapeCollector> makeDefaultCollector() const override;
    void build(view::IRenderView* view, std::shared_ptr<font::IFontManager> const& fonts) override;
    void attach(std::shared_ptr<content::IContentManager> const& content,
                base::event::EventListenerPtr const& redraw) override;
    void disableLayers() override;
    void detach(base::event::EventListenerPtr const& redraw) override;
    void release() override;

    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return _sceneManager; }
    void setSceneManager(std::shared_ptr<scene::ISceneManager> const& manager, view::IRenderView* view) override;
    std::shared_ptr<IGeometryManager> const& getGeometryManager() const override { return _geometryManager; }
    void setGeometryManager(std::shared_ptr<IGeometryManager> const& manager) override {
        _geometryManager = manager;
    }
    std::shared_ptr<scene::label::ILabelManager> getLabelManager() const override;
    void noteLabelsChanged() override;

    void update() override;
    void extractShapes(ShapeCollectorTable& collectors) override;
    void extractLabels(ShapeCollectorTable& collectors) override;
    graphics::renderable::IRenderableCollection const* renderablesOf(
        scene::traverser::IShapeCollector const* collector) const override;

    Matrix4 const& getViewTransform() const override;
    Vector3 const& getCameraPosition() const override;
    Vector3 projectNormalized(Vector3 const& position) const override;
    void castRay(Ray* ray, Vector2 const& normalized) const override;
    Vector3 terrainCoordinate(Ray const& ray) const override;
    std::optional<ViewState> viewState() const override;
    std::optional<graphics::effect::CameraLens> getCameraLens() const override;
    int levelAtCamera() const override;
    void fitViewport(Rectangle const& rectangle) override;

private:
    std::shared_ptr<scene::ISceneManager> _sceneManager;
    std::shared_ptr<IGeometryManager> _geometryManager;
    // The camera the view's redraw listener is registered with.
    std::shared_ptr<scene::node::camera::ICamera> _listenedCamera;
};

}  // namespace varmo::geometry
