#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"

#include <exception>

#include "varmo/geometry/serialization/w8q/TileMeshes.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::serialization::w8q {

std::shared_ptr<scene::node::shape::IShape> TileShapeDataBase::toShape(scene::ISceneManager* sceneManager,
                                                                       graphics::device::IGraphicsDevice*,
                                                                       IGeometryManager*) const {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    _addMeshes(sceneManager, *shape);
    for (auto const& [name, labels] : _labels) {
        auto mesh = std::make_shared<scene::mesh::LabelContainerMesh>(labels);
        shape->addMesh(mesh);
        mesh->setName(name);
    }
    shape->setPosition(_position);
    shape->setScale(_scale);
    shape->setOrientation(_orientation);
    shape->updateTransform();
    return shape;
}

void TileShapeDataBase::_addMeshes(scene::ISceneManager*, scene::node::shape::IShape&) const {}

double TileShapeDataBase::_halfExtent(scene::ISceneManager* sceneManager) const {
    auto const* view = sceneManager ? sceneManager->getRenderView() : nullptr;
    auto const& viewScene = view ? view->getSceneManager() : nullptr;
    auto const terrain = viewScene ? viewScene->getTerrain() : nullptr;
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    if (!tiles) {
        return 0.0;
    }
    // The quadtree systems throw for a level past their table; such a tile
    // was never placed either.
    try {
        return tiles->getTileInfoPerLevel(scene::terrain::GetLevel(_tileKey)).tileSize * 0.5 / _scale.x;
    } catch (std::exception const&) {
        return 0.0;
    }
}

void VectorShapeData::_addMeshes(scene::ISceneManager* sceneManager, scene::node::shape::IShape& shape) const {
    if (_meshes.empty()) {
        return;
    }
    // The meshes are made through the view's device and physics factories,
    // which take the view as writable.
    auto* view = const_cast<view::IRenderView*>(sceneManager->getRenderView());
    double const halfExtent = _halfExtent(sceneManager);
    for (auto const& [name, list] : _meshes) {
        for (auto const& data : list) {
            shape.addMesh(MakeVectorMesh(view, data->bufferSet, name, graphics::PrimitiveType::Triangles, halfExtent));
        }
    }
}

void VectorMeshShapeData::_addMeshes(scene::ISceneManager* sceneManager,
                                     scene::node::shape::IShape& shape) const {
    if (_meshes.empty()) {
        return;
    }
    auto* view = const_cast<view::IRenderView*>(sceneManager->getRenderView());
    double const halfExtent = _halfExtent(sceneManager);
    for (auto const& [name, list] : _meshes) {
        for (auto const& data : list) {
            shape.addMesh(MakeVectorMesh(view, data->bufferSet, name, graphics::PrimitiveType::Triangles, halfExtent));
            shape.addMesh(
                MakeVectorMesh(view, data->outlineBufferSet, name + "_outline", graphics::PrimitiveType::Lines,
                               halfExtent));
        }
    }
}

void RasterMeshShapeData::_addMeshes(scene::ISceneManager* sceneManager,
                                     scene::node::shape::IShape& shape) const {
    if (_meshes.empty()) {
        return;
    }
    auto* view = const_cast<view::IRenderView*>(sceneManager->getRenderView());
    double const halfExtent = _halfExtent(sceneManager);
    // Dropped at the end: the materials that bind a texture hold it.
    auto const textures = MakeTexture(view, _textures);
    for (auto const& [name, list] : _meshes) {
        for (auto const& data : list) {
            shape.addMesh(MakeRasterMesh(view, data, textures, name, halfExtent));
        }
    }
}

}  // namespace varmo::geometry::serialization::w8q
