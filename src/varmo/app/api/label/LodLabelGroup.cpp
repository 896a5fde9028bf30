/*
 * Keeps a host layer of point labels thinned out by tile and level, and hands those of the visible
 * tiles to a placement policy. Adds and removals change _labels at once on the render thread;
 * _post then sends a snapshot to a worker, where _runStep builds the labels and updates the shared
 * level table, and the completion enables or releases them. The table has its own lock because
 * extractVisibleLables reads it while a worker may be writing. clearAllLabels raises a counter in
 * the table, and a step that sees it changed gives up.
 */
#include "varmo/app/api/label/LodLabelGroup.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/AsyncApiObjectInitializer.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/LabelRedraw.h"
#include "varmo/app/api/label/style/LabelStyleBase.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::label {

namespace {

std::shared_ptr<scene::terrain::ITerrain> TerrainOf(view::IRenderView const* view) {
    if (view == nullptr) {
        return nullptr;
    }
    auto const& scene = view->getSceneManager();
    return scene ? scene->getTerrain() : nullptr;
}

// Larger visible tiles cover more ground per tile, so they keep more labels.
std::int32_t TileLimitFor(view::IRenderView const* view, std::int32_t maxLabelsPerTile) {
    auto const terrain = TerrainOf(view);
    // With 5 labels per tile, a resolution of 768 or more gives a limit of 20; a smaller one, or a
    // view without terrain, leaves it at 5.
    bool const large = terrain && terrain->getOption().visibleTileResolution >= 768.0;
    return large ? maxLabelsPerTile * 4 : maxLabelsPerTile;
}

std::int32_t PromotionCountFor(std::int32_t tileLimit) {
    // Half the tile limit, but at least 1: a limit of 20 gives 10, 5 gives 2, and 3 or less gives
    // 1.
    std::int32_t const half = tileLimit / 2;
    return half >= 2 ? half : 1;
}

}  // namespace

// _promotionCount is computed from _tileLimit, so _tileLimit has to be declared before it in the
// class: members are initialized in declaration order.
LodLabelGroup::LodLabelGroup(IAppEngine* engine, view::IRenderView* view, LodLabelGroupData const& data)
    : ApiObjectBase<IApiObject>(engine, view, data.groupData.id),
      _maxLabelsPerTile(data.maxLabelsPerTile),
      _radius(data.radius),
      _groupData(data.groupData),
      _tileLimit(TileLimitFor(view, data.maxLabelsPerTile)),
      _promotionCount(PromotionCountFor(_tileLimit)) {}

// The completions hold a plain pointer to this group, so they are cancelled before it goes. The
// work itself holds only the shared table and may outlast the group.
LodLabelGroup::~LodLabelGroup() { CancelPendingRequests(_pendingRequests); }

void LodLabelGroup::_doInitialize() {
    _policy = geometry::factory::LabelFactory::CreatePolicy(_renderView, _groupData.toGeometry());
    _policy->setVisible(true);
    InternalPointLabelData placeholder;
    placeholder.groupId = _groupData.id;
    _placeholderLabel = std::make_shared<API_PointLabel>(_engine, _renderView, this, placeholder);
    Guard guard(_table->lock);
    for (std::int32_t level = _minLevel; level <= _maxLevel; ++level) {
        _table->levelTiles[level];
    }
}

void LodLabelGroup::_doEnable() {
    auto const& geometry = _renderView != nullptr ? _renderView->getGeometryManager() : nullptr;
    if (!geometry || !_policy) {
        return;
    }
    _labelManager = geometry->getLabelManager();
    if (_labelManager) {
        _labelManager->addPolicy(_policy);
    }
}

// The policy is removed by name, which is the layer's id because toGeometry names it so. The
// manager kept by _doEnable is used, so the policy leaves the same one it joined.
void LodLabelGroup::_doDisable() {
    if (_labelManager) {
        _labelManager->removePolicy(_groupData.id);
    }
    _labelManager.reset();
}

void LodLabelGroup::_doRelease() {
    clearAllLabels();
    _policy.reset();
}

LodLabelGroup::LabelPtr LodLabelGroup::_makeLabel(PointLabelData const& data) {
    InternalPointLabelData internal;
    static_cast<PointLabelData&>(internal) = data;
    internal.groupId = _groupData.id;
    auto label = std::make_shared<API_PointLabel>(_engine, _renderView, this, internal);
    // emplace would leave an existing entry in place, so callers look the id up first.
    _labels.emplace(data.id, label);
    return label;
}

std::shared_ptr<ILodPointLabel> LodLabelGroup::addLabel(PointLabelData const& data, Completion const& completion) {
    // A known id returns the label already there; the new data is not applied and no request is
    // posted.
    if (auto const found = _labels.find(data.id); found != _labels.end()) {
        return found->second;
    }
    auto label = _makeLabel(data);
    _post(Step::Add, {label}, completion, "add lod label");
    return label;
}

std::vector<std::shared_ptr<ILodPointLabel>> LodLabelGroup::addLabels(std::vector<PointLabelData> const& datas,
                                                                      Completion const& completion) {
    std::vector<std::shared_ptr<ILodPointLabel>> result;
    result.reserve(datas.size());
    Labels fresh;
    fresh.reserve(datas.size());
    for (auto const& data : datas) {
        // _makeLabel enters each label in _labels right away, so an id repeated within the batch
        // is found here too: ids a, b, a give three results but two fresh labels.
        if (auto const found = _labels.find(data.id); found != _labels.end()) {
            result.push_back(found->second);
            continue;
        }
        fresh.push_back(_makeLabel(data));
        result.push_back(fresh.back());
    }
    _post(Step::AddBatch, fresh, completion, "add lod labels");
    return result;
}

std::shared_ptr<IPointLabel> LodLabelGroup::getLabel(std::string const& id) const {
    auto const found = _labels.find(id);
    return found != _labels.end() ? found->second : _placeholderLabel;
}

void LodLabelGroup::removeLabel(std::string const& id, Completion const& completion) {
    _remove({id}, completion, "remove lod label");
}

void LodLabelGroup::removeLabels(std::vector<std::string> const& ids, Completion const& completion) {
    _remove(ids, completion, "remove lod labels");
}

void LodLabelGroup::_remove(std::vector<std::string> const& ids, Completion const& completion, char const* taskName) {
    Labels found;
    for (auto const& id : ids) {
        auto const at = _labels.find(id);
        if (at == _labels.end()) {
            continue;
        }
        // A copy of the pointer, because the erase below destroys the map entry. Once erased, the
        // id is free for a new label, and an add still pending for this one will release it in
        // _settle. An id listed twice is skipped the second time.
        auto const label = at->second;
        label->hide();
        label->disable();
        _labels.erase(at);
        found.push_back(label);
    }
    if (found.empty()) {
        return;
    }
    _post(Step::Remove, found, completion, taskName);
}

void LodLabelGroup::_post(Step step, Labels const& labels, Completion const& completion, char const* taskName) {
    if (_engine == nullptr) {
        return;
    }
    std::int32_t const id = ++_requestCounter;
    auto const table = _table;
    // Looked up here on the render thread and held by the work, so the worker never goes through
    // the view and the tile system stays alive until the step is over.
    auto const tiles = _tileSystem();
    LodLabelSelection::Limits const limits{_tileLimit, _promotionCount, _radius, style::DisplayScaleRatio(_engine)};
    // Read on the render thread, where clears happen: a clear after this
    // point, even one before the work starts, voids the request.
    std::uint64_t const clears = table->clears.load(std::memory_order_relaxed);
    // The worker lists the labels as they are now: the render thread goes on
    // moving and rescoring them.
    auto entries = LodLabelSelection::Snapshot(labels);
    auto const work = std::make_shared<std::function<void()>>(
        [table, step, entries = std::move(entries), clears, tiles, limits] {
            _runStep(*table, step, entries, clears, tiles, limits);
        });
    auto const done = std::make_shared<std::function<void()>>([this, id, step, labels, completion] {
        // The entry is dropped first, and whether it was still there tells _settle if the request
        // still counted. Removed labels are released only here, after the worker has finished with
        // them.
        bool const pending = _pendingRequests.erase(id) != 0;
        _removing.erase(id);
        for (auto const& label : labels) {
            if (step == Step::Remove) {
                label->release();
            } else {
                _settle(pending, label);
            }
        }
        _needDrawing();
        if (completion && *completion) {
            (*completion)();
        }
    });
    if (auto command = _engine->requestProcessing(work, done, taskName)) {
        _pendingRequests[id] = std::move(command);
        // These labels have already left _labels, so this is where clearAllLabels finds them if it
        // cancels the request.
        if (step == Step::Remove) {
            _removing[id] = labels;
        }
    }
}

// Runs on the worker with only what it is passed. It builds added labels without the lock, then
// lists a batch in one go if the table is empty, or otherwise works through the entries slice by
// slice.
void LodLabelGroup::_runStep(Table& table, Step step, Entries const& entries, std::uint64_t clears,
                             std::shared_ptr<scene::terrain::ITileSystem> const& tiles,
                             LodLabelSelection::Limits const& limits) {
    // The counter is raised under the table's lock, so an answer obtained while holding that lock
    // stays true until it is released. Without the lock it is only an early way out.
    auto const cleared = [&table, clears] { return table.clears.load(std::memory_order_acquire) != clears; };
    if (entries.empty()) {
        return;
    }
    try {
        if (step != Step::Remove) {
            for (auto const& entry : entries) {
                // Labels of a cleared layer were released: building them now
                // would leave them built with nobody to release them.
                if (cleared()) {
                    return;
                }
                entry.label->initialize();
            }
        }
        // Without a tile system there are no tiles to list under; the labels are built but stay
        // out of the table.
        if (!tiles) {
            return;
        }
        LodLabelSelection const selection(*tiles, limits);
        auto const listed = [&table] {
            // The deepest level stands for the whole table. find is used because a clear leaves a
            // map without any levels, and operator[] would add one.
            auto const deepest = table.levelTiles.find(kMaxLevel);
            return deepest != table.levelTiles.end() && !deepest->second.empty();
        };
        if (step == Step::AddBatch) {
            bool empty = false;
            {
                // Held only for this check and released before the build, so the result may be out
                // of date by the time the build ends.
                Guard guard(table.lock);
                if (cleared()) {
                    return;
                }
                empty = !listed();
            }
            if (empty) {
                // Built aside: the thinning of a whole batch takes too long to
                // keep the hand-over waiting.
                Param built;
                built.labels = entries;
                built.minLevel = kMinLevel;
                built.maxLevel = kMaxLevel;
                selection.build(built);
                // Both conditions are checked again, since a clear or another request may have
                // come in during the build. On the swap, the old levels end up in built, which was
                // declared before the guard and so is freed after the unlock.
                Guard guard(table.lock);
                if (cleared()) {
                    return;
                }
                if (!listed()) {
                    table.levelTiles.swap(built.levelTiles);
                    return;
                }
                // Another request listed labels meanwhile: these join them
                // one by one below.
            }
        }
        // In place, a slice of labels at a time: a request costs what its
        // labels cost, not what the table holds, and the hand-over waits for
        // one slice at most.
        for (std::size_t first = 0; first < entries.size(); first += kLabelsPerSlice) {
            Param param;
            // min stops the last slice at the end: if slices held 100 labels, 250 entries would go
            // as 0-99, 100-199 and 200-249.
            auto const last = entries.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(entries.size(), first + kLabelsPerSlice));
            param.labels.assign(entries.begin() + static_cast<std::ptrdiff_t>(first), last);
            param.minLevel = kMinLevel;
            param.maxLevel = kMaxLevel;
            // The order of these locals matters. lend is destroyed first and gives the levels back
            // while the lock is still held, then the guard unlocks, and param goes last. A clear
            // can get in between two slices, hence the check in each round.
            Guard guard(table.lock);
            if (cleared()) {
                return;
            }
            // Handed back however the step ends.
            struct Lend {
                LevelTiles& owned;
                LevelTiles& lent;
                ~Lend() { owned.swap(lent); }
            } const lend{table.levelTiles, param.levelTiles};
            // The levels are moved out rather than copied. The table is empty until lend swaps
            // them back, which the lock hides from the hand-over, and an exception from the
            // selection does not lose them.
            table.levelTiles.swap(param.levelTiles);
            if (step == Step::Remove) {
                selection.remove(param);
            } else {
                selection.add(param);
            }
        }
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "fail to list lod labels: %s", e.what());
    } catch (...) {
        common::log2Error(common::kTagCore, "fail to list lod labels");
    }
}

void LodLabelGroup::_settle(bool pending, LabelPtr const& label) {
    bool keep = false;
    if (pending && !label->isInitializeFailed()) {
        // The pointers are compared, not just the names: the id may have been removed and added
        // again while the request ran, and then it belongs to another label.
        auto const found = _labels.find(label->getName());
        keep = found != _labels.end() && found->second == label;
    }
    if (keep) {
        label->enable();
    } else {
        label->release();
    }
}

void LodLabelGroup::clearAllLabels() {
    CancelPendingRequests(_pendingRequests);
    LevelTiles dropped;
    {
        Guard guard(_table->lock);
        // Counter and table change under one lock, so a worker sees either both or neither and
        // cannot list old labels in the emptied table. dropped outlives this block, so the old
        // levels are freed without holding up a worker.
        _table->clears.fetch_add(1, std::memory_order_acq_rel);
        dropped.swap(_table->levelTiles);
    }
    auto const labels = std::exchange(_labels, {});
    for (auto const& [id, label] : labels) {
        label->hide();
        label->release();
    }
    // Their removals' completions, which would have released them, will not
    // run.
    auto const removing = std::exchange(_removing, {});
    for (auto const& [request, removed] : removing) {
        for (auto const& label : removed) {
            label->release();
        }
    }
    _needDrawing();
}

void LodLabelGroup::clearAllExitTransitionLabels() {
    if (_policy) {
        _policy->clearTransitionLabels();
    }
}

void LodLabelGroup::showAllLabels() {
    for (auto const& [id, label] : _labels) {
        label->show();
    }
    _needDrawing();
}

void LodLabelGroup::hideAllLabels() {
    for (auto const& [id, label] : _labels) {
        label->hide();
    }
    _needDrawing();
}

void LodLabelGroup::setVisible(bool visible) {
    // Visibility is kept in the policy alone; the labels' own show and hide state is untouched,
    // and a layer without a policy reports itself as not visible.
    if (_policy) {
        _policy->setVisible(visible);
    }
    _needDrawing();
}

bool LodLabelGroup::isVisible() const { return _policy && _policy->getVisible(); }

void LodLabelGroup::setZOrder(int zOrder) {
    // Stored as well as passed on, so a policy created later by _doInitialize starts with this
    // order. The manager must then sort its policies again.
    _groupData.zOrder = zOrder;
    if (_policy) {
        _policy->setZOrder(zOrder);
    }
    auto const& geometry = _renderView != nullptr ? _renderView->getGeometryManager() : nullptr;
    if (geometry && geometry->getLabelManager()) {
        geometry->getLabelManager()->needSortingPolicy();
    }
}

void LodLabelGroup::setClickable(bool clickable) {
    if (_policy) {
        // The policy takes its data as a whole, so the current data is copied, changed in one
        // field and set again, which keeps the other settings.
        auto data = _policy->getPolicyData();
        data.clickable = clickable;
        _policy->setPolicyData(data);
    }
    _needDrawing();
}

void LodLabelGroup::extractVisibleLables(
    std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>*) {
    if (!_policy || !_policy->getVisible()) {
        return;
    }
    auto const terrain = TerrainOf(_renderView);
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    auto const traverser = terrain ? terrain->getTraverser() : nullptr;
    if (!tiles || !traverser) {
        return;
    }
    std::int32_t const currentLevel = tiles->getCurrentLevel();
    // Held for the whole hand-over, because the worker changes the levels in place. The early
    // returns above come first, so a hidden layer never waits for the lock.
    Guard guard(_table->lock);
    LodLabelSelection::HandOver(_table->levelTiles, traverser->getVisibleNodeKeyTable(), currentLevel, _maxLevel,
                                _policy.get());
}

void LodLabelGroup::updateTerrainHeight(scene::terrain::TileKey const&) {}

void LodLabelGroup::_needDrawing() const { RedrawLabels(_engine, _renderView); }

std::shared_ptr<scene::terrain::ITileSystem> LodLabelGroup::_tileSystem() const {
    auto const terrain = TerrainOf(_renderView);
    return terrain ? terrain->getTileSystem() : nullptr;
}

}  // namespace varmo::app::api::label
