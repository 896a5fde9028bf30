#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncComponentInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/route/IInternalLayer.h"
#include "varmo/app/api/route/IRoute.h"
#include "varmo/app/api/route/component/IRouteComponents.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::app::api::route {

// One route of a route layer. Its components make the geometry; the route
// puts their two shapes into the layer's two scene layers under its own key
// while it is shown and enabled, and has them rebuild their visible pieces
// before every drawn frame meanwhile. Render thread only, except initialize
// (background worker).
class Route : public ApiObjectBase<IApiObject>, public IRoute {
public:
    using ComponentsPtr = std::shared_ptr<component::IRouteComponents>;

    Route(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, RouteData const& data);
    ~Route() override;

    void show() override;
    void hide() override;
    bool isShow() const override { return _shown; }
    void changeDataAndStyle(std::vector<RoutePointsData> const& segments,
                            std::shared_ptr<style::IRouteStyle> const& style) override;
    std::string const& getId() const override { return _id; }
    void setZOrder(std::int32_t zOrder) override;
    std::int32_t getZOrder() const override { return _zOrder; }

    // Engine event 4, before the frame is drawn.
    void onUpdate(base::event::Event const& event);
    // The layer lets go of the route: a host may hold it longer than the
    // layer lives, and from now on it has no scene layers to enter.
    void detachLayer() { _layer = nullptr; }

    ComponentsPtr const& getComponents() const { return _components; }
    AsyncComponentInitializer<component::IRouteComponents> const& getComponentInitializer() const {
        return _componentInitializer;
    }
    scene::terrain::TileKey const& getKey() const { return _key; }
    component::IRouteComponents::ShapePtr const& getSceneShape() const { return _shape; }
    component::IRouteComponents::ShapePtr const& getScenePatternShape() const { return _patternShape; }

protected:
    // Builds the first components; throws when they could not be built, so
    // that the route is released rather than enabled.
    void _doInitialize() override;
    void _doEnable() override;
    void _doDisable() override;
    void _doRelease() override;

private:
    void _doShow();
    void _doHide();
    void _setShapes();
    // The completion of a change: the new components replace the old ones in
    // one frame.
    void _swap(ComponentsPtr const& next);
    void _needDrawing();

    IInternalLayer* _layer;
    component::IRouteComponents::ShapePtr _shape;
    component::IRouteComponents::ShapePtr _patternShape;
    scene::terrain::TileKey _key;
    ComponentsPtr _components;
    base::event::EventListenerPtr _updateListener;
    std::string _id;
    std::int32_t _zOrder = 0;
    AsyncComponentInitializer<component::IRouteComponents> _componentInitializer;
    bool _shown = false;
    // Whether the update listener is registered with the engine.
    bool _listening = false;
};

}  // namespace varmo::app::api::route
