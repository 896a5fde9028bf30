#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/geometry/label/SceneTypes.h"

namespace varmo::geometry::label {

namespace policy {
class ILabelPolicy;
}

struct Labels;

// A shape or mesh that carries labels.
class ILabelsContainer {
public:
    virtual ~ILabelsContainer() = default;
    virtual void extractVisibleLables(
        std::map<std::string, std::shared_ptr<policy::ILabelPolicy>>* policyTable) = 0;
    // Hands the labels to their policies as leaving labels.
    virtual void extractExitLables(
        std::map<std::string, std::shared_ptr<policy::ILabelPolicy>>* policyTable) = 0;
    virtual void updateTerrainHeight(scene::terrain::TileKey const& tileKey) = 0;
    virtual std::shared_ptr<Labels> const& getLabels() const = 0;
};

}  // namespace varmo::geometry::label
