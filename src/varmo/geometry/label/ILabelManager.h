#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::geometry::label {

// The per-view label manager: what the scene asks of it.
class ILabelManager : public base::object::IObject {
public:
    // Labels on the tile take the terrain's new heights.
    virtual void updateTerrainHeight(scene::terrain::TileKey const& tileKey) = 0;
};

}  // namespace varmo::geometry::label
