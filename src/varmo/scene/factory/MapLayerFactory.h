#pragma once

#include <memory>
#include <string>

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::scene::factory {

// Makes the layers only map views use. Each comes back with its id written
// and nothing else set.
class MapLayerFactory {
public:
    static std::shared_ptr<layer::ILayer> CreateWtmTerrain2dLayer(std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateTerrainOverlayLayer(std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateM6gLayer(std::string const& id);
};

}  // namespace varmo::scene::factory
