/*
 * Splits loaded tile shapes by mesh name among sub-layers and gathers what each of them draws in a
 * frame. Adding a shape files raw mesh pointers with the sub-layers, while the parent's tile table
 * holds the shapes themselves, so sub-layers must forget a shape before the parent lets go of it.
 * In a frame the parent's collector has to be filled first; each sub-layer then walks that list
 * and looks up its own meshes by shape address. Parent and sub-layers point at each other, and
 * whichever goes first cuts the link.
 */
#include "varmo/scene/layer/W8qLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "varmo/base/time/FrameProfile.h"

#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/XYPlanePhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::layer {

namespace {

// The labels of a container take the terrain heights known so far.
void RaiseLabels(scene::label::ILabelsContainer const& container) {
    // A container without a label list has nothing to raise, and null entries in the list are
    // skipped.
    auto const& labels = container.getLabels();
    if (!labels) {
        return;
    }
    for (auto const& label : labels->labels) {
        if (label) {
            label->updateTerrainHeight();
        }
    }
}

// The layer's own collector: the sub-layers read only its shapes, and the
// renderables of every tile mesh would be copied in and dropped each frame.
class TileShapeCollector : public traverser::ShapeCollector {
public:
    using ShapeCollector::ShapeCollector;
    void addRenderable(std::shared_ptr<graphics::renderable::IRenderable const> const&) override {}
};

using base::time::FrameProfile;

// The share of the screen a ground rectangle covers: its corners through the
// camera, clipped in clip space to the view volume's sides and near plane
// (ground behind the eye of a tilted camera drops out), the area in
// normalised device coordinates over the screen's 4.
double ScreenShare(node::camera::ICamera const& camera, double minX, double minY, double maxX, double maxY,
                   double z) {
    using Clip = std::array<double, 4>;
    // The matrix is column-major: elements 12 to 15 are the translation column, and row 3 gives
    // the w that later divides x and y.
    auto const& m = camera.getViewProjectionTransform().m;
    auto const corner = [&](double x, double y) {
        return Clip{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                    m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
    };
    // A quad clipped by five planes keeps at most nine corners: the polygons
    // live on the stack, since this runs for every mesh of every sub-layer
    // every frame while the frame profile is on.
    struct Polygon {
        std::array<Clip, 12> corners;
        std::size_t size = 0;
        void push(Clip const& corner) { corners[size++] = corner; }
    };
    Polygon polygon;
    for (auto const& p : {corner(minX, minY), corner(maxX, minY), corner(maxX, maxY), corner(minX, maxY)}) {
        polygon.push(p);
    }
    // Each plane as the distance of a clip point from it (inside when >= 0).
    std::array<std::array<double, 4>, 5> const planes{{{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1},
                                                       {0, 0, 1, 1}}};
    // Scratch polygon for one clipping pass. It swaps roles with the input after each plane, so
    // its size must be set back to 0 before the next pass fills it.
    Polygon next;
    for (auto const& plane : planes) {
        next.size = 0;
        auto const distance = [&](Clip const& p) {
            return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] * p[3];
        };
        // Walks the edges a to b, the last one closing back to corner 0. An inside start corner is
        // kept, and an edge that changes sides adds its crossing point, so the corner order
        // survives for the area sum below.
        for (std::size_t i = 0; i < polygon.size; ++i) {
            Clip const& a = polygon.corners[i];
            Clip const& b = polygon.corners[(i + 1) % polygon.size];
            double const da = distance(a);
            double const db = distance(b);
            if (da >= 0.0) {
                next.push(a);
            }
            if ((da >= 0.0) != (db >= 0.0)) {
                // Fraction of the way from a to b where the distance reaches zero: with da = 3 and
                // db = -1, t is 0.75. The signs differ here, so the divisor is never zero.
                double const t = da / (da - db);
                next.push(Clip{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]),
                               a[3] + t * (b[3] - a[3])});
            }
        }
        std::swap(polygon, next);
        // Fewer than three corners enclose no area, and stopping here also keeps an empty polygon
        // out of the next pass.
        if (polygon.size < 3) {
            return 0.0;
        }
    }
    double twice = 0.0;
    for (std::size_t i = 0; i < polygon.size; ++i) {
        Clip const& a = polygon.corners[i];
        Clip const& b = polygon.corners[(i + 1) % polygon.size];
        // The side planes leave only corners with w of at least 0, up to rounding; a corner at w =
        // 0 cannot be divided, so its edges are left out.
        if (a[3] <= 0.0 || b[3] <= 0.0) {
            continue;
        }
        twice += (a[0] / a[3]) * (b[1] / b[3]) - (b[0] / b[3]) * (a[1] / a[3]);
    }
    // The sum is twice the signed area, and abs makes the winding irrelevant. A quad filling the
    // screen from (-1, -1) to (1, 1) sums to 8, and 8 * 0.5 / 4 gives a share of 1.
    return std::abs(twice) * 0.5 / 4.0;
}

}  // namespace

// ---- W8qLayer ---------------------------------------------------------------

W8qLayer::W8qLayer() {
    _shapeCollector = std::make_shared<TileShapeCollector>(3000);
    setVisible(true);
    setCheckFrustum(false);

    _groundShape = factory::ShapeFactory::CreateShape();
    auto const groundMesh = factory::ShapeFactory::CreateMesh();
    _groundShape->addMesh(groundMesh);
    auto const groundRenderable = factory::ShapeFactory::CreateRenderable();
    groundMesh->addRenderable(groundRenderable);
    groundMesh->addChunk(factory::ShapeFactory::CreateChunk(0));
    groundMesh->setPhysicsModel(std::make_shared<physics::XYPlanePhysicsModel>());

    // Filled once here; the frame code only files it again and never resets it, so the ground
    // stays in it.
    _groundCollector = std::make_shared<traverser::ShapeCollector>(1);
    _groundCollector->addShapes(_groundShape);
    _groundCollector->addRenderable(groundRenderable);
}

// Sub-layers may outlive the layer; clearing their parent pointer keeps their destructors from
// calling into a destroyed object.
W8qLayer::~W8qLayer() { _detachAll(); }

// The old entry has to go first because emplace would not overwrite it. Meshes are filed before
// the event goes out, so listeners find the sub-layers up to date. A null shape still occupies the
// key and raises the event, but has no meshes to file.
void W8qLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    removeShape(key);
    _contentTiles.emplace(key, shape);
    if (shape) {
        _fileMeshes(key, shape);
    }
    _contentAddedEvent.key = key;
    dispatch(_contentAddedEvent);
}

// Returns false and changes nothing when the key is free, its stored shape is null or the new
// shape is null.
bool W8qLayer::replaceShape(terrain::TileKey const& key, ShapePtr const& shape) {
    auto const found = _contentTiles.find(key);
    if (found == _contentTiles.end() || !found->second || !shape) {
        return false;
    }
    // Must run before the assignment below: the old shape's address is the key to forget, and the
    // assignment may destroy that shape.
    for (auto const& [id, subLayer] : _subLayerTable) {
        if (subLayer != nullptr) {
            subLayer->removeMesh(key, found->second.get());
        }
    }
    found->second = shape;
    _fileMeshes(key, shape);
    return true;
}

// Works from the table as it is now: a mesh whose name has no sub-layer is passed over, and
// addSubLayer does not file tiles stored earlier. Several meshes with one name all go to the same
// sub-layer.
void W8qLayer::_fileMeshes(terrain::TileKey const& key, ShapePtr const& shape) {
    for (auto const& mesh : shape->getMeshes()) {
        if (!mesh) {
            continue;
        }
        auto const found = _subLayerTable.find(mesh->getName());
        if (found != _subLayerTable.end() && found->second != nullptr) {
            found->second->addMesh(key, shape.get(), mesh.get());
            found->second->addShape(key, shape);
        }
    }
}

void W8qLayer::removeShape(terrain::TileKey const& key) {
    auto const found = _contentTiles.find(key);
    if (found == _contentTiles.end()) {
        return;
    }
    // Sub-layers are told while the shape is still held, since erasing the entry may free the
    // meshes they point to.
    for (auto const& [id, subLayer] : _subLayerTable) {
        if (subLayer != nullptr) {
            subLayer->removeMesh(key, found->second.get());
        }
    }
    _contentTiles.erase(found);
    _contentRemovedEvent.key = key;
    dispatch(_contentRemovedEvent);
}

void W8qLayer::extractVisibleShape(traverser::ShapeCollectorTable* collectors) {
    // Reset even when the layer is disabled or invisible: sub-layers read this collector without
    // checking the parent's flags, and would otherwise draw the previous frame's tiles.
    _shapeCollector->reset();
    if (!_enable || !_visible) {
        return;
    }
    _checkResetTime();
    if (_policy) {
        _policy->extractVisibleShape(_shapeCollector.get());
    }
    _checkResetTime();
    if (FrameProfile::enabled()) {
        _profileTiles();
    }
    // A sub-layer named as its parent (a map whose layer "building" holds
    // the category "building") keeps the name for its meshes: the render
    // passes draw by name, and the ground is for picking only, without
    // buffers to draw from.
    if (collectors != nullptr && _subLayerTable.count(_id) == 0) {
        collectors->emplace(_id, _groundCollector);
    }
}

void W8qLayer::_profileTiles() const {
    auto const& shapes = _shapeCollector->getShapes();
    auto const standIns = static_cast<std::size_t>(std::max(0, _shapeCollector->getClippedShapeCount()));
    std::unordered_set<node::shape::IShape const*> drawn;
    for (std::size_t i = standIns; i < shapes.size(); ++i) {
        drawn.insert(shapes[i].get());
    }
    // The collected shapes are matched back to their keys through the tile table, because the
    // level is read from the key.
    for (auto const& [key, shape] : _contentTiles) {
        if (drawn.count(shape.get()) != 0) {
            FrameProfile::noteTile(_id, terrain::GetLevel(key), false);
        }
    }
    // Held content, no longer among the layer's tiles.
    for (std::size_t i = 0; i < std::min(standIns, shapes.size()); ++i) {
        FrameProfile::noteTile(_id, 0, true);
    }
}

void W8qLayer::setCollisionable(bool collisionable) {
    Layer<IW8qLayer>::setCollisionable(collisionable);
    for (auto const& [id, subLayer] : _subLayerTable) {
        if (subLayer != nullptr) {
            subLayer->setCollisionable(collisionable);
        }
    }
}

// The base releases first; detaching then nulls the sub-layers' parent pointers, so they draw
// nothing afterwards.
void W8qLayer::release() {
    Layer<IW8qLayer>::release();
    _detachAll();
}

void W8qLayer::addSubLayer(IW8qSubLayer* subLayer) {
    if (subLayer == nullptr) {
        return;
    }
    _subLayerTable.emplace(subLayer->getId(), subLayer);
    subLayer->setMinLevel(_minLevel);
    subLayer->setMaxLevel(_maxLevel);
    // Remembers the latest added sub-layer of type 0; label sub-layers have type 1 and leave the
    // id alone.
    if (subLayer->getW8qType() == 0) {
        _lastVectorSubLayerId = subLayer->getId();
    }
}

// Only the table entry goes. The sub-layer stays attached, so it is still told when the layer is
// released or destroyed.
void W8qLayer::removeSubLayer(std::string const& id) { _subLayerTable.erase(id); }

void W8qLayer::_detach(W8qSubLayer* subLayer) {
    _attached.erase(subLayer);
    // By address: its id may have changed since it was filed, and another
    // sub-layer may hold that id.
    for (auto it = _subLayerTable.begin(); it != _subLayerTable.end();) {
        // The loop runs on after a match, since a sub-layer whose id changed between two additions
        // is filed twice.
        if (it->second == subLayer) {
            it = _subLayerTable.erase(it);
        } else {
            ++it;
        }
    }
}

void W8qLayer::_detachAll() {
    // Iterates over a moved-out set, so nothing done in _onDetached can invalidate the loop. A
    // second call, as when the destructor follows release, finds both containers empty.
    auto attached = std::move(_attached);
    _attached.clear();
    for (auto* subLayer : attached) {
        subLayer->_parent = nullptr;
        subLayer->_onDetached();
    }
    _subLayerTable.clear();
}

// ---- W8qSubLayer ------------------------------------------------------------

W8qSubLayer::W8qSubLayer(W8qLayer& parent) : _parent(&parent) {
    setVisible(true);
    _shapeCollector->checkFrustum(false);
    // Registers with the parent apart from its table, so even a sub-layer that is never added by
    // name learns of the parent's end.
    _parent->_attach(this);
}

W8qSubLayer::~W8qSubLayer() {
    // The parent is null once it has been released or destroyed, and then there is nothing to
    // leave.
    if (_parent != nullptr) {
        _parent->_detach(this);
    }
}

void W8qSubLayer::extractVisibleShape(traverser::ShapeCollectorTable* collectors) {
    _shapeCollector->reset();
    if (_parent == nullptr || !_visible || !_terrain) {
        return;
    }
    auto const tileSystem = _terrain->getTileSystem();
    // With a parent minimum level of 14, nothing is drawn at terrain level 13, and drawing starts
    // at 14. The collector was reset above, so an early return leaves no old content in it.
    if (!tileSystem || _parent->getMinLevel() > tileSystem->getCurrentLevel()) {
        return;
    }
    extractVisibleShape(_shapeCollector.get());
    if (collectors != nullptr) {
        collectors->emplace(_id, _shapeCollector);
    }
    if (FrameProfile::enabled()) {
        _profileCoverage();
    }
}

// Sums the shares of all drawn meshes, so overlap counts repeatedly: two meshes that each fill the
// screen give 2.0. Needs a terrain, which the caller has checked.
void W8qSubLayer::_profileCoverage() const {
    auto const traverser = _terrain->getTraverser();
    auto const camera = traverser ? traverser->getCamera() : nullptr;
    if (!camera || _parent == nullptr) {
        return;
    }
    double screens = 0.0;
    for (auto const& shape : _parent->getShapeCollector()->getShapes()) {
        auto const found = _meshTable.find(shape.get());
        if (found == _meshTable.end()) {
            continue;
        }
        for (auto const* mesh : found->second) {
            auto const& model = mesh->getPhysicsModel();
            auto const bound = model ? model->getBound() : nullptr;
            // A mesh without a bound cannot be measured, and one without renderables covers
            // nothing.
            if (!bound || mesh->getRenderableCount() == 0) {
                continue;
            }
            auto const& low = bound->getMin();
            auto const& high = bound->getMax();
            // The box is measured as a flat rectangle at its lowest z; its height does not count.
            screens += ScreenShare(*camera, low.x, low.y, high.x, high.y, low.z);
        }
    }
    FrameProfile::noteCoverage(_id, screens);
}

void W8qSubLayer::extractVisibleShape(traverser::IShapeCollector* collector) {
    if (_parent == nullptr || collector == nullptr) {
        return;
    }
    auto const& parent = *_parent->getShapeCollector();
    // The parent's stand-ins come first; their renderables stay confined as
    // the parent's are.
    int const clippedShapes = parent.getClippedShapeCount();
    int shapes = 0;
    int clippedRenderables = 0;
    for (auto const& shape : parent.getShapes()) {
        auto const found = _meshTable.find(shape.get());
        if (found != _meshTable.end()) {
            for (auto const* mesh : found->second) {
                // Drawing changes nothing in the mesh; the list keeps it const.
                const_cast<mesh::IMesh*>(mesh)->extractRenderable(collector);
            }
        }
        // Added even when this sub-layer has no mesh in the shape, so the order matches the
        // parent's list and its clipped count applies here unchanged.
        collector->addShapes(shape);
        if (++shapes == clippedShapes) {
            clippedRenderables = collector->getRenderableCount();
        }
    }
    if (clippedShapes > 0) {
        collector->setClip(clippedShapes, clippedRenderables, parent.getClipRects());
    }
}

// Stores plain pointers without ownership; they hold only as long as the parent keeps the shape.
void W8qSubLayer::addMesh(terrain::TileKey const&, node::shape::IShape const* shape, mesh::IMesh const* mesh) {
    _meshTable[shape].push_back(mesh);
}

// Drops the whole mesh list of the shape, not a single mesh; an unknown shape is ignored.
void W8qSubLayer::removeMesh(terrain::TileKey const&, node::shape::IShape const* shape) { _meshTable.erase(shape); }

void W8qSubLayer::_onDetached() { _meshTable.clear(); }

// ---- RasterMeshSubLayer -----------------------------------------------------

void RasterMeshSubLayer::addMesh(terrain::TileKey const& key, node::shape::IShape const* shape,
                                 mesh::IMesh const* mesh) {
    // Recorded first, so the mesh is drawn even when a missing terrain, tile system or physics
    // model ends the height update early.
    W8qSubLayer::addMesh(key, shape, mesh);
    if (mesh == nullptr || !_terrain) {
        return;
    }
    auto const tileSystem = _terrain->getTileSystem();
    auto const& model = mesh->getPhysicsModel();
    if (!tileSystem || !model) {
        return;
    }
    auto const bound = model->getBound();
    auto const& node = tileSystem->findNodeOrParent(key);
    if (bound && node) {
        node->updateHeight(bound->getMax().z);
    }
}

// ---- LabelSubLayer ----------------------------------------------------------

LabelSubLayer::LabelSubLayer(W8qLayer& parent) : W8qSubLayer(parent) { _type = 1; }

// Does not call the base version, so the mesh table stays empty. Containers are filed twice
// instead: by shape for the per-frame label pass, and by tile key for height updates.
void LabelSubLayer::addMesh(terrain::TileKey const& key, node::shape::IShape const* shape, mesh::IMesh const* mesh) {
    if (mesh == nullptr || _parent == nullptr) {
        return;
    }
    // The container is the mesh itself; handing labels over changes the
    // label policies, not the mesh.
    auto* const container = dynamic_cast<scene::label::ILabelsContainer*>(const_cast<mesh::IMesh*>(mesh));
    if (container == nullptr) {
        return;
    }
    _containerTable[shape].push_back(container);
    _tileContainers[key] = container;
    RaiseLabels(*container);
}

// Erases by key as well as by shape, so a replacement must remove the old shape before adding the
// new one, or the new container would be lost.
void LabelSubLayer::removeMesh(terrain::TileKey const& key, node::shape::IShape const* shape) {
    _containerTable.erase(shape);
    _tileContainers.erase(key);
}

void LabelSubLayer::extractVisibleLables(PolicyTable* policyTable) {
    if (_parent == nullptr) {
        return;
    }
    auto const& parent = *_parent->getShapeCollector();
    // A stand-in's labels are not placed: labels are laid out on the screen,
    // not confined to the tiles it stands in for, and beyond those they
    // would double the loaded neighbours' own.
    auto const& shapes = parent.getShapes();
    for (auto it = shapes.begin() + std::min<std::ptrdiff_t>(parent.getClippedShapeCount(), shapes.size());
         it != shapes.end(); ++it) {
        auto const& shape = *it;
        auto const found = _containerTable.find(shape.get());
        if (found == _containerTable.end()) {
            continue;
        }
        for (auto* container : found->second) {
            container->extractVisibleLables(policyTable);
        }
    }
}

// Forwards a height change to the container filed for that tile; a key without one is ignored.
void LabelSubLayer::updateTerrainHeight(terrain::TileKey const& key) {
    auto const found = _tileContainers.find(key);
    if (found != _tileContainers.end()) {
        found->second->updateTerrainHeight(key);
    }
}

// Containers are meshes inside the parent's shapes, so both tables must be emptied along with the
// base's mesh table.
void LabelSubLayer::_onDetached() {
    W8qSubLayer::_onDetached();
    _containerTable.clear();
    _tileContainers.clear();
}

}  // namespace varmo::scene::layer
