#pragma once

#include <memory>

#include "varmo/scene/terrain/TerrainBase.h"

namespace varmo::scene::terrain {

// The placeholder ground every scene manager starts with: a traverser and a
// tile system that does nothing; update never does work.
class DefaultTerrain : public TerrainBase {
public:
    void initialize() override;
    void update() override {}
    std::shared_ptr<ITileSystem> getTileSystem() const override { return _tileSystem; }
    bool hasHeight() const override { return false; }

private:
    std::shared_ptr<ITileSystem> _tileSystem;
};

}  // namespace varmo::scene::terrain
