#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scene/LayerTestSupport.h"
#include "scene/TileFixture.h"
#include "support/ScriptedContentManager.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"
#include "varmo/scene/terrain/ITileNode.h"

namespace varmo::scene::testing {

// Notes every call with its shape; its clones write to the same journal.
class RecordingAnimator : public base::object::ObjectBase<layer::policy::animation::IShapeAnimator> {
public:
    using Call = std::pair<std::string, ShapePtr>;
    using Calls = std::vector<Call>;

    explicit RecordingAnimator(std::shared_ptr<Calls> calls = std::make_shared<Calls>()) : calls(std::move(calls)) {}

    void enable() override { calls->emplace_back("enable", nullptr); }
    void disable() override { calls->emplace_back("disable", nullptr); }
    void addShape(ShapePtr const& shape) override { calls->emplace_back("add", shape); }
    void removeShape(ShapePtr const& shape) override { calls->emplace_back("remove", shape); }
    void setEndAnimation(ShapePtr const& shape) override { calls->emplace_back("end", shape); }
    layer::policy::animation::ShapeAnimatorOption const& getOption() const override { return _option; }
    std::shared_ptr<IShapeAnimator> clone() const override { return std::make_shared<RecordingAnimator>(calls); }

    int count(std::string const& what) const {
        int n = 0;
        for (auto const& call : *calls) {
            n += call.first == what ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<Calls> calls;

private:
    layer::policy::animation::ShapeAnimatorOption _option;
};

// A real layer over the quadtree tiles of a real camera, loading through the
// scripted content manager. The camera looks straight down on (kX, kY):
// every level shows a dozen leaves of that level.
class PolicyFixture {
public:
    using Keys = std::set<terrain::TileKey>;
    static constexpr double kX = 1.2e6;
    static constexpr double kY = 4.1e6;

    // Over the quadtree of one root, or the multi-root system.
    explicit PolicyFixture(bool multiRoot = false) : tiles(TileFixture::WorldOption(), multiRoot) {
        layer->setId("policy");
        layer->setContentManager(content);
        layer->registTerrain(tiles.ground);
        layer->setVisible(true);
    }
    ~PolicyFixture() {
        layer->setEnable(false);
        layer->unregistTerrain(tiles.ground);
    }
    PolicyFixture(PolicyFixture const&) = delete;
    PolicyFixture& operator=(PolicyFixture const&) = delete;

    // Gives the layer the policy and the levels, then enables it.
    void attach(std::shared_ptr<layer::policy::ILayerPolicy> const& policy, int minLevel = 2, int maxLevel = 17) {
        layer->setMinLevel(minLevel);
        layer->setMaxLevel(maxLevel);
        layer->setLayerPolicy(policy);
        layer->setEnable(true);
    }
    // The camera over (kX + dx, kY) in the band of `level`, and a tile update.
    void go(int level, double dx = 0) {
        tiles.place(kX + dx, kY, level);
        tiles.update();
    }
    Keys shown() const {
        Keys keys;
        for (auto const& entry : layer->getContentTiles()) {
            keys.insert(entry.first);
        }
        return keys;
    }
    // The leaves of the tree in the frustum, optionally of one level.
    Keys leaves(int level = -1) {
        Keys keys;
        for (auto const& node : tiles.traverser().getVisibleNodes()) {
            if (node->isLeaf() && node->isInFrustum() && (level < 0 || node->getLevel() == level)) {
                keys.insert(node->getKey());
            }
        }
        return keys;
    }
    Keys pendingKeys() const {
        Keys keys;
        for (auto const index : content->pending()) {
            keys.insert(content->requests[index].option.tileKey);
        }
        return keys;
    }
    // Delivers every pending load with a drawable shape.
    int deliverAll() {
        return content->deliverAll([](terrain::TileKey const&) { return MakeDrawableShape(); });
    }
    static Keys OfLevel(Keys const& keys, int level) {
        Keys out;
        for (auto const& key : keys) {
            if (terrain::GetLevel(key) == level) {
                out.insert(key);
            }
        }
        return out;
    }

    TileFixture tiles;
    std::shared_ptr<test::ScriptedContentManager> content = std::make_shared<test::ScriptedContentManager>();
    std::shared_ptr<layer::Layer<layer::ILayer>> layer = std::make_shared<layer::Layer<layer::ILayer>>();
};

}  // namespace varmo::scene::testing
