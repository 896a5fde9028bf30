/*
 * Builds three kinds of map layer through one template helper, so the public methods differ only
 * in the concrete class they name. Callers get the ILayer interface and need no concrete layer
 * header.
 */
#include "varmo/scene/factory/MapLayerFactory.h"

#include "varmo/scene/layer/M6gLayer.h"
#include "varmo/scene/layer/TerrainOverlayLayer.h"
#include "varmo/scene/layer/WtmTerrain2dLayer.h"

namespace varmo::scene::factory {

namespace {

// L must be default-constructible, have setId and derive from ILayer, or the instantiation does
// not compile.
template <class L>
std::shared_ptr<layer::ILayer> makeMapLayer(std::string const& id) {
    auto product = std::make_shared<L>();
    // A layer files its collector under its id, so the id is written before anyone else holds the
    // layer.
    product->setId(id);
    return product;
}

}  // namespace

std::shared_ptr<layer::ILayer> MapLayerFactory::CreateWtmTerrain2dLayer(std::string const& id) {
    return makeMapLayer<layer::WtmTerrain2dLayer>(id);
}

std::shared_ptr<layer::ILayer> MapLayerFactory::CreateTerrainOverlayLayer(std::string const& id) {
    return makeMapLayer<layer::TerrainOverlayLayer>(id);
}

std::shared_ptr<layer::ILayer> MapLayerFactory::CreateM6gLayer(std::string const& id) {
    return makeMapLayer<layer::M6gLayer>(id);
}

}  // namespace varmo::scene::factory
