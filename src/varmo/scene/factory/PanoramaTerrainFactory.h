#pragma once

#include <memory>

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::terrain {
class ITerrain;
}

namespace varmo::scene::factory {

// Makes the ground of a panorama view.
class PanoramaTerrainFactory {
public:
    // The panorama sphere terrain over the unbounded area.
    static std::shared_ptr<terrain::ITerrain> CreatePanoramaSphereTerrain(view::IRenderView const& view);
};

}  // namespace varmo::scene::factory
