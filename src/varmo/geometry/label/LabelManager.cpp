/*
 * Places the labels of one view and hands their quads to the renderer through two outputs,
 * foreground and background. In extractShape the layers hand labels to the policies, and if the
 * last placement no longer holds the policies collect, sort and deploy them in z order and write
 * the placed parts into shape components. Changes from outside only raise a stale or order flag,
 * which the next extractShape acts on. The policies share one competition record, made by
 * initialize, which must therefore run before a policy is added or the manager is enabled.
 */
#include "varmo/geometry/label/LabelManager.h"

#include <algorithm>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/geometry/label/CompetitionInformation.h"
#include "varmo/geometry/label/LabelShapeDataComponent.h"
#include "varmo/geometry/label/policy/ReferenceData.h"
#include "varmo/geometry/label/policy/collection/CollectorParam.h"
#include "varmo/geometry/label/policy/collection/ILabelCollector.h"
#include "varmo/geometry/label/transition/LabelTransitionFactory.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/physics/bvh/LabelBVHNode.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/label/StencilGeometry.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/traverser/ShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

namespace {

constexpr int kCollectionMargin = 50;
constexpr int kCollectorCapacity = 64;
// These names are also the keys under which extractShape hands over the collectors; they must
// differ, since emplace would drop the second of two equal keys.
constexpr char kForegroundName[] = "label_manager";
constexpr char kBackgroundName[] = "label_manager_bg";

// Quad q over vertices v = 4q: v, v+1, v+2, v+2, v, v+3.
void fillSpriteQuadIndices(base::container::ByteArray* bytes, int quadCount) {
    // Quad 1 gives 4, 5, 6, 6, 4, 7. Indices are 16 bits wide, so quadCount may be at most 16384:
    // the last vertex of quad 16383 is 65535.
    for (int q = 0; q < quadCount; ++q) {
        auto const v = static_cast<unsigned short>(4 * q);
        for (unsigned short const index : {v, static_cast<unsigned short>(v + 1), static_cast<unsigned short>(v + 2),
                                           static_cast<unsigned short>(v + 2), v,
                                           static_cast<unsigned short>(v + 3)}) {
            bytes->writeUint16(index);
        }
    }
}

}  // namespace

LabelManager::LabelManager(view::IRenderView* view) : _renderView(view) {}

LabelManager::~LabelManager() = default;

// Milliseconds become a count of 16.6 ms frames and then sixtieths: 33.2 ms is 2 frames, which
// gives about 0.0333. The result follows elapsed time, so transitions advance alike at different
// frame rates.
float LabelManager::FrameStep(std::uint32_t tickMilliseconds) {
    return (static_cast<float>(tickMilliseconds) / 16.6f) / 60.0f;
}

// The index buffer and the screen tree come first because _makeComponent passes both to each
// component it builds.
void LabelManager::initialize() {
    auto* const device = _renderView->getGraphicsDevice();
    _quadIndexBuffer = device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StreamDraw,
                                                 ShapeDataComponents::MAX_INDEX_COUNT, true);
    auto const indices = std::make_shared<base::container::ByteArray>(_quadIndexBuffer->getByteLength());
    fillSpriteQuadIndices(indices.get(), ShapeDataComponents::MAX_POI_COUNT);
    // Writing moved the array's position to its end, so it is rewound before the upload.
    indices->setPosition(0);
    _quadIndexBuffer->upload(indices, 0, ShapeDataComponents::MAX_INDEX_COUNT);

    _competitionInformation = std::make_shared<CompetitionInformation>();
    // The tree gets the address of the name list inside the same record, so the list must stay
    // where it is for as long as the tree is used; it is cleared in place and not replaced.
    _competitionInformation->screenBvh =
        std::make_shared<physics::bvh::LabelBVHNode>(_renderView, &_competitionInformation->clickablePolicyNames);

    auto const& sceneManager = _renderView->getSceneManager();
    _foregroundRenderables.name = kForegroundName;
    _foregroundRenderables.dummyLayer = scene::factory::LayerFactory::CreateDummyLayer(_foregroundRenderables.name);
    sceneManager->addLayer(_foregroundRenderables.dummyLayer, false);
    _backgroundRenderables.name = kBackgroundName;
    _backgroundRenderables.dummyLayer = scene::factory::LayerFactory::CreateDummyLayer(_backgroundRenderables.name);
    sceneManager->addLayer(_backgroundRenderables.dummyLayer, false);

    // Each output starts with one component because _makePoieVertex takes the first with at(0),
    // which throws on an empty list, even when it has no labels to write.
    _foregroundRenderables.components.components.push_back(_makeComponent());
    _backgroundRenderables.components.components.push_back(_makeComponent());

    _resizeListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onResizeViewport(event); });

    _foregroundRenderables.collector = std::make_shared<scene::traverser::ShapeCollector>(kCollectorCapacity);
    _backgroundRenderables.collector = std::make_shared<scene::traverser::ShapeCollector>(kCollectorCapacity);

    using Factory = transition::LabelTransitionFactory;
    // The numeric value of a transition type is its place in the four tables, and the getters
    // below look it up by that value. A fourth type needs this bound raised as well.
    for (std::uint32_t type = 0; type < 3; ++type) {
        auto const kind = static_cast<style::TransitionType>(type);
        _entranceIconTransitions[type] = Factory::CreateEntranceIcon(kind);
        _exitIconTransitions[type] = Factory::CreateExitIcon(kind);
        _entranceTextTransitions[type] = Factory::CreateEntranceText(kind);
        _exitTextTransitions[type] = Factory::CreateExitText(kind);
    }
}

// The components share one index buffer, which was filled for MAX_POI_COUNT quads, so that is also
// the capacity each of them is given.
std::shared_ptr<ILabelShapeDataComponent> LabelManager::_makeComponent() {
    return std::make_shared<LabelShapeDataComponent>(_renderView, _competitionInformation->screenBvh,
                                                     _quadIndexBuffer, ShapeDataComponents::MAX_POI_COUNT);
}

// The viewport is not listened to while disabled, so the tree is built again and the old placement
// is given up before the listener is attached.
void LabelManager::enable() {
    _placementStale = true;
    _competitionInformation->screenBvh->build();
    _renderView->addEventListener(view::RenderViewViewportChanged, _resizeListener);
    for (auto const& [name, policy] : _policyTable) {
        policy->enable();
    }
}

void LabelManager::disable() {
    for (auto const& [name, policy] : _policyTable) {
        policy->disable();
    }
    _renderView->removeEventListener(view::RenderViewViewportChanged, _resizeListener);
}

// The placement and the tree both depend on the viewport, so neither is kept across a resize.
void LabelManager::_onResizeViewport(base::event::Event const&) {
    _placementStale = true;
    _competitionInformation->screenBvh->build();
}

void LabelManager::release() {
    _placementStale = true;
    auto const& sceneManager = _renderView->getSceneManager();
    for (auto* output : {&_foregroundRenderables, &_backgroundRenderables}) {
        if (output->dummyLayer) {
            sceneManager->removeLayer(output->dummyLayer);
            output->dummyLayer->release();
            output->dummyLayer.reset();
        }
    }
    for (auto const& [name, policy] : _policyTable) {
        policy->release();
    }
    // With the ordered list empty and no order change pending, extractShape returns before it
    // reaches the components released below.
    _orderedPolicies.clear();
    _quadIndexBuffer.reset();
    _labelLayers.clear();
    // The collectors let go of the shapes they were given before the components that supplied
    // those shapes are released.
    for (auto* output : {&_backgroundRenderables, &_foregroundRenderables}) {
        if (output->collector) {
            output->collector->reset();
        }
    }
    for (auto* output : {&_foregroundRenderables, &_backgroundRenderables}) {
        for (auto const& component : output->components.components) {
            component->release();
        }
        output->components.components.clear();
    }
}

void LabelManager::addLabelLayer(std::string const& id,
                                 std::shared_ptr<scene::label::ILabelLayer> const& layer) {
    // A layer already registered under this id stays and the new one is ignored; to replace it,
    // remove the old one first.
    _labelLayers.emplace(id, layer);
    _placementStale = true;
}

void LabelManager::removeLabelLayer(std::string const& id) {
    _labelLayers.erase(id);
    _placementStale = true;
}

void LabelManager::updateTerrainHeight(scene::terrain::TileKey const& tileKey) {
    _placementStale = true;
    for (auto const& [id, layer] : _labelLayers) {
        layer->updateTerrainHeight(tileKey);
    }
}

void LabelManager::exitShape(scene::label::ILabelsContainer const& container) {
    _placementStale = true;
    // Handing labels over changes the policies, not the container.
    const_cast<scene::label::ILabelsContainer&>(container).extractExitLables(&_policyTable);
}

// A policy of the same name is released before the new one takes its place. The reference data
// holds a plain pointer to the competition record, which this manager owns and which must outlive
// the policy's use of it. Only the order flag is raised here; extractShape turns it into a stale
// placement when it rebuilds the order.
void LabelManager::addPolicy(std::shared_ptr<physics::label::policy::ILabelPolicy> const& policy) {
    auto const& name = policy->getPolicyData().name;
    auto const found = _policyTable.find(name);
    if (found != _policyTable.end() && found->second) {
        found->second->release();
    }
    policy::ReferenceData reference;
    reference.competitionInformation = _competitionInformation.get();
    policy->setReferenceData(reference);
    _policyTable[name] = policy;
    _orderDirty = true;
}

// The ordered list still shares ownership of the policy until the next extractShape rebuilds it,
// so erasing the table entry does not yet destroy the object. An unknown name only causes a
// rebuild.
void LabelManager::removePolicy(std::string const& name) {
    auto const found = _policyTable.find(name);
    if (found != _policyTable.end()) {
        if (found->second) {
            found->second->release();
        }
        _policyTable.erase(found);
    }
    _orderDirty = true;
}

// An unknown name yields a reference to the empty member and adds nothing to the table, whose
// entries the frame loops call without a null check. The reference to a found policy is good until
// that policy is removed; copy the pointer to keep it longer.
std::shared_ptr<physics::label::policy::ILabelPolicy> const& LabelManager::getPolicy(
    std::string const& name) const {
    auto const found = _policyTable.find(name);
    return found == _policyTable.end() ? _emptyPolicy : found->second;
}

void LabelManager::clearAllTransitionLabels() {
    _placementStale = true;
    for (auto const& [name, policy] : _orderedPolicies) {
        policy->clearTransitionLabels();
    }
}

void LabelManager::addStencilGeometry(std::string const& id,
                                      std::shared_ptr<scene::label::StencilGeometry> const& geometry) {
    // Unlike a label layer, a geometry given under a known id replaces the old one.
    _stencilGeometryTable[id] = geometry;
    _placementStale = true;
}

void LabelManager::removeStencilGeometry(std::string const& id) {
    _stencilGeometryTable.erase(id);
    _placementStale = true;
}

// The pointers belong to the tables filled by initialize, so callers must not delete them or keep
// them longer than this manager. A transition value outside those tables makes at throw.
scene::label::ILabelManager::TransitionPair LabelManager::getIconTransition(
    style::TransitionData const& data) const {
    return {_entranceIconTransitions.at(data.entrance).get(), _exitIconTransitions.at(data.exit).get()};
}

scene::label::ILabelManager::TransitionPair LabelManager::getTextTransition(
    style::TransitionData const& data) const {
    return {_entranceTextTransitions.at(data.entrance).get(), _exitTextTransitions.at(data.exit).get()};
}

// A frame whose view, labels and policies are last frame's keeps last
// frame's placement and vertices: the hand-over, a pointer per shown label,
// is all it costs.
void LabelManager::extractShape(CollectorTable& collectors) {
    // The order must be current before anything is placed, since the foreground and background
    // ranges are positions in it. A new order also makes the last placement useless.
    if (_orderDirty) {
        _updateOrder();
        _orderDirty = false;
        _placementStale = true;
    }
    // Without policies nothing is added to collectors, not even empty ones.
    if (_orderedPolicies.empty()) {
        return;
    }
    // The hand-over is opened on the policies before the layers fill them, so that
    // isUnchangedSincePlacement, asked later in this call, can judge a finished set of labels.
    for (auto const& [name, policy] : _policyTable) {
        policy->startHandOver();
    }
    for (auto const& [id, layer] : _labelLayers) {
        layer->extractVisibleLables(&_policyTable);
    }
    PlacementView const view = _placementView();
    if (!_lastPlacementHolds(view)) {
        _place();
        _placedView = view;
    }

    base::time::FrameProfile::enter(base::time::FrameStage::LabelBuilding);
    // The collectors are emptied and refilled on each frame, also when the placement was kept,
    // because only the vertices in the components carry over.
    _foregroundRenderables.collector->reset();
    _backgroundRenderables.collector->reset();
    for (auto* output : {&_foregroundRenderables, &_backgroundRenderables}) {
        auto& list = output->components;
        // Here componentIndex is a count: components from it onwards hold nothing of this
        // placement. The second test guards against a count larger than the list.
        for (std::uint32_t i = 0; i < list.componentIndex && i < list.components.size(); ++i) {
            list.components[i]->extractVisibleShape(output->collector);
        }
    }
    // Transitions advance only while placing, so a running one asks for another frame;
    // _lastPlacementHolds then refuses to reuse this placement because _animating is set.
    if (_animating) {
        _renderView->needDrawingAtNextFrame();
    }
    collectors.emplace(_foregroundRenderables.name, _foregroundRenderables.collector);
    collectors.emplace(_backgroundRenderables.name, _backgroundRenderables.collector);
}

// Gathers the view values that a placement depends on, for comparison with those of the last one.
// If placement comes to read another value of the view, add it here, or labels would keep their
// old places when only that value changes.
LabelManager::PlacementView LabelManager::_placementView() const {
    PlacementView view;
    auto const& camera = *_renderView->getSceneManager()->getCamera();
    auto const& matrix = camera.getViewProjectionTransform();
    std::copy(std::begin(matrix.m), std::end(matrix.m), view.viewProjection.begin());
    auto const position = camera.getAbsolutePosition();
    view.camera = {position.x, position.y, position.z};
    // The view information the shaders read follows from the camera and the
    // viewport; the height scale is the one effect placement reads itself.
    auto const& scale = _renderView->getEffectParameter(graphics::view::ViewEffectParameterType::ViewScale);
    view.viewScale = {scale.x, scale.y, scale.z, scale.w};
    auto const& rectangle = _renderView->getViewport().getRectangle();
    view.viewport = {rectangle.x, rectangle.y, rectangle.width, rectangle.height};
    view.fontScale = getFontScale();
    return view;
}

// The flags and the view are tested first, so the policies are asked only when nothing else has
// already forced a new placement. A single changed policy is enough to place all of them again,
// because they compete for the same screen.
bool LabelManager::_lastPlacementHolds(PlacementView const& view) const {
    if (_placementStale || _animating || !(view == _placedView)) {
        return false;
    }
    return std::all_of(_policyTable.begin(), _policyTable.end(),
                       [](auto const& entry) { return entry.second->isUnchangedSincePlacement(); });
}

// Runs the steps of one placement in a fixed order: reset, collect, sort, register the leaving
// labels, deploy, drop covered leaving labels, and last write the vertices. Each step reads what
// the earlier ones left in the policies or the screen tree.
void LabelManager::_place() {
    ++_placements;
    // Lowered before the work begins, so a change reported during the placement raises it again
    // and is picked up by the next frame.
    _placementStale = false;
    _reset();
    _collectPoies();
    _sortPoies();
    // Labels entering wait for the leaving ones they would cover: on a zoom
    // out the old level's labels fade out while the new level's fade in.
    for (auto const& [name, policy] : _orderedPolicies) {
        policy->registerLeaving();
    }
    _deployPoies();
    // And a leaving label that a shown one has come to cover goes at once.
    _placedLayers.clear();
    for (auto const& [name, policy] : _orderedPolicies) {
        _placedLayers.push_back(name);
    }
    for (auto const& [name, policy] : _orderedPolicies) {
        policy->dropCoveredLeaving(_placedLayers);
    }
    base::time::FrameProfile::enter(base::time::FrameStage::LabelBuilding);

    float const frameStep = FrameStep(_renderView->getTickMilliseconds());
    int const count = static_cast<int>(_orderedPolicies.size());
    // The lengths are summed only now that deploying and dropping are done. With 5 policies and a
    // split of 3, policies 0 to 2 count for the foreground and 3 and 4 for the background.
    for (int i = 0; i < count; ++i) {
        auto& output = i < _foregroundSplit ? _foregroundRenderables : _backgroundRenderables;
        output.poiCount += _orderedPolicies[static_cast<std::size_t>(i)].second->getLength();
    }
    bool changed = false;
    if (_foregroundSplit > 0) {
        changed = _makePoieVertex(&_foregroundRenderables.components, _foregroundRenderables.poiCount, 0,
                                  _foregroundSplit, frameStep);
    } else {
        // Nothing of this frame is drawn by the foreground.
        _foregroundRenderables.components.componentIndex = 0;
    }
    // This also runs when no policy is in the background: the total is then 0 and the first
    // component is reset, which clears the quads of the last placement.
    changed |= _makePoieVertex(&_backgroundRenderables.components, _backgroundRenderables.poiCount,
                               _foregroundSplit, count, frameStep);
    _animating = changed;
}

// Puts the highest zOrder first and splits the list at the first policy of the second group.
// Policies after that point go to the background whatever their own flag says: for zOrder 30, 20
// (second group) and 10 the split is 1, and the last two are background. Policies of equal zOrder
// become neighbours, which _sortPoies relies on, but their order among themselves is not fixed.
void LabelManager::_updateOrder() {
    _orderedPolicies.assign(_policyTable.begin(), _policyTable.end());
    std::sort(_orderedPolicies.begin(), _orderedPolicies.end(), [](auto const& a, auto const& b) {
        return a.second->getPolicyData().zOrder > b.second->getPolicyData().zOrder;
    });
    _foregroundSplit = 0;
    for (auto const& [name, policy] : _orderedPolicies) {
        if (policy->getPolicyData().secondGroup) {
            break;
        }
        ++_foregroundSplit;
    }
    _foregroundRenderables.policyBegin = 0;
    _backgroundRenderables.policyBegin = _foregroundSplit;
}

// The name lists and the tree describe a single placement; left over entries would make labels
// compete with those of the previous one. The two counts are zeroed because _place adds to them.
void LabelManager::_reset() {
    for (auto const& [name, policy] : _policyTable) {
        policy->resetPlacement();
    }
    _competitionInformation->competingPolicyNames.clear();
    _competitionInformation->clickablePolicyNames.clear();
    _competitionInformation->screenBvh->reset();
    _foregroundRenderables.poiCount = 0;
    _backgroundRenderables.poiCount = 0;
}

void LabelManager::_collectPoies() {
    auto const rectangle = _renderView->getViewport().getLocalMarginedViewport(kCollectionMargin);
    policy::collection::CollectorParam param;
    param.viewMin = {static_cast<float>(rectangle.x), static_cast<float>(rectangle.y)};
    param.viewMax = {static_cast<float>(rectangle.x + rectangle.width),
                     static_cast<float>(rectangle.y + rectangle.height)};
    param.heightParam.heightScale = static_cast<double>(
        _renderView->getEffectParameter(graphics::view::ViewEffectParameterType::ViewScale).z);
    // The height limits follow the camera: at an altitude of 1000 the lower one is 700 and the
    // upper one 1200.
    double const altitude = _renderView->getSceneManager()->getCamera()->getAbsolutePosition().z;
    param.heightParam.lowerHeight = 0.7 * altitude;
    param.heightParam.maxHeight = 1.2 * altitude;
    // Only the table's address is passed, in a local parameter object, so a collector must not
    // keep the parameter after collect returns.
    param.stencilGeometryTable = &_stencilGeometryTable;
    for (auto const& [name, policy] : _orderedPolicies) {
        policy->collect(param);
    }
}

// Labels of policies with equal zOrder are moved into the first policy of that run, so that they
// are sorted together and not policy by policy. With zOrder 5, 5, 3 the second policy's labels
// join the first's, and the third starts a run of its own.
void LabelManager::_sortPoies() {
    if (_orderedPolicies.size() >= 2) {
        auto* anchor = _orderedPolicies.front().second.get();
        for (std::size_t i = 1; i < _orderedPolicies.size(); ++i) {
            auto* const current = _orderedPolicies[i].second.get();
            if (current->getPolicyData().zOrder != anchor->getPolicyData().zOrder) {
                anchor = current;
                continue;
            }
            auto* const from = current->getCollector()->getLabels();
            auto* const into = anchor->getCollector()->getLabels();
            into->insert(into->end(), from->begin(), from->end());
            // Emptied so that the moved labels are not deployed a second time by the policy they
            // came from.
            from->clear();
        }
    }
    for (auto const& [name, policy] : _orderedPolicies) {
        policy->getCollector()->sort();
    }
}

// Runs from the highest zOrder down, so placements of higher policies are already registered when
// lower ones look for room.
void LabelManager::_deployPoies() {
    for (auto const& [name, policy] : _orderedPolicies) {
        if (policy->isValid()) {
            policy->deploy();
        }
    }
}

// Writes the placed labels of policies begin to end - 1 and answers whether a transition moved.
// When the total fits one component, that component is filled directly; otherwise the component
// list itself stands in as the target and spreads the parts over several.
bool LabelManager::_makePoieVertex(ShapeDataComponents* components, int total, int begin, int end,
                                   float frameStep) {
    bool changed = false;
    if (total <= ShapeDataComponents::MAX_POI_COUNT) {
        components->componentIndex = 1;
        components->usedInComponent = static_cast<std::uint32_t>(total);
        auto& first = components->components.at(0);
        first->reset();
        // Goes backwards, so the policy with the highest zOrder writes its quads last.
        for (int i = end - 1; i >= begin; --i) {
            auto const& policy = _orderedPolicies[static_cast<std::size_t>(i)].second;
            if (policy->isValid()) {
                // The compound assignment still makes the call once changed is true; a
                // short-circuiting || would leave the remaining policies undrawn.
                changed |= policy->extractVisibleLabels(first.get(), frameStep);
            }
        }
        return changed;
    }
    // As many as the quads fill; a part that would straddle two components
    // makes one more when it comes.
    auto const needed = static_cast<std::size_t>(total / ShapeDataComponents::MAX_POI_COUNT) + 1;
    // A total of two and a half times MAX_POI_COUNT needs 3 components, and exactly twice also
    // gives 3, leaving one spare. Components made here are kept for later placements.
    while (components->components.size() < needed) {
        components->components.push_back(_makeComponent());
    }
    if (!components->make) {
        components->make = [this] { return _makeComponent(); };
    }
    // Spare components are reset too, so none keeps quads or parts from an earlier placement.
    for (auto const& component : components->components) {
        component->reset();
    }
    components->componentIndex = 0;
    components->usedInComponent = 0;
    for (int i = begin; i < end; ++i) {
        auto const& policy = _orderedPolicies[static_cast<std::size_t>(i)].second;
        if (policy->isValid()) {
            changed |= policy->extractVisibleLabels(components, frameStep);
        }
    }
    // While filling, componentIndex is the position of the component in use; adding one turns it
    // into the count extractShape expects, so ending in position 2 gives 3.
    ++components->componentIndex;
    return changed;
}

}  // namespace varmo::geometry::label
