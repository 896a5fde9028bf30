#include "varmo/app/api/label/LodLabelSelection.h"

#include <algorithm>

#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/geometry/label/policy/ILabelPolicy.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::app::api::label {

using scene::terrain::GetColumn;
using scene::terrain::GetLevel;
using scene::terrain::GetRow;

LodLabelSelection::LodLabelSelection(scene::terrain::ITileSystem const& tiles, Limits const& limits)
    : _tiles(tiles), _limits(limits) {}

LodLabelSelection::TileKey LodLabelSelection::ParentKey(TileKey const& key) {
    // An arithmetic shift halves rounding down, also below zero.
    return TileKey(GetLevel(key) - 1, GetRow(key) >> 1, GetColumn(key) >> 1);
}

LodLabelSelection::TileKey LodLabelSelection::deepestKey(API_PointLabel const& label, std::int32_t maxLevel) const {
    auto const& position = label.getPosition();
    return TileKey(maxLevel, _tiles.getRow(maxLevel, position.y), _tiles.getColumn(maxLevel, position.x));
}

void LodLabelSelection::SortByScore(Labels& labels) {
    std::sort(labels.begin(), labels.end(),
              [](LabelPtr const& a, LabelPtr const& b) { return a->getScore() > b->getScore(); });
}

bool LodLabelSelection::IsSeparated(Labels const& selected, API_PointLabel const& label, float threshold) {
    auto const& p = label.getPosition();
    for (auto const& other : selected) {
        auto const& q = other->getPosition();
        double const dx = p.x - q.x;
        double const dy = p.y - q.y;
        double const dz = p.z - q.z;
        if (dx * dx + dy * dy + dz * dz <= threshold) {
            return false;
        }
    }
    return true;
}

float LodLabelSelection::separationThreshold(std::int32_t level) const {
    double const pixel = _tiles.getTileInfoPerLevel(level).resolution;
    auto const d = static_cast<float>(static_cast<double>(_limits.radius) * pixel *
                                      static_cast<double>(_limits.displayScaleRatio));
    return (d + d) * d;
}

void LodLabelSelection::build(Param& param) const {
    auto& deepest = param.levelTiles[param.maxLevel];
    for (auto const& label : param.labels) {
        deepest[deepestKey(*label, param.maxLevel)].push_back(label);
    }
    auto const promotionCount = static_cast<std::size_t>(std::max(_limits.promotionCount, 0));
    auto const tileLimit = static_cast<std::size_t>(std::max(_limits.tileLimit, 0));
    Labels selected;
    for (std::int32_t level = param.maxLevel - 1; level >= param.minLevel; --level) {
        float const threshold = separationThreshold(level);
        auto& parents = param.levelTiles[level];
        for (auto& [key, children] : param.levelTiles[level + 1]) {
            SortByScore(children);
            selected.clear();
            // Only the first promotionCount selected are promoted, so the
            // walk may stop there: what it would select later is never used.
            for (auto const& label : children) {
                if (selected.size() >= promotionCount) {
                    break;
                }
                if (IsSeparated(selected, *label, threshold)) {
                    selected.push_back(label);
                }
            }
            if (selected.empty()) {
                continue;
            }
            auto& parent = parents[ParentKey(key)];
            parent.insert(parent.end(), selected.begin(), selected.end());
        }
    }
    // Lists only grow during the walk, so those over the limit now are the
    // ones that overflowed; the coarser levels worked from their full content.
    for (std::int32_t level = param.maxLevel - 1; level >= param.minLevel; --level) {
        for (auto& [key, list] : param.levelTiles[level]) {
            if (list.size() > tileLimit) {
                SortByScore(list);
                list.resize(tileLimit);
            }
        }
    }
}

void LodLabelSelection::add(Param& param) const {
    auto const tileLimit = static_cast<std::size_t>(std::max(_limits.tileLimit, 0));
    for (auto const& label : param.labels) {
        TileKey key = deepestKey(*label, param.maxLevel);
        param.levelTiles[param.maxLevel][key].push_back(label);
        for (std::int32_t level = param.maxLevel - 1; level >= param.minLevel; --level) {
            key = ParentKey(key);
            auto& list = param.levelTiles[level][key];
            list.push_back(label);
            if (list.size() > tileLimit) {
                SortByScore(list);
                list.resize(tileLimit);
            }
        }
    }
}

void LodLabelSelection::remove(Param& param) const {
    // Erases the label from one list; a list left empty leaves its level.
    auto const eraseFrom = [](TileLists& tiles, TileLists::iterator list, LabelPtr const& label) {
        if (std::erase(list->second, label) == 0) {
            return false;
        }
        if (list->second.empty()) {
            tiles.erase(list);
        }
        return true;
    };
    for (auto const& label : param.labels) {
        // Keys come from the position of today; a label moved since it was
        // listed is looked for by identity in the rest of that level.
        TileKey key = deepestKey(*label, param.maxLevel);
        for (std::int32_t level = param.maxLevel; level >= param.minLevel; --level, key = ParentKey(key)) {
            auto const tiles = param.levelTiles.find(level);
            if (tiles == param.levelTiles.end()) {
                continue;
            }
            if (auto const list = tiles->second.find(key);
                list != tiles->second.end() && eraseFrom(tiles->second, list, label)) {
                continue;
            }
            for (auto list = tiles->second.begin(); list != tiles->second.end(); ++list) {
                if (std::find(list->second.begin(), list->second.end(), label) != list->second.end()) {
                    eraseFrom(tiles->second, list, label);
                    break;
                }
            }
        }
    }
}

void LodLabelSelection::HandOver(LevelTiles const& levelTiles,
                                 scene::traverser::ITileTraverser::NodeKeyTable const& visible,
                                 std::int32_t currentLevel, std::int32_t maxLevel,
                                 geometry::label::policy::ILabelPolicy* policy) {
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
        for (auto const& label : list->second) {
            label->extractLabel(policy, currentLevel);
        }
    }
}

}  // namespace varmo::app::api::label
