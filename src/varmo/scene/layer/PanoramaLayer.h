#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/scene/layer/Layer.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::panorama {
class PanoramaSphere;
}
namespace varmo::scene::terrain {
class ITileNode;
class PanoramaSphereTerrain;
}  // namespace varmo::scene::terrain
namespace varmo::scene::traverser {
class PanoramaTileShapeCollector;
}

namespace varmo::scene::layer {

// What the three layers of a panorama sphere share: the layer template with
// the panorama tile collector (shapes drawn in z-order), a table of the
// previous panorama's tiles, and the placing of a shape on the sphere. The
// terrain is a panorama sphere terrain; with any other terrain no shape is
// placed. Render thread.
class PanoramaLayer : public Layer<ILayer> {
public:
    using IShape = node::shape::IShape;
    using Vector3 = math::algebra::Vector3T<double, double>;

    PanoramaLayer(view::IRenderView* view, int zOrder);

    ContentTiles const& getPrevContentTiles() const override { return _prevContentTiles; }
    // A reset time of 1 to 999 ms has no rounding step in the cache key: it
    // is refused (reset time 0) with a warning.
    void setResetTime(unsigned int milliseconds) override;

    view::IRenderView* getRenderView() const { return _view; }
    traverser::PanoramaTileShapeCollector* getTileShapeCollector() const;

protected:
    terrain::PanoramaSphereTerrain* _sphereTerrain() const;
    panorama::PanoramaSphere* _sphere() const;
    // Position, the north angle of the panorama about Z, transform updated.
    void _place(IShape& shape, Vector3 const& position, std::string const& panoramaId) const;
    // The shape's first mesh gets the sphere's buffers of the tile and a
    // picking model covering its indices: with the tile's box turned by the
    // north angle (bounded) or the fixed preview box and an unbounded model.
    void _makePhysicsModel(terrain::TileKey const& tile, IShape& shape, std::string const& panoramaId,
                           bool bounded) const;
    // Parameter 1001 of the first renderable of the first mesh := (0, 0, 0, 1).
    static void _showDiffuse(IShape& shape);

    view::IRenderView* _view;
    ContentTiles _prevContentTiles;
};

// The high-resolution tiles of levels 1 and 2 over the preview. Shapes of the
// previous panorama stay drawable after moveSpot() until removePrevShapes().
class PanoramaSphereTileLayer : public PanoramaLayer {
public:
    static constexpr int kZOrder = 2000;
    // Levels 0 to 2; the tile system goes one level deeper for narrow fields
    // of view, and those shapes are dropped.
    static constexpr int kLevelCount = 3;
    using LevelShapes = std::array<ContentTiles, kLevelCount>;

    explicit PanoramaSphereTileLayer(view::IRenderView* view);

    // Only for a node of the terrain's current panorama, of level 1 or 2.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    // The terrain switched: the current tiles become the previous ones.
    void moveSpot();
    void removePrevShapes();
    LevelShapes const& getPrevShapes() const { return _prevShapes; }
    LevelShapes const& getCurrentShapes() const { return _currentShapes; }

protected:
    void _doDisable() override;

private:
    LevelShapes _prevShapes;
    LevelShapes _currentShapes;
};

// The low-resolution image round the whole sphere, shown first. The preview
// of the panorama shown before goes when the new one arrives.
class PanoramaSpherePreviewLayer : public PanoramaLayer {
public:
    static constexpr int kZOrder = 1000;
    using NodeShapes = std::unordered_map<std::shared_ptr<terrain::ITileNode>, ShapePtr>;
    using ShapesByPanorama = std::unordered_map<std::string, NodeShapes>;

    explicit PanoramaSpherePreviewLayer(view::IRenderView* view);

    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    void removeShapes(std::string const& panoramaId);
    // Only when the shape stored under the key is named with the id.
    void removeShapeForPanoId(terrain::TileKey const& key, std::string const& panoramaId);
    // The id's entry, made empty when missing.
    NodeShapes& getShapes(std::string const& panoramaId) { return _shapesByPanorama[panoramaId]; }
    ShapesByPanorama const& getShapesByPanorama() const { return _shapesByPanorama; }

protected:
    void _doDisable() override;

private:
    ShapesByPanorama _shapesByPanorama;
};

// Bottom-cap images over the two bottom rows of level-1 tiles. The first
// shape for a key stays; later ones are ignored.
class PanoramaSphereMaskingLayer : public PanoramaLayer {
public:
    static constexpr int kZOrder = 3000;

    explicit PanoramaSphereMaskingLayer(view::IRenderView* view);

    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    void removeShapes();
    ContentTiles const& getShapes() const { return _maskingShapes; }

protected:
    void _doDisable() override;

private:
    ContentTiles _maskingShapes;
};

}  // namespace varmo::scene::layer
