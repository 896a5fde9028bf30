#pragma once

#include "varmo/scene/terrain/TileSystemBase.h"

namespace varmo::scene::terrain {

// The tile system of the default terrain: it keeps no tiles and answers the
// default level record for every level.
class DefaultTileSystem : public TileSystemBase {
public:
    explicit DefaultTileSystem(ITerrain const* terrain) : TileSystemBase(terrain) {}

    void initialize() override { _initializeEvents(); }
    void update(TraverserPtr const&) override {}
    void traverse(TraverserPtr const&) override {}
    TileInfoPerLevel const& getTileInfoPerLevel(int) const override { return _tileInfo; }

private:
    TileInfoPerLevel _tileInfo;
};

}  // namespace varmo::scene::terrain
