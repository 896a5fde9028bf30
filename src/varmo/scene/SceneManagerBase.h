#pragma once

#include <list>
#include <memory>

#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/scene/ISceneManager.h"

namespace varmo::scene {

// Layer, terrain and camera bookkeeping shared by the scene managers; the
// per-frame operations are the concrete kind's.
class SceneManagerBase : public base::event::EventDispatcherBase<ISceneManager> {
public:
    explicit SceneManagerBase(view::IRenderView const* view);
    ~SceneManagerBase() override;
    // The camera listener calls back into this object.
    SceneManagerBase(SceneManagerBase const&) = delete;
    SceneManagerBase& operator=(SceneManagerBase const&) = delete;

    // A layer whose id is taken replaces the entry in the id table but is
    // still appended to the insertion list.
    void addLayer(LayerPtr const& layer, bool terrainLayer) override;
    // Neither releases the layer nor unregisters it from the terrain.
    void removeLayer(LayerPtr const& layer) override;
    void removeLayer(std::string const& id) override;
    // Also releases and drops the terrain.
    void removeAllLayer() override;
    LayerPtr const& getLayer(std::string const& id) const override;
    LayerTable const& getLayers() const override { return _layers; }
    std::list<LayerPtr> const& getOrderedLayers() const override { return _orderedLayers; }
    // Releases the layers of the id table and the terrain, and clears the id
    // table. The insertion list is kept, so extractScene would still walk the
    // released layers: callers stop drawing a view before releasing its scene.
    void release() override;
    std::shared_ptr<content::IContentManager> const& getContentManager() const override {
        return _contentManager;
    }
    // Does not reach layers already added.
    void setContentManager(std::shared_ptr<content::IContentManager> const& contentManager) override {
        _contentManager = contentManager;
    }
    std::shared_ptr<terrain::ITerrain> const& getTerrain() const override { return _terrain; }
    // Stores only: the previous terrain is not released, and the new one gets
    // neither the camera nor the layers.
    void setTerrain(std::shared_ptr<terrain::ITerrain> const& terrain) override { _terrain = terrain; }
    std::shared_ptr<node::camera::ICamera> const& getCamera() const override { return _camera; }
    void setCamera(std::shared_ptr<node::camera::ICamera> const& camera) override;
    void setRenderView(view::IRenderView const* view) override { _renderView = view; }
    view::IRenderView const* getRenderView() const override { return _renderView; }
    // Skips disabled layers.
    void resetAllLayer() override;
    void enableAllLayer() override;
    void disableAllLayer() override;

    void onCameraUpdated(base::event::Event const& event);

protected:
    LayerPtr _emptyLayer;
    std::shared_ptr<terrain::ITerrain> _terrain;
    base::event::EventListenerPtr _cameraListener;
    LayerTable _layers;
    std::shared_ptr<node::camera::ICamera> _camera;
    std::shared_ptr<content::IContentManager> _contentManager;
    std::list<LayerPtr> _orderedLayers;
    view::IRenderView const* _renderView;
};

}  // namespace varmo::scene
