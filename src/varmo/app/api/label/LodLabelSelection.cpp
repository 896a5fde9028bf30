/*
 * Turns batches of labels into lists per level and tile, changes those lists as labels come and
 * go, and picks the ones a frame shows. Entries carry copied positions and scores; build, add and
 * remove work on these copies and use the label pointer for identity only. Build fills the deepest
 * level and derives each coarser level from the one below it, while add and remove climb from one
 * deepest tile through its parents. HandOver only reads the finished table. No lock is taken here,
 * so the caller must keep other threads off the table during each call.
 */
#include "varmo/app/api/label/LodLabelSelection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::app::api::label {

using scene::terrain::GetColumn;
using scene::terrain::GetLevel;
using scene::terrain::GetRow;

LodLabelSelection::LodLabelSelection(scene::terrain::ITileSystem const& tiles, Limits const& limits)
    : _tiles(tiles), _limits(limits) {}

LodLabelSelection::Entry LodLabelSelection::Entry::Of(LabelPtr const& label) {
    return {label, label->getPosition(), label->getScore()};
}

LodLabelSelection::Entries LodLabelSelection::Snapshot(Labels const& labels) {
    Entries entries;
    entries.reserve(labels.size());
    for (auto const& label : labels) {
        entries.push_back(Entry::Of(label));
    }
    return entries;
}

std::size_t LodLabelSelection::TileKeyHash::operator()(TileKey const& key) const noexcept {
    // Rows and columns of one level are dense: spread them over the word
    // before the table takes its low bits.
    std::uint64_t h = static_cast<std::uint32_t>(GetRow(key));
    // The unsigned cast keeps a negative column from sign-extending over the row in the upper
    // half.
    h = (h << 32) | static_cast<std::uint32_t>(GetColumn(key));
    // Five bits are left above the shift, enough for levels up to 31.
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(GetLevel(key))) << 59;
    // The low bits of a product depend only on the low bits of its factors, so the row is folded
    // down before the multiplication and the mixed high bits are brought down after it.
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
}

void LodLabelSelection::TileList::push_back(Entry entry) { change().push_back(std::move(entry)); }

// With limit 3 and scores 9, 5, 5, another 5 is turned away, while a 7 replaces the second 5 to
// give 9, 5, 7 and the remembered place moves to the first 5.
void LodLabelSelection::TileList::addBounded(Entry const& entry, std::size_t limit) {
    if (_entries.size() < limit) {
        change().push_back(entry);
        return;
    }
    // Only a limit of zero gets here with an empty list, which has no lowest entry to compare
    // with.
    if (_entries.empty()) {
        return;
    }
    // The unknown marker is the largest size_t, so this one test catches it.
    if (_lowest >= _entries.size()) {
        _lowest = static_cast<std::size_t>(LowestScored(_entries) - _entries.begin());
    }
    // Listed last, the new entry would be the latest of equals: it goes
    // unless it scores higher than the lowest, whose place it then takes so
    // that no later entry moves up.
    if (entry.score <= _entries[_lowest].score) {
        return;
    }
    // Written without change(), which would forget the place; the list is full, so the next lowest
    // is looked up at once.
    _entries[_lowest] = entry;
    _lowest = static_cast<std::size_t>(LowestScored(_entries) - _entries.begin());
}

// Rows -4 and -3 share parent -2, and -2 and -1 share -1. Plain division would truncate towards
// zero and put -1, 0 and 1 under one parent.
LodLabelSelection::TileKey LodLabelSelection::ParentKey(TileKey const& key) {
    // An arithmetic shift halves rounding down, also below zero.
    return TileKey(GetLevel(key) - 1, GetRow(key) >> 1, GetColumn(key) >> 1);
}

LodLabelSelection::TileKey LodLabelSelection::deepestKey(Vector3 const& position, std::int32_t maxLevel) const {
    return TileKey(maxLevel, _tiles.getRow(maxLevel, position.y), _tiles.getColumn(maxLevel, position.x));
}

void LodLabelSelection::SortByScore(Entries& entries) {
    std::sort(entries.begin(), entries.end(), [](Entry const& a, Entry const& b) { return a.score > b.score; });
}

LodLabelSelection::Entries::iterator LodLabelSelection::LowestScored(Entries& entries) {
    auto lowest = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->score <= lowest->score) {
            lowest = it;
        }
    }
    return lowest;
}

bool LodLabelSelection::IsSeparated(Entries const& selected, Entry const& entry, float threshold) {
    auto const& p = entry.position;
    for (auto const& other : selected) {
        auto const& q = other.position;
        double const dx = p.x - q.x;
        double const dy = p.y - q.y;
        double const dz = p.z - q.z;
        // A distance exactly at the threshold counts as too close, so two labels at the same
        // position never both pass, even with a radius of zero.
        if (dx * dx + dy * dy + dz * dz <= threshold) {
            return false;
        }
    }
    return true;
}

// The result is twice the square of the scaled radius: radius 20, resolution 2 and ratio 1 give d
// = 40 and a threshold of 3200, so labels must lie more than about 56.6 units apart.
float LodLabelSelection::separationThreshold(std::int32_t level) const {
    double const pixel = _tiles.getTileInfoPerLevel(level).resolution;
    auto const d = static_cast<float>(static_cast<double>(_limits.radius) * pixel *
                                      static_cast<double>(_limits.displayScaleRatio));
    return (d + d) * d;
}

void LodLabelSelection::build(Param& param) const {
    auto& deepest = param.levelTiles[param.maxLevel];
    for (auto const& entry : param.labels) {
        deepest[deepestKey(entry.position, param.maxLevel)].push_back(entry);
    }
    // Negative limits become zero before the conversion, which would otherwise turn them into huge
    // unsigned values.
    auto const promotionCount = static_cast<std::size_t>(std::max(_limits.promotionCount, 0));
    auto const tileLimit = static_cast<std::size_t>(std::max(_limits.tileLimit, 0));
    Entries selected;
    std::vector<TileLists::iterator> ordered;
    for (std::int32_t level = param.maxLevel - 1; level >= param.minLevel; --level) {
        float const threshold = separationThreshold(level);
        auto& parents = param.levelTiles[level];
        auto& childLevel = param.levelTiles[level + 1];
        // In tile order, so that a parent lists what its children promote in
        // an order that does not hang on the hashing.
        ordered.clear();
        // Iterators spare copying the lists. They stay valid because the loop below inserts only
        // into the parent level, never into this one.
        for (auto it = childLevel.begin(); it != childLevel.end(); ++it) {
            ordered.push_back(it);
        }
        std::sort(ordered.begin(), ordered.end(), [](auto const& a, auto const& b) { return a->first < b->first; });
        for (auto const& child : ordered) {
            auto const& key = child->first;
            auto& children = child->second.change();
            // This sorts the child's own list in place, so the deepest lists also end up ordered
            // by score.
            SortByScore(children);
            selected.clear();
            // Only the first promotionCount selected are promoted, so the
            // walk may stop there: what it would select later is never used.
            for (auto const& entry : children) {
                if (selected.size() >= promotionCount) {
                    break;
                }
                if (IsSeparated(selected, entry, threshold)) {
                    selected.push_back(entry);
                }
            }
            // Skipped before the parent is looked up, because operator[] would create an empty
            // list for it.
            if (selected.empty()) {
                continue;
            }
            // With the default limits four children can promote 64 labels each, so a parent may
            // hold 256 entries until the final pass cuts it to the best 128.
            auto& parent = parents[ParentKey(key)].change();
            parent.insert(parent.end(), selected.begin(), selected.end());
        }
    }
    // Lists only grow during the walk, so those over the limit now are the
    // ones that overflowed; the coarser levels worked from their full content.
    for (std::int32_t level = param.maxLevel - 1; level >= param.minLevel; --level) {
        // The deepest level is left out and keeps every label; remove relies on finding each
        // listed label there.
        for (auto& [key, list] : param.levelTiles[level]) {
            if (list.size() > tileLimit) {
                auto& entries = list.change();
                SortByScore(entries);
                entries.resize(tileLimit);
            }
        }
    }
}

void LodLabelSelection::add(Param& param) const {
    auto const tileLimit = static_cast<std::size_t>(std::max(_limits.tileLimit, 0));
    for (auto const& entry : param.labels) {
        TileKey key = deepestKey(entry.position, param.maxLevel);
        param.levelTiles[param.maxLevel][key].push_back(entry);
        for (std::int32_t level = param.maxLevel - 1; level >= param.minLevel; --level) {
            key = ParentKey(key);
            // A label turned away here is still tried at the coarser levels, as each list has its
            // own lowest score.
            param.levelTiles[level][key].addBounded(entry, tileLimit);
        }
    }
}

void LodLabelSelection::remove(Param& param) const {
    auto const holds = [](TileList const& list, API_PointLabel const* label) {
        return std::find_if(list.begin(), list.end(), [label](Entry const& e) { return e.label.get() == label; }) !=
               list.end();
    };
    for (auto const& entry : param.labels) {
        API_PointLabel const* const label = entry.label.get();
        auto const deepest = param.levelTiles.find(param.maxLevel);
        // Both build and add list a label at the deepest level first, so without that level there
        // is nothing to remove for any entry.
        if (deepest == param.levelTiles.end()) {
            return;
        }
        // Every list that holds a label lies on the ancestry of its deepest
        // tile, so once that tile is known no level needs a search.
        TileKey key = deepestKey(entry.position, param.maxLevel);
        // The scan over the whole deepest level runs only when the tile of the entry's position
        // does not hold the label.
        if (auto const list = deepest->second.find(key); list == deepest->second.end() || !holds(list->second, label)) {
            auto const found = std::find_if(deepest->second.begin(), deepest->second.end(),
                                            [&](auto const& tile) { return holds(tile.second, label); });
            if (found == deepest->second.end()) {
                continue;
            }
            key = found->first;
        }
        // Moving to the parent key in the loop header keeps key and level in step when a level is
        // skipped. The climb can't stop at the first miss: a label cut from one level may still be
        // listed at a coarser one.
        for (std::int32_t level = param.maxLevel; level >= param.minLevel; --level, key = ParentKey(key)) {
            auto const tiles = param.levelTiles.find(level);
            if (tiles == param.levelTiles.end()) {
                continue;
            }
            auto const list = tiles->second.find(key);
            if (list == tiles->second.end()) {
                continue;
            }
            // Erasing shifts later entries, so the list goes through change() to drop its
            // remembered lowest place.
            std::erase_if(list->second.change(), [label](Entry const& e) { return e.label.get() == label; });
            // A list left empty leaves its level.
            if (list->second.empty()) {
                tiles->second.erase(list);
            }
        }
    }
}

void LodLabelSelection::HandOver(LevelTiles const& levelTiles,
                                 scene::traverser::ITileTraverser::NodeKeyTable const& visible,
                                 std::int32_t currentLevel, std::int32_t maxLevel,
                                 physics::label::policy::ILabelPolicy* policy) {
    // With currentLevel 19 and maxLevel 17, tiles of level 17 use their own lists and leaf tiles
    // of level 16 theirs, while the labels are still told 19.
    std::int32_t const level = std::min(maxLevel, currentLevel);
    auto const find = [&levelTiles](std::int32_t at) -> TileLists const* {
        auto const found = levelTiles.find(at);
        return found != levelTiles.end() ? &found->second : nullptr;
    };
    TileLists const* const current = find(level);
    TileLists const* const coarser = find(level - 1);
    for (auto const& [key, node] : visible) {
        TileLists const* lists = nullptr;
        if (GetLevel(key) == level) {
            // Coarser tiles that are not leaves are passed over: their labels may also be listed
            // in finer visible tiles and would be handed over twice.
            lists = current;
        } else if (GetLevel(key) == level - 1 && node && node->isLeaf()) {
            lists = coarser;
        }
        if (lists == nullptr) {
            continue;
        }
        auto const list = lists->find(key);
        if (list == lists->end()) {
            continue;
        }
        for (auto const& entry : list->second) {
            entry.label->extractLabel(policy, currentLevel);
        }
    }
}

}  // namespace varmo::app::api::label
