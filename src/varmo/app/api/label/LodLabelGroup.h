#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncApiObjectInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/label/IInternalGroup.h"
#include "varmo/app/api/label/ILodLabelGroup.h"
#include "varmo/app/api/label/LodLabelGroupData.h"
#include "varmo/app/api/label/LodLabelSelection.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/scene/label/ILabelLayer.h"

namespace varmo::scene::label {
class ILabelManager;
}
namespace varmo::base::command {
class ICommand;
}

namespace varmo::app::api::label {

class API_PointLabel;

// A label layer for tens of thousands of POIs: each drawn frame it hands to
// its placement policy only the labels listed for the tiles visible at the
// current level. Labels are built and the per-level tile lists are updated on
// the engine's background worker, one request per call, from snapshots the
// render thread takes as it posts them; every public call, completion and
// the hand-over run on the render thread.
class LodLabelGroup : public ApiObjectBase<IApiObject>,
                      public scene::label::ILabelLayer,
                      public ILodLabelGroup,
                      public IInternalGroup {
public:
    using LabelPtr = std::shared_ptr<API_PointLabel>;
    using LevelTiles = LodLabelSelection::LevelTiles;
    using Param = LodLabelSelection::Param;

    // The tile limit grows fourfold on terrains whose visible tiles are 768
    // pixels or more; half of it is promoted per tile.
    LodLabelGroup(IAppEngine* engine, view::IRenderView* view, LodLabelGroupData const& data);
    // Pending completions refer to the layer: none runs after it is gone.
    ~LodLabelGroup() override;

    // ILodLabelGroup
    std::shared_ptr<ILodPointLabel> addLabel(PointLabelData const& data, Completion const& completion) override;
    std::vector<std::shared_ptr<ILodPointLabel>> addLabels(std::vector<PointLabelData> const& datas,
                                                           Completion const& completion) override;
    std::shared_ptr<IPointLabel> getLabel(std::string const& id) const override;
    void removeLabel(std::string const& id, Completion const& completion) override;
    void removeLabels(std::vector<std::string> const& ids, Completion const& completion) override;
    void clearAllLabels() override;
    void clearAllExitTransitionLabels() override;
    void showAllLabels() override;
    void hideAllLabels() override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void setZOrder(int zOrder) override;
    int getZOrder() const override { return _groupData.zOrder; }
    void setClickable(bool clickable) override;
    std::string const& getId() const override { return _groupData.id; }

    // ILabelLayer
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policyTable) override;
    void updateTerrainHeight(scene::terrain::TileKey const& tileKey) override;

    // IInternalGroup
    physics::label::policy::ILabelPolicy* getInternalPolicy() const override { return _policy.get(); }

    std::int32_t getTileLimit() const { return _tileLimit; }
    std::int32_t getPromotionCount() const { return _promotionCount; }
    float getRadius() const { return _radius; }
    std::size_t getLabelCount() const { return _labels.size(); }
    std::size_t getPendingRequestCount() const { return _pendingRequests.size(); }
    // Calls f with the per-level tile lists while holding the lock that the
    // background work swaps them under; f must not call back into the layer.
    template <class F>
    void readLevelTiles(F&& f) const {
        Guard guard(_table->lock);
        f(static_cast<LevelTiles const&>(_table->levelTiles));
    }

    static constexpr std::int32_t kMinLevel = 0;
    static constexpr std::int32_t kMaxLevel = 17;
    // A request changes the shared table this many labels per hold of its
    // lock.
    static constexpr std::size_t kLabelsPerSlice = 64;

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    using Labels = LodLabelSelection::Labels;

    using Entries = LodLabelSelection::Entries;

    // Shared with the background work, which may outlive the layer. A clear
    // counts up under the lock, so that a request posted before it neither
    // builds its labels nor changes the table.
    struct Table {
        mutable base::concurrency::Spinlock lock{200};
        LevelTiles levelTiles;
        std::atomic<std::uint64_t> clears{0};
    };
    enum class Step { Add, AddBatch, Remove };

    LabelPtr _makeLabel(PointLabelData const& data);
    void _remove(std::vector<std::string> const& ids, Completion const& completion, char const* taskName);
    void _post(Step step, Labels const& labels, Completion const& completion, char const* taskName);
    static void _runStep(Table& table, Step step, Entries const& entries, std::uint64_t clears,
                         std::shared_ptr<scene::terrain::ITileSystem> const& tiles,
                         LodLabelSelection::Limits const& limits);
    // Enabled only while still filed under its id and built without failure;
    // released otherwise.
    void _settle(bool pending, LabelPtr const& label);
    void _needDrawing() const;
    std::shared_ptr<scene::terrain::ITileSystem> _tileSystem() const;

    std::map<std::string, LabelPtr> _labels;
    std::shared_ptr<IPointLabel> _placeholderLabel;
    std::shared_ptr<physics::label::policy::ILabelPolicy> _policy;
    std::shared_ptr<scene::label::ILabelManager> _labelManager;
    // Kept as the host gave it; the tile limit derived from it is what works.
    [[maybe_unused]] std::int32_t _maxLabelsPerTile;
    float _radius;
    LabelGroupData _groupData;
    std::int32_t _requestCounter = 0;
    PendingRequestTable _pendingRequests;
    // Labels of pending removals, by request: released by the removal's
    // completion, or by a clear that cancels it.
    std::unordered_map<std::int32_t, Labels> _removing;
    std::shared_ptr<Table> _table = std::make_shared<Table>();
    std::int32_t _tileLimit;
    std::int32_t _promotionCount;
    std::int32_t _minLevel = kMinLevel;
    std::int32_t _maxLevel = kMaxLevel;
};

}  // namespace varmo::app::api::label
