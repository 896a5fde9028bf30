#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::content {
class IContentManager;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene {

namespace layer {
class ILayer;
}
namespace node::camera {
class ICamera;
}
namespace terrain {
class ITerrain;
}

// A view's scene: its layers (by id and in insertion order), terrain, camera
// and content manager. The render view calls update once per frame and
// extractScene once per drawn frame; camera transform updates reach the
// terrain as a needs-update flag. It fires no events of its own.
class ISceneManager : public base::event::IEventDispatcher {
public:
    using LayerPtr = std::shared_ptr<layer::ILayer>;
    using LayerTable = std::map<std::string, LayerPtr>;

    virtual void initialize() = 0;
    virtual void update() = 0;
    virtual void extractScene(traverser::ShapeCollectorTable& collectors) = 0;
    virtual void addLayer(LayerPtr const& layer, bool terrainLayer) = 0;
    virtual void removeLayer(LayerPtr const& layer) = 0;
    virtual void removeLayer(std::string const& id) = 0;
    virtual void removeAllLayer() = 0;
    // An empty layer when no layer has the id.
    virtual LayerPtr const& getLayer(std::string const& id) const = 0;
    // By ascending id. Layers may share an id (a style's layer takes the id
    // of the content layer it draws): the table holds the last one added.
    virtual LayerTable const& getLayers() const = 0;
    // Every layer the scene draws, in the order added, those whose id a
    // later layer took included.
    virtual std::list<LayerPtr> const& getOrderedLayers() const = 0;
    virtual void release() = 0;
    virtual std::shared_ptr<content::IContentManager> const& getContentManager() const = 0;
    virtual void setContentManager(std::shared_ptr<content::IContentManager> const& contentManager) = 0;
    virtual std::shared_ptr<terrain::ITerrain> const& getTerrain() const = 0;
    virtual void setTerrain(std::shared_ptr<terrain::ITerrain> const& terrain) = 0;
    virtual std::shared_ptr<node::camera::ICamera> const& getCamera() const = 0;
    virtual void setCamera(std::shared_ptr<node::camera::ICamera> const& camera) = 0;
    virtual void setRenderView(view::IRenderView const* view) = 0;
    virtual view::IRenderView const* getRenderView() const = 0;
    virtual void resetAllLayer() = 0;
    virtual void enableAllLayer() = 0;
    virtual void disableAllLayer() = 0;
};

}  // namespace varmo::scene
