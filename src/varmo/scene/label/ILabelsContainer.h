#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/scene/terrain/TileKey.h"

namespace varmo::physics::label::policy {
class ILabelPolicy;
}  // namespace varmo::physics::label::policy

namespace varmo::scene::label {

struct Labels;

// A shape or mesh that carries labels.
class ILabelsContainer {
public:
    virtual ~ILabelsContainer() = default;
    virtual void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policyTable) = 0;
    // Hands the labels to their policies as leaving labels.
    virtual void extractExitLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policyTable) = 0;
    virtual void updateTerrainHeight(terrain::TileKey const& tileKey) = 0;
    virtual std::shared_ptr<Labels> const& getLabels() const = 0;
};

}  // namespace varmo::scene::label
