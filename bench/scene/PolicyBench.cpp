// A tile-system update in which 500 tiles enter and 500 leave, handled by the
// two visible-node policies, against the same loads and cancels made straight
// on the content manager; one fade-in frame over 200 shapes against the bare
// material writes it makes; and the adjacent policy's two passes (the family
// scan of a new load over 500 shown tiles, the walk over 400 served leaves of
// an update) against one plain pass over the same keys.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "scene/PolicyTestSupport.h"
#include "support/ScriptedContentManager.h"
#include "support/TestRenderView.h"
#include "varmo/base/event/Event.h"
#include "varmo/graphics/material/Material.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/layer/policy/VisibleAndAdjacentNode.h"
#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/DefaultTileSystem.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/TerrainBase.h"
#include "varmo/scene/terrain/TileNodeBase.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/TileTraverser.h"

namespace {

using namespace varmo;
using scene::terrain::TileKey;
using Vector4f = math::algebra::Vector4T<float, float>;

constexpr int kTiles = 500;

// A leaf whose in-view flag the benchmark sets.
class BenchTile : public scene::terrain::DefaultTileNode {
public:
    BenchTile(int row, int column)
        : DefaultTileNode(std::make_shared<physics::bound::AxisAlignedBoundingBox>()) {
        _level = 12;
        _row = row;
        _column = column;
        _key = TileKey{12, row, column};
    }
    void setInFrustum(bool inFrustum) { _inFrustum = inFrustum; }
};

// Its node lists are the benchmark's to fill and empty.
class BenchTileSystem : public scene::terrain::DefaultTileSystem {
public:
    using DefaultTileSystem::DefaultTileSystem;
    void clearLists() {
        _cameraInNodes.clear();
        _cameraOutNodes.clear();
    }
};

class BenchTerrain : public scene::terrain::TerrainBase {
public:
    BenchTerrain() {
        _traverser = std::make_shared<scene::traverser::TileTraverser>();
        tiles = std::make_shared<BenchTileSystem>(this);
        tiles->initialize();
    }
    void initialize() override {}
    void update() override {}
    std::shared_ptr<scene::terrain::ITileSystem> getTileSystem() const override { return tiles; }
    bool hasHeight() const override { return false; }

    std::shared_ptr<BenchTileSystem> tiles;
};

// Levels 0 to 20, the terrain and the policy, enabled.
void AttachBenchLayer(scene::layer::ILayer& layer,
                      std::shared_ptr<test::ScriptedContentManager> const& content,
                      std::shared_ptr<BenchTerrain> const& terrain,
                      std::shared_ptr<scene::layer::policy::ILayerPolicy> const& policy) {
    layer.setContentManager(content);
    layer.setMinLevel(0);
    layer.setMaxLevel(20);
    layer.registTerrain(terrain);
    layer.setLayerPolicy(policy);
    layer.setEnable(true);
}

// Two rows of 500 tiles take turns: one enters while the other leaves.
struct PolicyRig {
    explicit PolicyRig(std::shared_ptr<scene::layer::policy::ILayerPolicy> const& policy) {
        for (int i = 0; i < 2 * kTiles; ++i) {
            nodes.push_back(std::make_shared<BenchTile>(i / kTiles, i % kTiles));
        }
        AttachBenchLayer(*layer, content, terrain, policy);
        // The first row is loading.
        step(0);
    }
    ~PolicyRig() { layer->setEnable(false); }

    // Row `in` enters, the other leaves.
    void prepare(int in) {
        terrain->tiles->clearLists();
        for (int i = 0; i < 2 * kTiles; ++i) {
            bool const entering = i / kTiles == in;
            nodes[i]->setInFrustum(entering);
            if (entering) {
                terrain->tiles->addCameraInNode(nodes[i]);
            } else {
                terrain->tiles->addCameraOutNode(nodes[i]);
            }
        }
    }
    void dispatch() {
        terrain->tiles->dispatch(cameraIn);
        terrain->tiles->dispatch(cameraOut);
    }
    void step(int in) {
        prepare(in);
        dispatch();
    }

    std::shared_ptr<BenchTerrain> terrain = std::make_shared<BenchTerrain>();
    std::shared_ptr<test::ScriptedContentManager> content = std::make_shared<test::ScriptedContentManager>();
    std::shared_ptr<scene::layer::Layer<scene::layer::ILayer>> layer =
        std::make_shared<scene::layer::Layer<scene::layer::ILayer>>();
    std::vector<std::shared_ptr<BenchTile>> nodes;
    base::event::Event cameraIn{nullptr, 2};
    base::event::Event cameraOut{nullptr, 3};
};

void RunPolicy(benchmark::State& state, std::shared_ptr<scene::layer::policy::ILayerPolicy> const& policy) {
    PolicyRig rig(policy);
    int in = 1;
    for (auto _ : state) {
        state.PauseTiming();
        rig.content->forget();
        rig.prepare(in);
        state.ResumeTiming();
        rig.dispatch();
        in = 1 - in;
    }
    state.SetItemsProcessed(state.iterations() * 2 * kTiles);
}

void BM_VisibleNodeUpdate(benchmark::State& state) {
    RunPolicy(state, scene::factory::LayerFactory::CreateVisibleNode({}));
}
BENCHMARK(BM_VisibleNodeUpdate);

void BM_KeepingVisibleNodeUpdate(benchmark::State& state) {
    RunPolicy(state, scene::factory::LayerFactory::CreateKeepingVisibleNode({}));
}
BENCHMARK(BM_KeepingVisibleNodeUpdate);

// The floor: the same loads and cancels, straight on the content manager.
void BM_DirectLoadsAndCancels(benchmark::State& state) {
    test::ScriptedContentManager content;
    scene::layer::Layer<scene::layer::ILayer> layer;
    auto const completion = std::make_shared<content::IContentManager::Completion>([](auto) {});
    std::vector<std::shared_ptr<base::command::ICommand>> commands(kTiles);
    for (int i = 0; i < kTiles; ++i) {
        commands[i] = content.load(layer.makeLoadingOption(TileKey{12, 0, i}), nullptr, completion);
    }
    for (auto _ : state) {
        state.PauseTiming();
        content.forget();
        state.ResumeTiming();
        for (int i = 0; i < kTiles; ++i) {
            commands[i]->cancel();
            commands[i] = content.load(layer.makeLoadingOption(TileKey{12, 1, i}), nullptr, completion);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kTiles);
}
BENCHMARK(BM_DirectLoadsAndCancels);

// 200 shapes of one mesh with two renderables each.
std::vector<std::shared_ptr<scene::node::shape::IShape>> MakeFadingShapes() {
    std::vector<std::shared_ptr<scene::node::shape::IShape>> shapes;
    for (int i = 0; i < 200; ++i) {
        auto shape = scene::factory::ShapeFactory::CreateShape();
        auto mesh = scene::factory::ShapeFactory::CreateMesh();
        for (int r = 0; r < 2; ++r) {
            auto renderable = std::make_shared<graphics::renderable::RenderableMeshpart>();
            renderable->setMaterial(std::make_shared<graphics::material::Material>());
            mesh->addRenderable(renderable);
        }
        shape->addMesh(mesh);
        shapes.push_back(shape);
    }
    return shapes;
}

void BM_FadeInFrame(benchmark::State& state) {
    test::TestRenderView view;
    view.setTickMilliseconds(0);  // the shapes never finish
    auto const animator = scene::factory::LayerFactory::CreateShapeAnimator(
        view, scene::layer::policy::animation::ShapeAnimatorOption{1, 1 << 30, 0.0f, 1.0f});
    animator->enable();
    auto const shapes = MakeFadingShapes();
    for (auto const& shape : shapes) {
        animator->addShape(shape);
    }
    base::event::Event const frame(&view, 2);
    for (auto _ : state) {
        view.dispatch(frame);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_FadeInFrame);

// The floor: the same parameter writes in a plain loop.
void BM_MaterialWritesOnly(benchmark::State& state) {
    auto const shapes = MakeFadingShapes();
    float alpha = 0.0f;
    for (auto _ : state) {
        for (auto const& shape : shapes) {
            for (auto const& mesh : shape->getMeshes()) {
                for (auto const& renderable : mesh->getRenderables()) {
                    auto& material = *renderable->getMaterial();
                    auto colour = material.getParameter(graphics::material::MaterialType::DiffuseColor);
                    colour.w = alpha;
                    material.setParameter(graphics::material::MaterialType::DiffuseColor, colour);
                }
            }
        }
        alpha += 1e-6f;
        benchmark::DoNotOptimize(alpha);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_MaterialWritesOnly);

// ------------------------------------------------- visible-and-adjacent passes

class AdjacentBenchPolicy : public scene::layer::policy::VisibleAndAdjacentNode {
public:
    AdjacentBenchPolicy() : VisibleAndAdjacentNode({}, 0) {}
    using VisibleAndAdjacentNode::_collectCreatingNodes;
    using VisibleAndAdjacentNode::_createVisibleNode;
    using VisibleAndAdjacentNode::_isFamily;
    using VisibleAndAdjacentNode::_removeVisibleNode;
};

// Real tiles at level 12; the layer shows 500 tiles: the leaves in view and
// level-16 tiles spread over the world, eight of them inside the one leaf
// that loads again and again.
struct FamilyRig {
    FamilyRig() {
        // Loads are addressed as a real layer's are (without an address
        // function every load would log).
        auto data = std::make_shared<scene::terrain::TileUriFuncData>();
        data->templates = {"https://tiles.invalid/[z]/[x]/[y].bin"};
        f.layer->setContentUriFunc(f.tiles.tiles->getTileUriFunc(data));
        f.go(12);
        f.attach(policy);
        f.deliverAll();
        for (auto const& node : f.tiles.traverser().getVisibleNodes()) {
            if (node->isLeaf() && node->isInFrustum()) {
                leaf = node;
                break;
            }
        }
        f.layer->removeShape(leaf->getKey());
        int const row = scene::terrain::GetRow(leaf->getKey()) * 16;
        int const column = scene::terrain::GetColumn(leaf->getKey()) * 16;
        for (int i = 0; i < 8; ++i) {
            f.layer->addShape(TileKey{16, row + i, column + i}, scene::testing::MakeDrawableShape());
        }
        for (int i = 0; f.layer->getContentTiles().size() < 500; ++i) {
            f.layer->addShape(TileKey{16, 977 * i % 65536, 331 * i % 65536},
                              scene::testing::MakeDrawableShape());
        }
    }

    scene::testing::PolicyFixture f;
    std::shared_ptr<AdjacentBenchPolicy> policy = std::make_shared<AdjacentBenchPolicy>();
    std::shared_ptr<scene::terrain::ITileNode> leaf;
};

// One load issued for the leaf (with its family scan), then cancelled.
void BM_AdjacentFamilyScan(benchmark::State& state) {
    FamilyRig rig;
    std::int64_t issued = 0;
    for (auto _ : state) {
        rig.policy->_createVisibleNode(rig.leaf);
        rig.policy->_removeVisibleNode(rig.leaf);
        if ((++issued & 1023) == 0) {
            rig.f.content->forget();
        }
    }
    benchmark::DoNotOptimize(rig.policy->getHeldTiles().size());
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_AdjacentFamilyScan);

// The floor: one pass over the same shown keys, each box and the same test.
void BM_FamilyPassOnly(benchmark::State& state) {
    FamilyRig rig;
    auto& tiles = *rig.f.tiles.tiles;
    for (auto _ : state) {
        int family = 0;
        for (auto const& [key, shape] : rig.f.layer->getContentTiles()) {
            auto const box = tiles.getNodeBound(key);
            family += AdjacentBenchPolicy::_isFamily(rig.leaf, key, box) ? 1 : 0;
        }
        benchmark::DoNotOptimize(family);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_FamilyPassOnly);

// 400 served leaves, all shown: the update's walk finds nothing to load.
struct LeafWalkRig {
    LeafWalkRig() {
        AttachBenchLayer(*layer, content, terrain, policy);
        auto const& traverser = terrain->getTraverser();
        for (int i = 0; i < kLeaves; ++i) {
            auto node = std::make_shared<BenchTile>(i / 20, i % 20);
            traverser->addLeafNode(node);
            layer->addShape(node->getKey(), scene::testing::MakeDrawableShape());
            nodes.push_back(std::move(node));
        }
    }
    ~LeafWalkRig() { layer->setEnable(false); }

    static constexpr int kLeaves = 400;
    std::shared_ptr<BenchTerrain> terrain = std::make_shared<BenchTerrain>();
    std::shared_ptr<test::ScriptedContentManager> content = std::make_shared<test::ScriptedContentManager>();
    std::shared_ptr<scene::layer::Layer<scene::layer::ILayer>> layer =
        std::make_shared<scene::layer::Layer<scene::layer::ILayer>>();
    std::shared_ptr<AdjacentBenchPolicy> policy = std::make_shared<AdjacentBenchPolicy>();
    std::vector<std::shared_ptr<BenchTile>> nodes;
};

void BM_AdjacentLeafWalk(benchmark::State& state) {
    LeafWalkRig rig;
    for (auto _ : state) {
        rig.policy->_collectCreatingNodes();
    }
    if (!rig.content->pending().empty()) {
        state.SkipWithError("every leaf should be shown already");
    }
    state.SetItemsProcessed(state.iterations() * LeafWalkRig::kLeaves);
}
BENCHMARK(BM_AdjacentLeafWalk);

// The floor: the same leaves, each tested and looked up once in the shown table.
void BM_LeafPassOnly(benchmark::State& state) {
    LeafWalkRig rig;
    auto const& shown = rig.layer->getContentTiles();
    for (auto _ : state) {
        int found = 0;
        for (auto const& node : rig.terrain->getTraverser()->getLeafNodes()) {
            found += node->isLeaf() && node->getLevel() >= 0 && shown.count(node->getKey()) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * LeafWalkRig::kLeaves);
}
BENCHMARK(BM_LeafPassOnly);

}  // namespace
