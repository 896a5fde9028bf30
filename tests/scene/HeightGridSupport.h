#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/math/algebra/Vector3T.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::testing {

// A terrain layer that reports its content like the tile-geometry layer. A
// second add for a key replaces the shape and reports only the addition.
class ContentLayer : public layer::Layer<layer::ILayer> {
public:
    explicit ContentLayer(std::string id) { setId(std::move(id)); }

    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override {
        _contentTiles[key] = shape;
        _contentAddedEvent.key = key;
        dispatch(_contentAddedEvent);
    }
    void removeShape(terrain::TileKey const& key) override {
        if (_contentTiles.erase(key) != 0) {
            _contentRemovedEvent.key = key;
            dispatch(_contentRemovedEvent);
        }
    }
};

// z = a x + b y + c over the tile's local coordinates.
struct Plane {
    double a = 0.002;
    double b = -0.001;
    double c = 35.0;
    double at(double x, double y) const { return a * x + b * y + c; }
};

// A grid of side x side vertices over a tile of the given size, centred on
// its position, cells in rows along y, two counter-clockwise triangles each.
// Each vertex keeps part of its height in w.
std::shared_ptr<node::shape::IShape> MakeGridShape(double tileSize, math::algebra::Vector3T<double, double> const& position, Plane const& plane,
                                                   int side = 23) {
    factory::ShapeFactory::VertexList vertices;
    factory::ShapeFactory::IndexList indices;
    int const cells = side - 1;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            double const x = -tileSize / 2 + tileSize * column / cells;
            double const y = -tileSize / 2 + tileSize * row / cells;
            double const z = plane.at(x, y);
            vertices.emplace_back(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z - 5.0), 5.0f);
        }
    }
    auto const at = [side](int column, int row) { return static_cast<std::uint16_t>(row * side + column); };
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            for (std::uint16_t index : {at(column, row), at(column + 1, row), at(column + 1, row + 1),
                                        at(column, row), at(column + 1, row + 1), at(column, row + 1)}) {
                indices.push_back(index);
            }
        }
    }
    auto const length = static_cast<std::uint32_t>(indices.size());
    auto chunk = factory::ShapeFactory::CreateChunk(&vertices, &indices,
                                                    physics::factory::BoundFactory::CreateBoundingVolume(2));
    chunk->setIndexLength(length);
    auto mesh = factory::ShapeFactory::CreateMesh();
    mesh->addChunk(chunk);
    auto shape = factory::ShapeFactory::CreateShape();
    shape->addMesh(mesh);
    shape->setPosition(position);
    shape->updateTransform();
    return shape;
}

}  // namespace varmo::scene::testing
