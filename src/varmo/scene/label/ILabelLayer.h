#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/scene/terrain/TileKey.h"

namespace varmo::physics::label::policy {
class ILabelPolicy;
}  // namespace varmo::physics::label::policy

namespace varmo::scene::label {

// A source of labels registered with the label manager: each frame it hands
// its visible labels to the policies named in them.
class ILabelLayer {
public:
    virtual ~ILabelLayer() = default;
    virtual void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policyTable) = 0;
    virtual void updateTerrainHeight(terrain::TileKey const& tileKey) = 0;
};

}  // namespace varmo::scene::label
