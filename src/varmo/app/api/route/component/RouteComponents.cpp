#include "varmo/app/api/route/component/RouteComponents.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "varmo/app/api/route/style/IRouteStyle.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/line/collection/VisiblePolylineCollector.h"
#include "varmo/geometry/line/lod/LodPolyline.h"
#include "varmo/geometry/line/renderable/PatternToP3T2.h"
#include "varmo/geometry/line/renderable/PolylineToSDF.h"
#include "varmo/geometry/line/tesselation/PolylineQuadRoundTesselator.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::route::component {

namespace {

// Axis-aligned boxes.
constexpr physics::bound::BoundType kBoundType = 2;
constexpr std::uint32_t kIndexSize = 2;

using Vector3d = math::algebra::Vector3T<double, double>;

scene::terrain::TerrainOption const* terrainOption(view::IRenderView const* view) {
    if (view == nullptr || !view->getSceneManager()) {
        return nullptr;
    }
    auto const& terrain = view->getSceneManager()->getTerrain();
    return terrain ? &terrain->getOption() : nullptr;
}

// A shape of one mesh with one renderable and one chunk per line, drawing
// nothing yet.
std::shared_ptr<scene::node::shape::IShape> makeShape(std::uint32_t lineCount) {
    using scene::factory::ShapeFactory;
    auto shape = ShapeFactory::CreateShape();
    auto const mesh = ShapeFactory::CreateMesh();
    shape->addMesh(mesh);
    auto const renderable = ShapeFactory::CreateRenderable();
    mesh->addRenderable(renderable);
    renderable->setIndexOffset(0);
    renderable->setIndexLength(0);
    for (std::uint32_t i = 0; i < lineCount; ++i) {
        auto const chunk = ShapeFactory::CreateChunk(kBoundType);
        mesh->addChunk(chunk);
        chunk->setIndexOffset(0);
        chunk->setIndexLength(0);
    }
    return shape;
}

std::shared_ptr<physics::IPhysicsModel> makeModel() {
    auto model = physics::factory::PhysicsFactory::CreateTrianglesModel(kBoundType);
    model->setRoot(physics::factory::PhysicsFactory::CreateDefaultBVH(kBoundType));
    return model;
}

scene::mesh::IMesh& meshOf(std::shared_ptr<scene::node::shape::IShape> const& shape, std::size_t index = 0) {
    return *shape->getMeshes().at(index);
}

graphics::renderable::IRenderable& renderableOf(scene::mesh::IMesh const& mesh) {
    return *mesh.getRenderables().front();
}

graphics::renderable::IRenderable& renderableOf(std::shared_ptr<scene::node::shape::IShape> const& shape) {
    return renderableOf(meshOf(shape));
}

void place(scene::node::shape::IShape& shape, Vector3d const& camera) {
    shape.setPosition(Vector3d(camera.x, camera.y, 0.0));
    shape.updateTransform();
}

}  // namespace

std::uint32_t GrownBufferCount(std::uint32_t current, std::uint32_t needed) {
    if (current >= needed) {
        return current;
    }
    if (needed >= MAX_COUNT) {
        return MAX_COUNT;
    }
    return std::min(std::bit_ceil(needed), MAX_COUNT);
}

std::uint32_t DrawableIndexCount(unsigned char const* indexBytes, std::uint32_t indexCount, std::uint32_t vertexCount) {
    std::uint32_t drawn = 0;
    for (; drawn + 3 <= indexCount; drawn += 3) {
        for (std::uint32_t k = drawn; k < drawn + 3; ++k) {
            std::uint32_t const index = indexBytes[2 * k] | (std::uint32_t{indexBytes[2 * k + 1]} << 8);
            if (index >= vertexCount) {
                return drawn;
            }
        }
    }
    return drawn;
}

RouteComponents::RouteComponents(IAppEngine* engine, view::IRenderView* view, RouteData const& data)
    : ApiObjectBase<IRouteComponents>(engine, view, data.id), _style(data.style), _lineInfo(data.id) {
    // A segment whose index names no style of the set is drawn with the
    // set's first (the palette would hand out its last row for it); the
    // line keeps one byte of style index, so a set never names more.
    std::size_t const styleCount = data.style ? data.style->getDatas().styles.size() : 0;
    for (auto const& segment : data.segments) {
        bool const named = segment.styleIndex >= 0 && static_cast<std::size_t>(segment.styleIndex) < styleCount &&
                           segment.styleIndex <= 0xFF;
        _lineInfo.addLine(segment.points, static_cast<unsigned char>(named ? segment.styleIndex : 0));
    }
    if (_style) {
        _paletteStyles = _style->getStyles();
        _patternStyles = _style->getPatternStyles();
        _lineInfo.setStyles(_paletteStyles);
    }
}

RouteComponents::~RouteComponents() = default;

std::shared_ptr<IRouteComponents> RouteComponents::createComponents(
    std::vector<RoutePointsData> const& segments, std::shared_ptr<style::IRouteStyle> const& style) {
    return std::make_shared<RouteComponents>(_engine, _renderView, RouteData{_lineInfo.getName(), 0, segments, style});
}

void RouteComponents::_doInitialize() {
    view::IRenderView* const view = _renderView;
    if (view == nullptr) {
        throw std::logic_error("route '" + _name + "' has no view");
    }
    if (!_paletteStyles || !_patternStyles) {
        throw std::invalid_argument("route '" + _name + "' has no style set to draw with");
    }
    auto const* option = terrainOption(view);
    int const maxLevel = option != nullptr ? option->maxLevel : 0;
    auto lod = std::make_shared<geometry::line::lod::LodPolyline>(*view);
    lod->build(_lineInfo, std::min(maxLevel, kMaxLodLevel));
    _lod = std::move(lod);
    _collector = std::make_shared<geometry::line::collection::VisiblePolylineCollector>();
    _tesselator = std::make_shared<geometry::line::tesselation::PolylineQuadRoundTesselator>();
    _lineMaker = std::make_shared<geometry::line::renderable::PolylineToSDF>();
    _patternMaker = std::make_shared<geometry::line::renderable::PatternToP3T2>(*view);

    _shape = makeShape(_lineInfo.getLineCount());
    _physicsModel = makeModel();
    _patternShape = makeShape(_lineInfo.getLineCount());
    _patternPhysicsModel = makeModel();
}

void RouteComponents::_setUpMesh(scene::mesh::IMesh& mesh, std::shared_ptr<physics::IPhysicsModel> const& model,
                                 StreamMeshBuffers const& buffers,
                                 std::shared_ptr<graphics::texture::ITexture> const& texture) {
    mesh.setIndices(buffers.indices);
    mesh.setVertices(buffers.vertices);
    mesh.setPhysicsModel(model);
    if (texture) {
        renderableOf(mesh).getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, texture);
    }
}

StreamMeshBuffers RouteComponents::_makeBuffers(
    std::shared_ptr<graphics::buffer::VertexComponent const> const& layout) const {
    auto* const device = _renderView->getGraphicsDevice();
    StreamMeshBuffers buffers;
    buffers.indices = device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StreamDraw,
                                                kInitialBufferCount, true);
    buffers.indexBytes = std::make_shared<base::container::ByteArray>(buffers.indices->getByteLength());
    buffers.vertices =
        device->createVertexBuffer(layout, graphics::BufferUsageType::StreamDraw, kInitialBufferCount, true);
    buffers.vertexBytes = std::make_shared<base::container::ByteArray>(buffers.vertices->getByteLength());
    return buffers;
}

void RouteComponents::_doEnable() {
    // A build that threw left nothing to draw into; enabled twice, the
    // buffers made the first time are kept.
    view::IRenderView* const view = _renderView;
    if (!_shape || !_patternShape || !_lines.empty() || view == nullptr) {
        return;
    }
    auto* const device = view->getGraphicsDevice();
    if (device == nullptr) {
        return;
    }
    _lines.push_back(_makeBuffers(_lineMaker->getVertexComponent()));
    _setUpLineMesh(meshOf(_shape), _physicsModel);

    _pattern = _makeBuffers(_patternMaker->getVertexComponent());
    _setUpMesh(meshOf(_patternShape), _patternPhysicsModel, _pattern, _patternStyles->getTexture(device));
}

void RouteComponents::_setUpLineMesh(scene::mesh::IMesh& mesh, std::shared_ptr<physics::IPhysicsModel> const& model) {
    auto* const device = _renderView->getGraphicsDevice();
    _setUpMesh(mesh, model, _lines.at(_lines.size() - 1), _paletteStyles->getTexture(device));
    auto const& pixelUv = _paletteStyles->getPixelUv();
    renderableOf(mesh).setParameter(graphics::effect::EffectParameterType::PaletteInfo,
                                    {pixelUv.x, pixelUv.y, 0.0f, 1.0f});
}

void RouteComponents::_addLineMesh() {
    using scene::factory::ShapeFactory;
    auto const mesh = ShapeFactory::CreateMesh();
    auto const renderable = ShapeFactory::CreateRenderable();
    mesh->addRenderable(renderable);
    renderable->setIndexOffset(0);
    renderable->setIndexLength(0);
    auto const chunk = ShapeFactory::CreateChunk(kBoundType);
    mesh->addChunk(chunk);
    chunk->setIndexOffset(0);
    chunk->setIndexLength(0);
    _shape->addMesh(mesh);
    _lines.push_back(_makeBuffers(_lineMaker->getVertexComponent()));
    _setUpLineMesh(*mesh, makeModel());
    _shape->updateTransform();
}

void RouteComponents::_doRelease() { _shape.reset(); }

void RouteComponents::_hide() {
    _shape->setVisible(false);
    _patternShape->setVisible(false);
}

bool RouteComponents::_makePolylineInViewfrustum() {
    view::IRenderView const& view = *_renderView;
    auto const& terrain = view.getSceneManager()->getTerrain();
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    int const level = tiles ? tiles->getCurrentLevel() : 0;
    auto const& lodData = _lod->getLodData(level);
    if (!_collector->collect(lodData, _lineInfo, view)) {
        return false;
    }
    if (!_tesselator->tesselate(view, _collector->getCollectedData(),
                                static_cast<int>(_collector->getCollectedDataCount()))) {
        return false;
    }
    auto const& lines = _tesselator->getTesselatedPoints();
    int const count = static_cast<int>(_tesselator->getInfoCount());
    _lineMaker->makeVertices(lines, count);
    _patternMaker->makeVertices(lines, count, 0);
    return true;
}

void RouteComponents::_reserve(scene::mesh::IMesh& mesh, StreamMeshBuffers& buffers, std::uint32_t vertexCount,
                               std::uint32_t indexCount,
                               std::shared_ptr<graphics::buffer::VertexComponent const> const& layout) {
    auto* const device = _renderView->getGraphicsDevice();
    // Staging bytes hold everything the maker writes, even past what the
    // buffer takes.
    auto const fit = [](std::shared_ptr<base::container::ByteArray>& bytes, std::uint32_t capacity,
                        std::uint32_t needed, std::uint32_t size) {
        std::uint32_t const count = std::max(capacity, needed);
        if (bytes->getCapacity() < count * size) {
            bytes = std::make_shared<base::container::ByteArray>(count * size);
        }
    };
    std::uint32_t const vertexSize = static_cast<std::uint32_t>(layout->getVertexSize());
    std::uint32_t const vertexCapacity = GrownBufferCount(buffers.vertices->getCount(), vertexCount);
    if (vertexCapacity != buffers.vertices->getCount()) {
        buffers.vertices =
            device->createVertexBuffer(layout, graphics::BufferUsageType::StreamDraw, vertexCapacity, true);
        mesh.setVertices(buffers.vertices);
    }
    fit(buffers.vertexBytes, vertexCapacity, vertexCount, vertexSize);
    std::uint32_t const indexCapacity = GrownBufferCount(buffers.indices->getCount(), indexCount);
    if (indexCapacity != buffers.indices->getCount()) {
        buffers.indices = device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StreamDraw,
                                                    indexCapacity, true);
        mesh.setIndices(buffers.indices);
    }
    fit(buffers.indexBytes, indexCapacity, indexCount, kIndexSize);
}

std::uint32_t RouteComponents::_upload(StreamMeshBuffers& buffers, std::uint32_t vertexCount,
                                       std::uint32_t indexCount) {
    std::uint32_t const vertices = std::min(buffers.vertices->getCount(), vertexCount);
    std::uint32_t const indices = std::min(buffers.indices->getCount(), indexCount);
    if (vertices > 0) {
        buffers.vertices->upload(buffers.vertexBytes, 0, vertices);
    }
    if (indices > 0) {
        buffers.indices->upload(buffers.indexBytes, 0, indices);
    }
    if (vertexCount <= vertices) {
        return indices;
    }
    // Vertices were cut: the triangles that reach past them would read
    // outside the buffer.
    return DrawableIndexCount(buffers.indexBytes->getBegin(), indices, vertices);
}

void RouteComponents::update() {
    if (!_shape || !_patternShape || _lines.empty() || _renderView == nullptr) {
        return;
    }
    auto const* option = terrainOption(_renderView);
    if (option == nullptr || (option->minLevel == 0 && option->maxLevel == 0) || !_makePolylineInViewfrustum()) {
        _hide();
        return;
    }
    Vector3d const camera = _renderView->getSceneManager()->getCamera()->getAbsolutePosition();

    _shape->setVisible(true);
    std::size_t const blocks = _lineMaker->getBlockCount();
    while (_lines.size() < blocks) {
        _addLineMesh();
    }
    for (std::size_t b = 0; b < _lines.size(); ++b) {
        auto& mesh = meshOf(_shape, b);
        if (b >= blocks) {
            // Kept for a later frame that needs it again.
            renderableOf(mesh).setIndexLength(0);
            continue;
        }
        auto& buffers = _lines[b];
        buffers.vertexBytes->reset();
        buffers.indexBytes->reset();
        auto const vertices = static_cast<std::uint32_t>(_lineMaker->getVertexCount(b));
        auto const indices = static_cast<std::uint32_t>(_lineMaker->getIndexCount(b));
        _reserve(mesh, buffers, vertices, indices, _lineMaker->getVertexComponent());
        auto const& chunks = mesh.getChunks();
        if (!chunks.empty()) {
            auto const& chunk = chunks.front();
            chunk->setIndexOffset(0);
            chunk->setIndexLength(indices);
            // Never culled: the route is clipped to the view already.
            chunk->getBound()->setMax(Vector3d::Largest());
            chunk->getBound()->setMin(Vector3d::Smallest());
        }
        _lineMaker->fillVertices(b, buffers.vertexBytes.get(), buffers.indexBytes.get());
        renderableOf(mesh).setIndexLength(_upload(buffers, vertices, indices));
    }
    place(*_shape, camera);

    _pattern.vertexBytes->reset();
    _pattern.indexBytes->reset();
    auto const patternIndices = static_cast<std::uint32_t>(_patternMaker->getIndexCount());
    if (patternIndices == 0) {
        _patternShape->setVisible(false);
        return;
    }
    _patternShape->setVisible(true);
    auto const patternVertices = static_cast<std::uint32_t>(_patternMaker->getVertexCount());
    _reserve(meshOf(_patternShape), _pattern, patternVertices, patternIndices, _patternMaker->getVertexComponent());
    _patternMaker->fillVertices(_pattern.vertexBytes.get(), _pattern.indexBytes.get());
    renderableOf(_patternShape).setIndexLength(_upload(_pattern, patternVertices, patternIndices));
    place(*_patternShape, camera);
}

}  // namespace varmo::app::api::route::component
