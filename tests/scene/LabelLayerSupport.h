#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/TestLabel.h"
#include "support/TestLabelPolicy.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/physics/label/policy/PolicyData.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/node/shape/LabelsContainerShape.h"

// The label side of the layers: a label manager that records what it is
// handed, a geometry manager that only holds a label manager, and labels and
// tile shapes that carry them.
namespace varmo::scene::testing {

using PolicyTable = scene::label::ILabelManager::PolicyTable;

// Records addLabelLayer (with the id the layer had at that moment),
// exitShape and the policy tables it hands out; like the real manager it
// keeps the first layer of an id, passes terrain heights to every layer and
// hands leaving labels to its policies.
class RecordingLabelManager : public base::object::ObjectBase<scene::label::ILabelManager> {
public:
    struct Registration {
        std::string id;
        std::string layerIdThen;
        scene::label::ILabelLayer* layer;
    };

    void exitShape(scene::label::ILabelsContainer const& container) override {
        exits.push_back(&container);
        const_cast<scene::label::ILabelsContainer&>(container).extractExitLables(&_policies);
    }
    void enable() override {}
    void disable() override {}
    void initialize() override {}
    void release() override { _layers.clear(); }
    void addLabelLayer(std::string const& id,
                       std::shared_ptr<scene::label::ILabelLayer> const& layer) override {
        auto const* asLayer = dynamic_cast<layer::ILayer const*>(layer.get());
        registrations.push_back({id, asLayer != nullptr ? asLayer->getId() : std::string("?"), layer.get()});
        if (onAdd) {
            onAdd(id);
        }
        _layers.emplace(id, layer);
    }
    void removeLabelLayer(std::string const& id) override { _layers.erase(id); }
    // Asks every layer for its labels with the manager's table.
    void extractShape(CollectorTable&) override {
        for (auto const& [id, layer] : _layers) {
            handedTables.push_back(&_policies);
            layer->extractVisibleLables(&_policies);
        }
    }
    void updateTerrainHeight(terrain::TileKey const& key) override {
        for (auto const& [id, layer] : _layers) {
            layer->updateTerrainHeight(key);
        }
    }
    void addPolicy(std::shared_ptr<physics::label::policy::ILabelPolicy> const& policy) override {
        _policies[policy->getPolicyData().name] = policy;
    }
    void removePolicy(std::string const& name) override { _policies.erase(name); }
    std::shared_ptr<physics::label::policy::ILabelPolicy> const& getPolicy(
        std::string const& name) const override {
        static std::shared_ptr<physics::label::policy::ILabelPolicy> const none;
        auto const found = _policies.find(name);
        return found == _policies.end() ? none : found->second;
    }
    void needSortingPolicy() override {}
    PolicyTable const& getPolicyTable() const override { return _policies; }
    void clearAllTransitionLabels() override {}
    void addStencilGeometry(std::string const&,
                            std::shared_ptr<scene::label::StencilGeometry> const&) override {}
    StencilGeometryTable& getStencilGeoemtryTable() override { return _stencils; }
    void removeStencilGeometry(std::string const&) override {}
    TransitionPair getIconTransition(geometry::style::TransitionData const&) const override { return {}; }
    TransitionPair getTextTransition(geometry::style::TransitionData const&) const override { return {}; }
    void setFontScale(float scale) override { _fontScale = scale; }
    float getFontScale() const override { return _fontScale; }
    void setId(std::string const& name) override { _id = name; }
    std::string getId() const override { return _id; }
    std::vector<std::string> getLayerIds() const override { return {_id}; }

    std::vector<Registration> registrations;
    std::vector<scene::label::ILabelsContainer const*> exits;
    std::vector<PolicyTable const*> handedTables;
    // Run inside addLabelLayer, after the registration was noted.
    std::function<void(std::string const&)> onAdd;

private:
    PolicyTable _policies;
    std::map<std::string, std::shared_ptr<scene::label::ILabelLayer>> _layers;
    StencilGeometryTable _stencils;
    float _fontScale = 1.0f;
    std::string _id;
};

// Holds a view's label manager and nothing else.
class LabelOnlyGeometryManager : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    explicit LabelOnlyGeometryManager(std::shared_ptr<scene::label::ILabelManager> labels)
        : labels(std::move(labels)) {}
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override { return labels; }
    std::shared_ptr<scene::label::ILabelManager> labels;
};

// A label that also counts the per-tile height updates.
class KeyedTestLabel : public test::TestLabel {
public:
    void updateTerrainHeight() override { ++terrainHeightUpdates; }
    void updateTerrainHeight(terrain::TileKey const& key) override { keyedUpdates.push_back(key); }
    std::vector<terrain::TileKey> keyedUpdates;
};

// `count` labels, all in one group of the policy `policy`.
struct LabelSet {
    explicit LabelSet(int count, std::string const& policy = "poi")
        : labels(std::make_shared<scene::label::Labels>()) {
        for (int i = 0; i < count; ++i) {
            auto label = std::make_shared<KeyedTestLabel>();
            items.push_back(label.get());
            labels->labels.push_back(std::move(label));
        }
        labels->groups.emplace_back(policy, 0, count);
    }
    // The labels as the policies see them.
    std::vector<physics::label::ILabel*> pointers() const {
        return std::vector<physics::label::ILabel*>(items.begin(), items.end());
    }
    int heightUpdates() const {
        int n = 0;
        for (auto const* label : items) {
            n += label->terrainHeightUpdates;
        }
        return n;
    }
    int keyedUpdates() const {
        int n = 0;
        for (auto const* label : items) {
            n += static_cast<int>(label->keyedUpdates.size());
        }
        return n;
    }

    std::shared_ptr<scene::label::Labels> labels;
    std::vector<KeyedTestLabel*> items;
};

// A label tile as the label layer receives it.
inline std::shared_ptr<node::shape::LabelsContainerShape> MakeLabelTile(LabelSet const& set) {
    return std::make_shared<node::shape::LabelsContainerShape>(set.labels);
}

// A policy named `name` for the label manager.
inline std::shared_ptr<test::RecordingLabelPolicy> MakeLabelPolicy(std::string const& name = "poi") {
    auto policy = std::make_shared<test::RecordingLabelPolicy>();
    physics::label::policy::PolicyData data;
    data.name = name;
    policy->setPolicyData(data);
    return policy;
}

// Selects every tile shape whatever the layer's flags, as a policy may; it
// loads and drops nothing.
class SelectAllPolicy : public layer::policy::LayerPolicyBase {
public:
    SelectAllPolicy() : LayerPolicyBase(layer::policy::LayerPolicyOption()) {}
    void enable() override { ++enables; }
    void disable() override { ++disables; }
    int enables = 0;
    int disables = 0;
    void extractVisibleShape(traverser::IShapeCollector* collector) override {
        for (auto const& [key, shape] : _layer->getContentTiles()) {
            collector->addShapes(shape);
        }
    }
};

}  // namespace varmo::scene::testing
