#include "varmo/app/event/MapLabelEventDispatcher.h"

#include "varmo/geometry/IGeometryManager.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::event {

MapLabelEventDispatcher::MapLabelEventDispatcher(IAppEngine* engine, view::IRenderView* view)
    : AppEventDispatcher(engine, view) {
    _record.sender = this;
    _record.type = 0;
    _pickListener = base::functional::MakeDelegate<void(base::event::Event const&,
                                                        std::shared_ptr<base::object::IObject> const&)>(
        [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
            onPicked(event, object);
        });
    for (auto const& layer : _findLabelLayers()) {
        layer->addEventListener(0u, _pickListener);
    }
}

MapLabelEventDispatcher::~MapLabelEventDispatcher() {
    for (auto const& layer : _findLabelLayers()) {
        layer->removeEventListener(0u, _pickListener);
    }
}

std::vector<std::shared_ptr<scene::layer::ILayer>> MapLabelEventDispatcher::_findLabelLayers() const {
    std::vector<std::shared_ptr<scene::layer::ILayer>> layers;
    if (_renderView == nullptr) {
        return layers;
    }
    auto const& scene = _renderView->getSceneManager();
    auto const& geometry = _renderView->getGeometryManager();
    if (!scene || !geometry || !geometry->getLabelManager()) {
        return layers;
    }
    for (auto const& id : geometry->getLabelManager()->getLayerIds()) {
        if (auto const& layer = scene->getLayer(id)) {
            layers.push_back(layer);
        }
    }
    return layers;
}

void MapLabelEventDispatcher::onPicked(base::event::Event const& event,
                                       std::shared_ptr<base::object::IObject> const& object) {
    auto const result = std::dynamic_pointer_cast<physics::pick::ICollisions>(object);
    if (!result) {
        return;
    }
    // One record per collision, each filled from its own collision alone.
    auto const count = result->getCollisionCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        _record.clear();
        auto const& collision = *result->getCollision(i);
        _record.addType(collision.type);
        _record.addPixelOffset(collision.pixelOffset);
        _record.addName(collision.chunk ? collision.chunk->getName() : std::string());
        _record.addId(collision.id);
        _record.addGroupId(collision.groupId);
        _record.addPosition(collision.position);
        _record.actionType = event.actionType;
        _record.setScreenPoint(result->getScreenPoint());
        dispatch(_record);
    }
}

}  // namespace varmo::app::event
