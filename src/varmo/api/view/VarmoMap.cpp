#include "varmo/api/view/VarmoMap.h"

#include <utility>

#include "varmo/api/protocol/MapViewInfoManagerProtocol.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/PublicViewFactory.h"

namespace varmo::sdk {

namespace {

// Shares the object's ownership so that `create` can use make_shared while
// the constructor stays closed to hosts.
class MadeVarmoMap final : public VarmoMap {
public:
    MadeVarmoMap(std::string viewName, platform::Rect viewRect,
                 std::shared_ptr<EngineInterfaceProtocol> engineInterface)
        : VarmoMap(std::move(viewName), viewRect, std::move(engineInterface)) {}
};

}  // namespace

VarmoMap::VarmoMap(std::string viewName, platform::Rect viewRect,
                   std::shared_ptr<EngineInterfaceProtocol> engineInterface)
    : ViewBase(MapType::Map, std::move(viewName), viewRect, std::move(engineInterface)) {}

std::shared_ptr<VarmoMap> VarmoMap::create(std::string viewName, platform::Rect viewRect,
                                           std::shared_ptr<EngineInterfaceProtocol> engineInterface) {
    return std::make_shared<MadeVarmoMap>(std::move(viewName), viewRect, std::move(engineInterface));
}

void VarmoMap::setViewport(platform::Rect rect) {
    auto const& engine = engineInterface();
    if (!engine) {
        PublicLogger::logWarn("A view without an engine interface cannot be resized");
        return;
    }
    auto const manager = std::dynamic_pointer_cast<MapViewInfoManagerProtocol>(
        engine->getManagerProtocol(MapViewInfoManagerProtocol::kName));
    if (!manager) {
        PublicLogger::logWarn("The engine interface has no view-information manager");
        return;
    }
    manager->setViewport(viewName(), rect, keepLevelOnResize_, weak_from_this());
}

std::shared_ptr<VarmoMap> PublicViewFactory::createMapviewWithName(
    std::string const& name, platform::Rect rect, std::shared_ptr<EngineInterfaceProtocol> engineInterface) {
    return VarmoMap::create(name, rect, std::move(engineInterface));
}

}  // namespace varmo::sdk
