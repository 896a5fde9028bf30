#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/ShapeDataComponents.h"
#include "varmo/scene/label/ILabelManager.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::graphics::buffer {
class IIndexBuffer;
}
namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::geometry::label {

struct CompetitionInformation;

// Runs the label cycle of one view once per drawn frame: label layers hand
// their labels to the policies, which collect, merge by z-order, sort and
// deploy over one screen tree, then write the placed labels' quads into the
// components of two outputs ("label_manager" and "label_manager_bg").
class LabelManager : public base::object::ObjectBase<scene::label::ILabelManager> {
public:
    // One render output: its collector, components and scene layer.
    struct LabelRenderables {
        std::shared_ptr<scene::traverser::IShapeCollector> collector;
        ShapeDataComponents components;
        std::shared_ptr<scene::layer::ILayer> dummyLayer;
        std::string name;
        int policyBegin = 0;
        int poiCount = 0;
    };

    explicit LabelManager(view::IRenderView* view);
    ~LabelManager() override;
    LabelManager(LabelManager const&) = delete;
    LabelManager& operator=(LabelManager const&) = delete;

    void exitShape(scene::label::ILabelsContainer const& container) override;
    void enable() override;
    void disable() override;
    void initialize() override;
    void release() override;
    void addLabelLayer(std::string const& id,
                       std::shared_ptr<scene::label::ILabelLayer> const& layer) override;
    void removeLabelLayer(std::string const& id) override;
    void extractShape(CollectorTable& collectors) override;
    void updateTerrainHeight(scene::terrain::TileKey const& tileKey) override;
    void addPolicy(std::shared_ptr<physics::label::policy::ILabelPolicy> const& policy) override;
    void removePolicy(std::string const& name) override;
    std::shared_ptr<physics::label::policy::ILabelPolicy> const& getPolicy(
        std::string const& name) const override;
    void needSortingPolicy() override {
        _orderDirty = true;
        _placementStale = true;
    }
    PolicyTable const& getPolicyTable() const override { return _policyTable; }
    void clearAllTransitionLabels() override;
    void addStencilGeometry(std::string const& id,
                            std::shared_ptr<scene::label::StencilGeometry> const& geometry) override;
    // Whoever holds the table may change it.
    StencilGeometryTable& getStencilGeoemtryTable() override {
        _placementStale = true;
        return _stencilGeometryTable;
    }
    void removeStencilGeometry(std::string const& id) override;
    TransitionPair getIconTransition(style::TransitionData const& data) const override;
    TransitionPair getTextTransition(style::TransitionData const& data) const override;
    // The placement's view compares the scale, so the label builders' threads
    // touch nothing else.
    void setFontScale(float scale) override { _fontScale.store(scale, std::memory_order_relaxed); }
    float getFontScale() const override { return _fontScale.load(std::memory_order_relaxed); }
    void setId(std::string const& name) override { _foregroundRenderables.name = name; }
    std::string getId() const override { return _foregroundRenderables.name; }
    // The foreground, then the background that draws the second-group (L0)
    // labels.
    std::vector<std::string> getLayerIds() const override {
        return {_foregroundRenderables.name, _backgroundRenderables.name};
    }
    void noteLabelsChanged() override { _placementStale = true; }

    // What tests and benchmarks look at.
    std::vector<std::pair<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>> const&
    getOrderedPolicies() const {
        return _orderedPolicies;
    }
    LabelRenderables const& getForeground() const { return _foregroundRenderables; }
    LabelRenderables const& getBackground() const { return _backgroundRenderables; }
    std::shared_ptr<CompetitionInformation> const& getCompetitionInformation() const {
        return _competitionInformation;
    }
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& getQuadIndexBuffer() const { return _quadIndexBuffer; }
    // Frames that collected, placed and wrote the labels, as against frames
    // that kept the last placement.
    std::uint64_t getPlacementCount() const { return _placements; }
    // (tick milliseconds / 16.6) / 60 in float arithmetic.
    static float FrameStep(std::uint32_t tickMilliseconds);

private:
    // What placement reads of the view, compared exactly (the matrices' own
    // comparison allows 1e-7, which a slow pan stays within): equal between
    // two frames, the labels land where they did.
    struct PlacementView {
        std::array<double, 16> viewProjection{};
        std::array<double, 3> camera{};
        std::array<float, 4> viewScale{};
        std::array<int, 4> viewport{};
        float fontScale = 0.0f;
        bool operator==(PlacementView const&) const = default;
    };

    PlacementView _placementView() const;
    bool _lastPlacementHolds(PlacementView const& view) const;
    void _place();
    using Transitions = std::array<std::shared_ptr<transition::ILabelTransition>, 3>;

    void _onResizeViewport(base::event::Event const& event);
    void _updateOrder();
    void _reset();
    void _collectPoies();
    void _sortPoies();
    void _deployPoies();
    bool _makePoieVertex(ShapeDataComponents* components, int total, int begin, int end, float frameStep);
    std::shared_ptr<ILabelShapeDataComponent> _makeComponent();

    PolicyTable _policyTable;
    std::shared_ptr<physics::label::policy::ILabelPolicy> _emptyPolicy;
    std::vector<std::pair<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>>
        _orderedPolicies;
    view::IRenderView* _renderView;
    std::shared_ptr<CompetitionInformation> _competitionInformation;
    Transitions _entranceIconTransitions;
    Transitions _exitIconTransitions;
    Transitions _entranceTextTransitions;
    Transitions _exitTextTransitions;
    std::shared_ptr<graphics::buffer::IIndexBuffer> _quadIndexBuffer;
    base::event::EventListenerPtr _resizeListener;
    std::map<std::string, std::shared_ptr<scene::label::ILabelLayer>> _labelLayers;
    // Written on the render thread, read by label builders on workers.
    std::atomic<float> _fontScale{1.0f};
    LabelRenderables _backgroundRenderables;
    LabelRenderables _foregroundRenderables;
    StencilGeometryTable _stencilGeometryTable;
    bool _orderDirty = false;
    int _foregroundSplit = 0;
    // The last placement and what it was made from.
    PlacementView _placedView;
    bool _placementStale = true;
    // Last frame's placement moved something (an entrance or an exit in
    // flight): the next frame places again.
    bool _animating = false;
    std::uint64_t _placements = 0;
    // The policies' names, for the leaving labels to meet the placed ones.
    std::vector<std::string> _placedLayers;
};

}  // namespace varmo::geometry::label
