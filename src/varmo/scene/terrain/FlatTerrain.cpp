/*
 * Drives a flat ground and, in the 3d variant, the heights on it. update takes a reference
 * position from the camera's view and hands the traverser to the tile system, both of which
 * initialize must have made first. In the 3d variant, layer events fill and empty _heightShapes by
 * tile key, and the height queries read that table. Ground points come from a pick on the drawn
 * meshes instead, with the ground plane as the fallback.
 */
#include "varmo/common/Log.h"
#include "varmo/scene/terrain/FlatTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/IW8qLayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/pick/NearestPicker.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/QzvTileSystem.h"
#include "varmo/scene/terrain/VarmoTileSystem.h"
#include "varmo/scene/traverser/TileTraverser.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::terrain {

namespace {

using Intersection = math::intersection::IntersectionT<double, double>;

std::shared_ptr<node::camera::ICamera> cameraOf(view::IRenderView const& view) {
    auto const& scene = view.getSceneManager();
    return scene ? scene->getCamera() : nullptr;
}

}  // namespace

FlatTerrain::FlatTerrain(std::shared_ptr<physics::bound::IBoundingVolume> area, view::IRenderView const& view)
    : _view(view), _picker(std::make_shared<scene::pick::NearestPicker>(view)) {
    if (area) {
        _area = std::move(area);
    }
    // Ground picks serve only this terrain, so they must not reach the layer's listeners as pick
    // events.
    _picker->setFireEvent(false);
}

void FlatTerrain::initialize() {
    auto const camera = cameraOf(_view);
    _makeTraverser(camera);
    _plane.normal = Vector3::UnitZ();

    // Exactly "varmo" picks the single-root system.
    if (_option.tileSystem == "varmo") {
        // The tile system is given the addresses of the view and the options, so both must outlive
        // it. The choice is made only here: changing the option later does not swap the system.
        _tileSystem = std::make_shared<VarmoTileSystem>(this, &_view, &_option);
    } else {
        _tileSystem = std::make_shared<QzvTileSystem>(this, &_view, &_option);
    }
    _tileSystem->initialize();
    _listenToCamera(camera, _tileSystem);
    // Without this request the first update could return at once.
    needUpdate();
}

void FlatTerrain::release() {
    _releaseViewParts(cameraOf(_view));
    if (_tileSystem) {
        _tileSystem->release();
    }
}

void FlatTerrain::update() {
    if (!_needUpdate) {
        return;
    }
    auto const camera = cameraOf(_view);
    // The request stays set when a part is missing, so the next update tries again.
    if (!_traverser || !_tileSystem || !camera) {
        return;
    }
    _traverser->reset();
    double const tilt = camera->getEulerOrientation().second;
    if (tilt < 45.0 * math::DegToRad) {
        _referencePosition = _view.getViewCenterPosition();
    } else {
        // The sampled screen point moves down by up to a tenth of the half
        // height as the tilt grows past 45 degrees.
        auto const& rect = _view.getViewport().getRectangle();
        double const w = rect.width;
        double const h = rect.height;
        double const s = std::sin(tilt - 45.0 * math::DegToRad);
        // At a tilt of 90 degrees and a height of 1000, s is about 0.707 and the sample lies at y
        // = 500 + 35, about 535. At 45 degrees s is 0, so the sample starts from the screen centre
        // without a jump.
        _referencePosition = _view.getViewPosition(view::IRenderView::Vector2(0.5 * w, 0.5 * h + s * 0.5 * h * 0.1));
    }
    _tileSystem->update(_traverser);
    _needUpdate = false;
}

FlatTerrain::Vector3 FlatTerrain::_groundPoint(Ray const& ray) const {
    // The result of the intersection is not tested: if t is left at 0, the answer is the ray's
    // origin.
    double t = 0.0;
    Intersection::Intersect(&t, ray, Plane::ZUpPlane());
    return ray.origin + ray.direction * t;
}

FlatTerrain::Vector3 FlatTerrain::getTerrainCoordinate(Ray const& ray) const {
    return _groundPoint(ray);
}

// ---- FlatTerrain3d ---------------------------------------------------------

FlatTerrain3d::FlatTerrain3d(std::shared_ptr<physics::bound::IBoundingVolume> area, view::IRenderView const& view)
    : FlatTerrain(std::move(area), view) {
    // The delegates are kept as members because removing a listener needs the same one that was
    // added.
    _contentAddedListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onAddContent(event); });
    _contentRemovedListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onRemoveContent(event); });
}

void FlatTerrain3d::setTerrainLayer(std::shared_ptr<layer::ILayer> const& layer) {
    // Null is ignored, and the former layer stays hooked.
    if (!layer) {
        return;
    }
    // This must run while _terrainLayer still names the former layer, or that layer would go on
    // reporting its tiles here.
    _unhookLayer();
    _terrainLayer = layer;
    _terrainLayer->addEventListener(layer::LayerContentAdded, _contentAddedListener);
    _terrainLayer->addEventListener(layer::LayerContentRemoved, _contentRemovedListener);

    // The shapes of a tile-geometry layer are drawn, and picked, under its
    // first sub-layer's name.
    auto* const tiles = dynamic_cast<layer::IW8qLayer*>(layer.get());
    if (tiles != nullptr && !tiles->getSubLayerTable().empty()) {
        _pickName = tiles->getSubLayerTable().begin()->first;
    } else {
        _pickName = layer->getId();
    }
}

void FlatTerrain3d::_unhookLayer() {
    if (_terrainLayer) {
        _terrainLayer->removeEventListener(layer::LayerContentAdded, _contentAddedListener);
        _terrainLayer->removeEventListener(layer::LayerContentRemoved, _contentRemovedListener);
    }
}

void FlatTerrain3d::onAddContent(base::event::Event const& event) {
    auto const* const content = dynamic_cast<layer::LayerEvent const*>(&event);
    if (content == nullptr || !_terrainLayer) {
        return;
    }
    // The event carries only the key, so the shape is fetched from the layer's own table.
    auto const& tiles = _terrainLayer->getContentTiles();
    auto const found = tiles.find(content->key);
    if (found == tiles.end() || !found->second) {
        return;
    }
    // The first height shape of a key stays.
    _heightShapes.emplace(content->key, found->second);
    // The labels are told after the table is filled, so a height asked for during the call finds
    // the shape.
    if (auto const labels = _view.getLabelManager()) {
        labels->updateTerrainHeight(content->key);
    }
}

void FlatTerrain3d::onRemoveContent(base::event::Event const& event) {
    auto const* const content = dynamic_cast<layer::LayerEvent const*>(&event);
    if (content == nullptr || !_terrainLayer) {
        return;
    }
    _heightShapes.erase(content->key);
}

// Only the exact tile is consulted: a key without a shape gives 0, with no search among its
// parents.
double FlatTerrain3d::getHeightAt(TileKey const& key, double x, double y) const {
    auto const found = _heightShapes.find(key);
    return lookUpHeight(found != _heightShapes.end() ? found->second.get() : nullptr, GetLevel(key), x, y);
}

double FlatTerrain3d::getHeightAt(double x, double y) const {
    if (!_tileSystem) {
        return 0.0;
    }
    int const level = _tileSystem->getCurrentLevel();
    int const row = _tileSystem->getRow(level, y);
    int const column = _tileSystem->getColumn(level, x);
    // The climb starts at the tile of the current level, or at the parent found in its place, and
    // ends at the first node with a height shape.
    std::shared_ptr<ITileNode> node = _tileSystem->findNodeOrParent(TileKey{level, row, column});
    if (!node) {
        return 0.0;
    }
    int lastLevel = node->getLevel();
    while (node) {
        // The level must belong to the node whose shape is read, since lookUpHeight takes the tile
        // size from it. If a node at level 14 has no shape but its parent at 13 has, level 13 is
        // used.
        lastLevel = GetLevel(node->getKey());
        auto const found = _heightShapes.find(node->getKey());
        if (found != _heightShapes.end()) {
            return lookUpHeight(found->second.get(), lastLevel, x, y);
        }
        node = node->getParent();
    }
    return lookUpHeight(nullptr, lastLevel, x, y);
}

// Computes the grid cell under the point and tests only its two triangles rather than the whole
// mesh. It relies on a square grid centred on the shape's position, with six indices per cell
// stored row by row. Every failure gives 0, which a caller cannot tell from a real height of 0.
double FlatTerrain3d::lookUpHeight(node::shape::IShape const* shape, int level, double x, double y) const {
    // Fewer vertices than this and the mesh is not a height grid.
    constexpr std::size_t kMinimumGridVertices = 512;
    if (shape == nullptr || shape->getMeshes().empty() || !shape->getMeshes().front()) {
        return 0.0;
    }
    auto const& chunks = shape->getMeshes().front()->getChunks();
    if (chunks.empty() || !chunks.front()) {
        return 0.0;
    }
    auto const& chunk = *chunks.front();
    auto const& vertices = chunk.getVertices();
    auto const& indices = chunk.getIndices();
    if (vertices.size() < kMinimumGridVertices || !_tileSystem) {
        return 0.0;
    }

    double const tileSize = _tileSystem->getTileInfoPerLevel(level).tileSize;
    // Two triangles of three indices make a cell: 6144 indices are 1024 cells, a grid of 32 by 32.
    auto const cellCount = static_cast<std::uint32_t>(chunk.getIndexLength() / 6);
    double const grid = std::sqrt(static_cast<double>(cellCount));
    Vector3 const& position = shape->getAbsolutePosition();
    Vector3 const& scale = shape->getAbsoluteScale();
    double const localX = x - position.x;
    double const localY = y - position.y;
    // Only the upper edge is limited: the last cell takes u = 1.
    double const u = std::min((localX + tileSize / 2) / tileSize, 0.99999);
    double const v = std::min((localY + tileSize / 2) / tileSize, 0.99999);
    auto const cell = [](double value) {
        // floor keeps a point below the lower edge negative, where a plain cast would turn -0.1
        // into cell 0. The clamp comes before the cast because converting an out-of-range double
        // is undefined.
        return static_cast<std::int16_t>(std::clamp(std::floor(value), -32768.0, 32767.0));
    };
    // With a tile size of 100 and a grid of 32, localX = 25 gives u = 0.75 and column 24. At
    // localX = 50 the limit gives column 31; column 32 would be the first cell of the next row.
    std::int16_t const column = cell(u * grid);
    std::int16_t const row = cell(v * grid);

    // The ray is in the mesh's own unscaled space and looks straight down from z = 100000.
    Ray const ray(Vector3(localX / scale.x, localY / scale.y, 100000.0), Vector3(0.0, 0.0, -1.0));
    auto const gridCells = static_cast<std::int64_t>(grid);
    // Row 2, column 3 on a grid of 32 is cell 67, so its triangles start at indices 402 and 405.
    std::int64_t const first = 6 * (static_cast<std::int64_t>(row) * gridCells + column);

    auto vertexAt = [&](std::int64_t index, Vector3* out) {
        // Both the position in the index list and the vertex it names are checked, so a malformed
        // tile gives height 0 instead of a read out of bounds.
        if (index < 0 || static_cast<std::size_t>(index) >= indices.size()) {
            return false;
        }
        std::size_t const vertex = indices[static_cast<std::size_t>(index)];
        if (vertex >= vertices.size()) {
            return false;
        }
        // The height of a vertex is the sum of z and w.
        auto const& p = vertices[vertex];
        *out = Vector3(p.x, p.y, static_cast<double>(p.z) + static_cast<double>(p.w));
        return true;
    };
    auto hitTriangle = [&](std::int64_t start, double* t) {
        Vector3 a;
        Vector3 b;
        Vector3 c;
        return vertexAt(start, &a) && vertexAt(start + 1, &b) && vertexAt(start + 2, &c) &&
               Intersection::Intersect(t, ray, a, b, c);
    };
    double t = std::numeric_limits<double>::max();
    // The second triangle is tried only if the first is missed or has a bad index.
    if (!hitTriangle(first, &t) && !hitTriangle(first + 3, &t)) {
        return 0.0;
    }
    // The direction has length 1, so t = 99950 means a local height of 50; with scale 2 and
    // position 10 the result is 110.
    return (ray.origin.z + t * ray.direction.z) * scale.z + position.z;
}

FlatTerrain3d::Vector3 FlatTerrain3d::getTerrainCoordinate(Ray const& ray) const {
    // The meshes come from tiles: a malformed one must cost the pick, not the
    // frame that asked for a ground point.
    try {
        auto const& result = _picker->pickRay(ray, _pickName, 0);
        if (result->getCollisionCount() > 0) {
            // The position is returned by value, as the next pick reuses the result list.
            return result->getCollision(0)->position;
        }
    } catch (std::exception const& error) {
        // exchange returns the former value, so only the first failure of this terrain is logged
        // even if every frame fails.
        if (!_pickFailureLogged.exchange(true)) {
            common::log2Error(common::kTagCore, "terrain pick failed (%s); the ground plane answers", error.what());
        }
    }
    // Both a pick without a hit and a failed one end here.
    return _groundPoint(ray);
}

}  // namespace varmo::scene::terrain
