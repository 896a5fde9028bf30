#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/geometry/label/SceneTypes.h"

namespace varmo::geometry::label {

namespace policy {
class ILabelPolicy;
}

// A source of labels registered with the label manager: each frame it hands
// its visible labels to the policies named in them.
class ILabelLayer {
public:
    virtual ~ILabelLayer() = default;
    virtual void extractVisibleLables(
        std::map<std::string, std::shared_ptr<policy::ILabelPolicy>>* policyTable) = 0;
    virtual void updateTerrainHeight(scene::terrain::TileKey const& tileKey) = 0;
};

}  // namespace varmo::geometry::label
