#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "varmo/scene/terrain/TileKey.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::geometry::label::policy {
class ILabelPolicy;
}
namespace varmo::scene::terrain {
class ITileSystem;
}

namespace varmo::app::api::label {

class API_PointLabel;

// Per zoom level and per tile of the terrain's quadtree, the bounded list of
// labels that tile shows. Labels start in the tile of the deepest level that
// holds their position; coarser tiles take the best-scored labels of their
// children, thinned so that labels promoted from one child keep apart.
//
// Everything but the hand-over works on a private copy of the table on the
// background worker; the hand-over reads the shared table on the render
// thread under the owner's lock.
class LodLabelSelection {
public:
    using LabelPtr = std::shared_ptr<API_PointLabel>;
    using Labels = std::vector<LabelPtr>;
    using TileKey = scene::terrain::TileKey;
    using TileLists = std::map<TileKey, Labels>;
    using LevelTiles = std::map<std::int32_t, TileLists>;

    // One background request's working state: its own copy of the table and
    // the labels it adds or removes.
    struct Param {
        LevelTiles levelTiles;
        Labels labels;
        std::int32_t minLevel = 0;
        std::int32_t maxLevel = 17;
    };

    struct Limits {
        // Most labels one tile list keeps below the deepest level.
        std::int32_t tileLimit = 128;
        // Most labels one tile hands up to its parent when a batch is thinned.
        std::int32_t promotionCount = 64;
        // Separation of thinned labels, in pixels of the terrain's tiles.
        float radius = 20.0f;
        float displayScaleRatio = 1.0f;
    };

    // The tile system answers rows, columns and per-level pixel sizes; it must
    // outlive the selection.
    LodLabelSelection(scene::terrain::ITileSystem const& tiles, Limits const& limits);

    // Lists a batch into a table whose deepest level is empty: every label in
    // its deepest tile, then level by level upwards each child tile promotes
    // its best separated labels, and overfull parents are cut at the end.
    void build(Param& param) const;
    // Lists each label at every level along its tile's ancestry, cutting a
    // list back to the best-scored when it overflows; no thinning.
    void add(Param& param) const;
    // Takes each label out of every level: from the list along its ancestry,
    // else (a label moved since it was listed) from wherever the level lists
    // it. Freed places stay free until the table is rebuilt.
    void remove(Param& param) const;

    // The deepest tile that holds the label's position.
    TileKey deepestKey(API_PointLabel const& label, std::int32_t maxLevel) const;

    // Half the row and column, rounded down, one level up: negative rows and
    // columns of tile systems centred on the origin keep four children a
    // parent.
    static TileKey ParentKey(TileKey const& key);
    // Highest score first; equal scores in no defined order.
    static void SortByScore(Labels& labels);
    // True when the label lies farther than sqrt(threshold) from every
    // selected label (squared three-dimensional distance).
    static bool IsSeparated(Labels const& selected, API_PointLabel const& label, float threshold);

    // The squared separation thinning uses when promoting into `level`.
    float separationThreshold(std::int32_t level) const;

    // Hands the lists of the visible tiles to the policy: at the current
    // level (capped at maxLevel) a tile's own list, one level coarser only
    // the lists of leaf tiles. Labels decide themselves, by currentLevel,
    // whether they go to placement.
    static void HandOver(LevelTiles const& levelTiles, scene::traverser::ITileTraverser::NodeKeyTable const& visible,
                         std::int32_t currentLevel, std::int32_t maxLevel,
                         geometry::label::policy::ILabelPolicy* policy);

    Limits const& getLimits() const { return _limits; }

private:
    scene::terrain::ITileSystem const& _tiles;
    Limits _limits;
};

}  // namespace varmo::app::api::label
