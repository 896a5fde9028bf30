/*
 * Three layers for sphere panoramas share one base that gives an arriving shape the sphere's
 * geometry, a physics model, a position and a turn to north. The terrain supplies the sphere and
 * the current panorama. The tile layer keeps the current and the previous spot's tiles, the
 * preview layer groups its shapes by panorama, and the masking layer keeps the first shape of each
 * key. Tile keys repeat from one panorama to the next, so the layers must free or check a key
 * before it serves another panorama.
 */
#include "varmo/scene/layer/PanoramaLayer.h"

#include <vector>

#include "varmo/common/Log.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"
#include "varmo/scene/traverser/PanoramaTileShapeCollector.h"

namespace varmo::scene::layer {

namespace {

using Matrix4 = math::algebra::Matrix4T<double, double>;
using Quaternion = math::algebra::QuaternionT<double, double>;

constexpr physics::bound::BoundType kBoxBound = 2;
constexpr physics::bound::BoundType kUnbounded = 0;
constexpr physics::PhysicsModelType kTrianglesModel = 0;
constexpr physics::bvh::BVHType kDefaultBvh = 0;

// The angle goes in as the third Euler angle with the other two zero. Shapes and their bounding
// boxes both take their turn from here, so they stay aligned.
Quaternion northTurn(float north) {
    return math::algebra::EulerAngleT<double, double>(0.0, 0.0, static_cast<double>(north)).toQuaternion();
}

// The node of a key in the terrain's tile system, when it shows the
// terrain's current panorama.
std::shared_ptr<terrain::PanoramaSphereTileNode> currentNode(terrain::PanoramaSphereTerrain const* sphereTerrain,
                                                             terrain::TileKey const& key) {
    if (sphereTerrain == nullptr || !sphereTerrain->getPanoramaTileSystem()) {
        return nullptr;
    }
    auto node = std::dynamic_pointer_cast<terrain::PanoramaSphereTileNode>(
        sphereTerrain->getPanoramaTileSystem()->findNode(key));
    // Refuses a tile that arrives after the terrain has moved to another panorama. An empty id
    // never counts as current, even when the terrain's id is empty too.
    if (!node || node->getPanoramaId().empty() || node->getPanoramaId() != sphereTerrain->getPanoramaId()) {
        return nullptr;
    }
    return node;
}

}  // namespace

// ------------------------------------------------------------- template

PanoramaLayer::PanoramaLayer(view::IRenderView* view, int zOrder) : _view(view) {
    // Replaces the general collector made by the base class; getTileShapeCollector casts without a
    // check and relies on this type.
    _shapeCollector = std::make_shared<traverser::PanoramaTileShapeCollector>();
    _zOrder = zOrder;
}

// Differs from the base layer, which raises a period below a second to 1000 ms: here 500 becomes
// 0, which switches resets off and clears the cache key.
void PanoramaLayer::setResetTime(unsigned int milliseconds) {
    if (milliseconds > 0 && milliseconds < 1000) {
        common::log2Warn(common::kTagCore, "layer %s: reset time of %u ms refused, below a second", _id.c_str(),
                         milliseconds);
        milliseconds = 0;
    }
    _resetTime = milliseconds;
    _makeCacheKey();
    _resetTimer.start();
}

traverser::PanoramaTileShapeCollector* PanoramaLayer::getTileShapeCollector() const {
    return static_cast<traverser::PanoramaTileShapeCollector*>(_shapeCollector.get());
}

// Null when no terrain is registered or it is of another kind, so callers must test the result.
terrain::PanoramaSphereTerrain* PanoramaLayer::_sphereTerrain() const {
    return dynamic_cast<terrain::PanoramaSphereTerrain*>(_terrain.get());
}

// The pointer is borrowed from the terrain and must not be kept beyond it.
panorama::PanoramaSphere* PanoramaLayer::_sphere() const {
    auto const* const sphereTerrain = _sphereTerrain();
    return sphereTerrain != nullptr ? sphereTerrain->getPanoramaSphere().get() : nullptr;
}

// Without a sphere the shape is still placed, with a north angle of 0.
void PanoramaLayer::_place(IShape& shape, Vector3 const& position, std::string const& panoramaId) const {
    auto const* const sphere = _sphere();
    shape.setPosition(position);
    shape.setOrientation(northTurn(sphere != nullptr ? sphere->getNorthAngle(panoramaId) : 0.0f));
    shape.updateTransform();
}

// Touches only the first renderable of the first mesh, and does nothing when either is absent.
void PanoramaLayer::_showDiffuse(IShape& shape) {
    if (shape.getMeshes().empty() || !shape.getMeshes().front() ||
        shape.getMeshes().front()->getRenderables().empty()) {
        return;
    }
    auto const& renderable = shape.getMeshes().front()->getRenderables().front();
    if (renderable && renderable->getMaterial()) {
        renderable->getMaterial()->setParameter(graphics::material::MaterialType::DiffuseColor, {0, 0, 0, 1});
    }
}

// Swaps the first mesh's buffers for the sphere's, adds one chunk over the whole index range and
// installs a new physics model. With bounded set, the model has a box bound and the chunk takes
// the tile's own turned box where there is one; otherwise the model is unbounded. Without a sphere
// or a first mesh the shape keeps what it came with.
void PanoramaLayer::_makePhysicsModel(terrain::TileKey const& tile, IShape& shape, std::string const& panoramaId,
                                      bool bounded) const {
    auto const* const sphere = _sphere();
    if (sphere == nullptr || shape.getMeshes().empty() || !shape.getMeshes().front()) {
        return;
    }
    int const level = terrain::GetLevel(tile);
    int const row = terrain::GetRow(tile);
    int const column = terrain::GetColumn(tile);
    auto const& mesh = shape.getMeshes().front();
    mesh->setVertices(sphere->getVertexBuffer(level, row, column));
    auto const& indices = sphere->getIndexBuffer(level, row, column);
    mesh->setIndices(indices);
    // Without a device there are no buffers; the counts are the geometry's.
    std::uint32_t count = 0;
    if (indices) {
        count = indices->getCount();
    } else if (level == 1 || level == 2) {
        count = panorama::PanoramaSphere::getSphereTileIndexCount(level);
    } else {
        count = panorama::PanoramaSphere::kCoarseIndexCount;
    }

    auto chunk = factory::ShapeFactory::CreateChunk(kBoxBound);
    chunk->setIndexOffset(0);
    chunk->setIndexLength(count);
    mesh->addChunk(chunk);
    // Only the tiles of levels 1 and 2 have boxes of their own; any other
    // level answers the coarse sphere's shared volume, never to be turned.
    if (bounded && (level == 1 || level == 2)) {
        auto const box = sphere->getBound(level, row, column);
        Matrix4 turn;
        // Rotation only, with zero translation and unit scale, so the shape's position is not part
        // of the box.
        Matrix4::BuildTransform(&turn, Vector3::Zero(), northTurn(sphere->getNorthAngle(panoramaId)),
                                Vector3::UnitScale());
        box->transform(turn);
        chunk->getBound()->fromExtremes(box->getMin(), box->getMax());
    } else {
        chunk->getBound()->fromExtremes({-0.5, -0.5, -0.05}, {0.5, 0.5, 0.05});
    }

    // The model and its tree get the same bound type.
    physics::bound::BoundType const boundType = bounded ? kBoxBound : kUnbounded;
    auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(kTrianglesModel, boundType);
    if (!mesh->getRenderables().empty() && mesh->getRenderables().front()) {
        // The same range as the chunk's, so the drawn indices and those of the physics model
        // agree.
        mesh->getRenderables().front()->setIndexOffset(0);
        mesh->getRenderables().front()->setIndexLength(count);
    }
    model->setRoot(physics::factory::PhysicsFactory::CreateBVH(_view, kDefaultBvh, boundType));
    mesh->setPhysicsModel(model);
}

// ------------------------------------------------------------------ tile

PanoramaSphereTileLayer::PanoramaSphereTileLayer(view::IRenderView* view) : PanoramaLayer(view, kZOrder) {}

// Every refusal returns before removeShape, so a late or unusable arrival leaves the tile already
// held in place.
void PanoramaSphereTileLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    auto const node = currentNode(_sphereTerrain(), key);
    if (!node || !shape) {
        return;
    }
    int const level = node->getLevel();
    // The per-level tables end at level 2; the tile system goes deeper for
    // narrow fields of view.
    if (level <= 0 || level >= kLevelCount) {
        return;
    }
    removeShape(key);
    _contentTiles.emplace(key, shape);
    std::string const& panoramaId = node->getPanoramaId();
    _makePhysicsModel(node->getKey(), *shape, panoramaId, true);
    shape->setName(panoramaId);
    _place(*shape, node->getAbsolutePosition(), panoramaId);
    // Level 2, row 1, column 3 gives 213. Finer levels sort after coarser ones as long as row * 10
    // + column stays below 100.
    shape->setZOrder(terrain::GetLevel(key) * 100 + terrain::GetRow(key) * 10 + terrain::GetColumn(key));
    _currentShapes[static_cast<std::size_t>(level)].emplace(key, shape);
}

// Makes the current tiles the previous ones and drops those that were previous before. Going from
// panorama A to B to C, the second move lets A go and keeps B while C loads.
void PanoramaSphereTileLayer::moveSpot() {
    removePrevShapes();
    _prevContentTiles = _contentTiles;
    for (std::size_t level = 0; level < _prevShapes.size(); ++level) {
        _prevShapes[level] = std::move(_currentShapes[level]);
        // A moved-from container has no guaranteed content, so it is emptied explicitly.
        _currentShapes[level].clear();
    }
    // Frees the keys, which the next panorama's tiles use again.
    _contentTiles.clear();
}

// Both tables hold the same shapes, and a shape left in either would stay alive.
void PanoramaSphereTileLayer::removePrevShapes() {
    _prevContentTiles.clear();
    for (auto& shapes : _prevShapes) {
        shapes.clear();
    }
}

// Drops both the current and the previous tiles, so enabling again starts from nothing.
void PanoramaSphereTileLayer::_doDisable() {
    PanoramaLayer::_doDisable();
    removePrevShapes();
    for (auto& shapes : _currentShapes) {
        shapes.clear();
    }
    _contentTiles.clear();
}

// --------------------------------------------------------------- preview

PanoramaSpherePreviewLayer::PanoramaSpherePreviewLayer(view::IRenderView* view) : PanoramaLayer(view, kZOrder) {}

void PanoramaSpherePreviewLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    auto* const sphereTerrain = _sphereTerrain();
    auto const node = currentNode(sphereTerrain, key);
    if (!node || !shape) {
        return;
    }
    // Runs only once a usable shape has arrived, so the previous panorama's preview stays until
    // there is something to replace it. The terrain is not null here, because currentNode gives no
    // node without one.
    removeShapes(sphereTerrain->getPrevPanoramaId());
    removeShape(key);
    _contentTiles.emplace(key, shape);
    std::string const& panoramaId = node->getPanoramaId();
    _makePhysicsModel(node->getKey(), *shape, panoramaId, false);
    shape->setName(panoramaId);
    _place(*shape, node->getAbsolutePosition(), panoramaId);
    _showDiffuse(*shape);
    // Filed under its node, from which removal gets the tile key back.
    _shapesByPanorama[panoramaId].emplace(node, shape);
}

// A key listed for this panorama may by now hold another panorama's shape, so each removal goes
// through the name check. An unknown id changes nothing.
void PanoramaSpherePreviewLayer::removeShapes(std::string const& panoramaId) {
    auto const found = _shapesByPanorama.find(panoramaId);
    if (found == _shapesByPanorama.end()) {
        return;
    }
    for (auto const& [node, shape] : found->second) {
        if (node) {
            removeShapeForPanoId(node->getKey(), panoramaId);
        }
    }
    // Comes last because the loop above walks the table inside this entry.
    _shapesByPanorama.erase(found);
}

void PanoramaSpherePreviewLayer::removeShapeForPanoId(terrain::TileKey const& key, std::string const& panoramaId) {
    auto const found = _contentTiles.find(key);
    // The name is the panorama id that addShape gave the shape.
    if (found != _contentTiles.end() && found->second && found->second->getName() == panoramaId) {
        _contentTiles.erase(found);
    }
}

void PanoramaSpherePreviewLayer::_doDisable() {
    PanoramaLayer::_doDisable();
    for (auto const& [panoramaId, shapes] : _shapesByPanorama) {
        for (auto const& [node, shape] : shapes) {
            if (node) {
                // No name check is needed, since the shapes of all panoramas go.
                removeShape(node->getKey());
            }
        }
    }
    _shapesByPanorama.clear();
}

// --------------------------------------------------------------- masking

PanoramaSphereMaskingLayer::PanoramaSphereMaskingLayer(view::IRenderView* view) : PanoramaLayer(view, kZOrder) {}

// The first shape of a key wins and later ones are ignored, unlike in the other two layers. No
// tile node is looked up, so a mask is accepted whether or not its tile is in the tile system.
void PanoramaSphereMaskingLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    if (!shape || _contentTiles.count(key) != 0) {
        return;
    }
    auto* const sphereTerrain = _sphereTerrain();
    _contentTiles.emplace(key, shape);
    // Without a sphere terrain the id is empty, _makePhysicsModel returns at once and the shape
    // keeps its own geometry.
    std::string const panoramaId = sphereTerrain != nullptr ? sphereTerrain->getPanoramaId() : std::string();
    _makePhysicsModel(key, *shape, panoramaId, true);
    auto const& record = sphereTerrain != nullptr ? sphereTerrain->getCurrentPanoramaInfo() : nullptr;
    // With no record of the current panorama the mask sits at the origin.
    _place(*shape, record ? record->getPanoCoord() : Vector3::Zero(), panoramaId);
    _showDiffuse(*shape);
    _maskingShapes.emplace(key, shape);
}

// Must run before a new mask can take a used key, because addShape refuses occupied ones.
void PanoramaSphereMaskingLayer::removeShapes() {
    _maskingShapes.clear();
    _contentTiles.clear();
}

void PanoramaSphereMaskingLayer::_doDisable() {
    PanoramaLayer::_doDisable();
    removeShapes();
}

}  // namespace varmo::scene::layer
