#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::physics::label::policy {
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
// The render thread moves and rescores labels while the background worker
// lists them, so the worker never reads a label: every entry carries the
// position and score its label had when the render thread posted it, and
// the table sorts and places by those. A label moved or rescored later keeps
// its place until it is listed again. The hand-over reads the shared table on
// the render thread under the owner's lock.
class LodLabelSelection {
public:
    using LabelPtr = std::shared_ptr<API_PointLabel>;
    using Labels = std::vector<LabelPtr>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using TileKey = scene::terrain::TileKey;

    // A label as the render thread saw it.
    struct Entry {
        LabelPtr label;
        Vector3 position;
        std::int64_t score = 0;

        // Render thread only.
        static Entry Of(LabelPtr const& label);
    };
    using Entries = std::vector<Entry>;

    // One tile's entries in the order they were listed. A list at its limit
    // also keeps where its lowest-scored entry lies, so that an added label
    // that would be cut again at once is turned away without a look through
    // the list; every other change forgets that place.
    class TileList {
    public:
        Entries::const_iterator begin() const { return _entries.begin(); }
        Entries::const_iterator end() const { return _entries.end(); }
        std::size_t size() const { return _entries.size(); }
        bool empty() const { return _entries.empty(); }
        Entry const& operator[](std::size_t i) const { return _entries[i]; }
        Entries const& entries() const { return _entries; }

        // At the end, with no limit.
        void push_back(Entry entry);

    private:
        friend class LodLabelSelection;
        static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

        // At the end while below `limit`; once at it, in place of the
        // lowest-scored entry (the latest listed of equals) if it scores
        // higher, otherwise not at all.
        void addBounded(Entry const& entry, std::size_t limit);
        Entries& change() {
            _lowest = kUnknown;
            return _entries;
        }

        Entries _entries;
        std::size_t _lowest = kUnknown;
    };

    struct TileKeyHash {
        std::size_t operator()(TileKey const& key) const noexcept;
    };
    // Hashed: the deepest levels hold a tile per few labels, and a request
    // looks one up per level.
    using TileLists = std::unordered_map<TileKey, TileList, TileKeyHash>;
    using LevelTiles = std::map<std::int32_t, TileLists>;

    // Render thread only.
    static Entries Snapshot(Labels const& labels);

    // One request's table and the entries it adds or removes. The table is
    // changed in place.
    struct Param {
        LevelTiles levelTiles;
        Entries labels;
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
    // its deepest tile, then level by level upwards each child tile, in tile
    // order, promotes its best separated labels, and overfull parents are cut
    // at the end.
    void build(Param& param) const;
    // Lists each label at every level along its tile's ancestry, at the end
    // of each list; a list one over its limit drops its lowest-scored entry,
    // the latest listed of equals, and its last entry takes that place. No
    // thinning. The cost of one label does not grow with the table: one list
    // per level, and a full list is looked through only when the label makes
    // its cut.
    void add(Param& param) const;
    // Takes each label out of every level along the ancestry of the tile it
    // is listed in at the deepest level: the tile of its entry's position,
    // else (listed from another position) the one the deepest level lists it
    // in. Freed places stay free until the table is rebuilt.
    void remove(Param& param) const;

    // The deepest tile that holds the position.
    TileKey deepestKey(Vector3 const& position, std::int32_t maxLevel) const;

    // Half the row and column, rounded down, one level up: negative rows and
    // columns of tile systems centred on the origin keep four children a
    // parent.
    static TileKey ParentKey(TileKey const& key);
    // Highest score first; equal scores in no defined order.
    static void SortByScore(Entries& entries);
    // The lowest-scored entry of a list that is not empty, the last of equals.
    static Entries::iterator LowestScored(Entries& entries);
    // True when the entry lies farther than sqrt(threshold) from every
    // selected entry (squared three-dimensional distance).
    static bool IsSeparated(Entries const& selected, Entry const& entry, float threshold);

    // The squared separation thinning uses when promoting into `level`.
    float separationThreshold(std::int32_t level) const;

    // Hands the lists of the visible tiles to the policy: at the current
    // level (capped at maxLevel) a tile's own list, one level coarser only
    // the lists of leaf tiles. Labels decide themselves, by currentLevel,
    // whether they go to placement.
    static void HandOver(LevelTiles const& levelTiles,
                         scene::traverser::ITileTraverser::NodeKeyTable const& visible,
                         std::int32_t currentLevel, std::int32_t maxLevel,
                         physics::label::policy::ILabelPolicy* policy);

    Limits const& getLimits() const { return _limits; }

private:
    scene::terrain::ITileSystem const& _tiles;
    Limits _limits;
};

}  // namespace varmo::app::api::label
