/*
 * Keeps one decoded model as numbered records and turns it into a scene shape. The create methods
 * append records for the caller to fill; toShape then runs one MeshMaker over the geometries,
 * which uploads the vertex and index buffers first and uses the uploaded counts to cut or drop
 * draws and collision ranges. Textures are made on first use and shared by the draws of one
 * toShape call. The record counts, not the vector sizes, say what belongs to the current model,
 * since _doremoveReference zeroes the counts but leaves material and texture records in their
 * vectors until the next append.
 */
#include "varmo/geometry/serialization/m6g/M6gShapeData.h"

#include <algorithm>
#include <unordered_map>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::geometry::serialization::m6g {

namespace {

using graphics::material::IMaterial;
using Vector3d = physics::bound::IBoundingVolume::Vector3;

constexpr physics::PhysicsModelType kTrianglesModel = 0;
constexpr physics::bvh::BVHType kDefaultHierarchy = 0;
// Passed to the physics model, the hierarchy and each chunk alike, so that the three work with the
// same kind of bound.
constexpr physics::bound::BoundType kBoxBound = 2;
// RenderableData::primitiveMode is compared with these two values; any other leaves the primitive
// type that CreateRenderable gave.
constexpr std::uint32_t kLinesMode = 1;
constexpr std::uint32_t kTrianglesMode = 3;

IMaterial::Vector4f const kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The smallest power of two not below n (2 for 0), at most kMaxElements.
unsigned bufferCapacity(std::uint32_t n) {
    if (n == 0) {
        return 2;
    }
    // 5 gives 8, and 8 stays 8. For 40000 the loop ends at 65536, which the last line cuts to
    // 65535; that still holds n, because the callers limit n to kMaxElements first.
    std::uint32_t power = 1;
    while (power < n && power < M6gShapeData::kMaxElements) {
        power <<= 1;
    }
    return std::min(power, M6gShapeData::kMaxElements);
}

// A copy of the first `count` bytes of `source`, which is left at position 0
// as the copy is.
ByteArrayPtr leadingCopy(base::container::ByteArray& source, std::uint32_t count) {
    // The upload gets an array of its own, so the model keeps its bytes for a further toShape. The
    // source's position is moved although toShape is const, so two calls on one model must not
    // overlap.
    auto copy = std::make_shared<base::container::ByteArray>(count);
    source.setPosition(0);
    copy->writeByteArray(source, count);
    source.setPosition(0);
    copy->setPosition(0);
    return copy;
}

// The part of [first, first + count) that lies within the uploaded indices;
// nothing (false) when the range starts past them.
bool clipRange(std::uint32_t first, std::uint32_t count, std::uint32_t uploaded, std::uint32_t* length) {
    // With 100 uploaded, first 90 and count 30 give length 10, while first 100 gives false. This
    // test has to precede the subtraction, which would otherwise wrap; first + count is not formed
    // because it could overflow. A count of 0 inside the range passes with length 0.
    if (first >= uploaded) {
        return false;
    }
    *length = std::min(count, uploaded - first);
    return true;
}

// Appends a new record and returns a reference to its slot in the vector. The next append to the
// same list may move the slots, so a caller that needs the record for longer copies the
// shared_ptr.
template <class T>
std::shared_ptr<T> const& appendRecord(std::vector<std::shared_ptr<T>>& list, std::uint32_t& count) {
    // Records past the count are the cleared ones of an earlier model: the
    // new one takes the place its number names.
    list.resize(count);
    list.push_back(std::make_shared<T>());
    ++count;
    return list.back();
}

using TextureCache = std::unordered_map<std::uint32_t, std::shared_ptr<graphics::texture::ITexture>>;

// Lives for one toShape call and fills one mesh per geometry. It refers to the model without
// owning it, and its texture cache spans the geometries, so two meshes that name the same texture
// share one GPU object.
class MeshMaker {
public:
    MeshMaker(M6gShapeData const& data, view::IRenderView* view, graphics::device::IGraphicsDevice* device)
        : _data(data), _view(view), _device(device) {
        _textures.max_load_factor(1.0f);
    }

    // The buffers go first because both counts they return are needed below: `uploaded` cuts the
    // index ranges and `vertices` limits the index values a draw may hold.
    void fill(scene::mesh::IMesh* mesh, VectorData const& geometry) {
        std::uint32_t const vertices = _uploadVertices(*mesh, geometry);
        std::uint32_t const uploaded = _uploadIndices(*mesh, geometry);

        scene::mesh::IMesh::RenderableList renderables;
        for (std::uint32_t i = 0; i < geometry.renderableCount && i < geometry.renderables.size(); ++i) {
            RenderableData const& data = *geometry.renderables[i];
            std::uint32_t length = 0;
            // The GPU would fetch vertices past the buffers for an index
            // beyond them.
            if (!clipRange(data.firstIndex, data.indexCount, uploaded, &length) ||
                !_indicesBelow(geometry, data.firstIndex, length, vertices)) {
                // One index out of range drops the whole draw; the remaining draws of the geometry
                // are still made.
                continue;
            }
            if (auto renderable = _makeRenderable(data, length)) {
                renderables.push_back(std::move(renderable));
            }
        }
        mesh->setRenderables(renderables);

        // Made for a geometry without entities too; its chunk list is then empty.
        auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(kTrianglesModel, kBoxBound);
        auto hierarchy = physics::factory::PhysicsFactory::CreateBVH(_view, kDefaultHierarchy, kBoxBound);
        scene::mesh::IMesh::ChunkList chunks;
        for (std::uint32_t i = 0; i < geometry.entityCount && i < geometry.entities.size(); ++i) {
            EntityData const& entity = *geometry.entities[i];
            std::uint32_t length = 0;
            if (!clipRange(entity.firstIndex, entity.indexCount, uploaded, &length)) {
                continue;
            }
            auto chunk = scene::factory::ShapeFactory::CreateChunk(kBoxBound);
            chunk->setIndexOffset(entity.firstIndex);
            chunk->setIndexLength(length);
            chunk->getBound()->fromExtremes(Vector3d(entity.boundMin.x, entity.boundMin.y, entity.boundMin.z),
                                            Vector3d(entity.boundMax.x, entity.boundMax.y, entity.boundMax.z));
            chunks.push_back(std::move(chunk));
        }
        mesh->setChunks(chunks);
        model->setRoot(hierarchy);
        mesh->setPhysicsModel(model);
    }

private:
    // The fewest vertices uploaded for a layout (0 without any).
    std::uint32_t _uploadVertices(scene::mesh::IMesh& mesh, VectorData const& geometry) {
        std::uint32_t fewest = 0;
        bool first = true;
        for (auto const& layout : geometry.layouts) {
            auto const bytes = geometry.vertexBytes.find(layout);
            if (bytes == geometry.vertexBytes.end() || !bytes->second) {
                continue;
            }
            auto const counted = geometry.vertexCounts.find(layout);
            std::uint32_t const vertexSize = static_cast<std::uint32_t>(layout->getVertexSize());
            // Never more than the bytes hold or the buffer takes.
            std::uint32_t n = counted == geometry.vertexCounts.end() ? 0 : counted->second;
            // A stored count of 500 over 6400 bytes of 32-byte vertices gives 200. A layout whose
            // count was left at the 0 that createVertices stores uploads nothing, and a vertex
            // size of 0 is caught before the division.
            n = std::min({n, M6gShapeData::kMaxElements, vertexSize == 0 ? 0u : bytes->second->getLength() / vertexSize});
            auto buffer = _device->createVertexBuffer(layout, graphics::BufferUsageType::StaticDraw,
                                                      bufferCapacity(n), true);
            buffer->upload(leadingCopy(*bytes->second, n * vertexSize), 0, n);
            mesh.setVertices(buffer);
            // A draw uses one index for all the layouts' buffers, so the shortest one sets the
            // limit: 200 and 150 vertices give 150. The flag is needed because a minimum that
            // started from 0 would stay 0.
            fewest = first ? n : std::min(fewest, n);
            first = false;
        }
        return fewest;
    }

    // Whether the `length` indices from `first`, all within the index bytes,
    // name vertices below `vertices`.
    static bool _indicesBelow(VectorData const& geometry, std::uint32_t first, std::uint32_t length,
                              std::uint32_t vertices) {
        // Needs index bytes to exist. The caller's clipRange ensures it by failing when nothing
        // was uploaded, so it must be evaluated before this method.
        unsigned char const* bytes = geometry.indexBytes->getBegin() + std::size_t(first) * 2;
        for (std::uint32_t i = 0; i < length; ++i, bytes += 2) {
            // Indices are stored low byte first: the bytes 0x34 0x12 make 0x1234, which is 4660.
            // Reading them singly does not depend on the machine's byte order or on alignment.
            if (static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8)) >= vertices) {
                return false;
            }
        }
        return true;
    }

    std::uint32_t _uploadIndices(scene::mesh::IMesh& mesh, VectorData const& geometry) {
        std::uint32_t n = 0;
        if (geometry.indexBytes) {
            // The recorded count comes from the announced byte length, so it is held against the
            // bytes really present. An odd last byte is ignored: 7 bytes hold 3 indices.
            n = std::min({geometry.indexCount, M6gShapeData::kMaxElements, geometry.indexBytes->getLength() / 2});
        }
        // Without indices the mesh still gets a buffer, of capacity 2, and the upload is left out.
        // The returned 0 then makes clipRange reject the geometry's draws and entities.
        auto buffer = _device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StaticDraw,
                                                 bufferCapacity(n), true);
        if (n > 0) {
            buffer->upload(leadingCopy(*geometry.indexBytes, n * 2), 0, n);
        }
        mesh.setIndices(buffer);
        return n;
    }

    // A draw of `length` indices; nothing for a material the model does not
    // hold.
    std::shared_ptr<graphics::renderable::IRenderable> _makeRenderable(RenderableData const& data,
                                                                       std::uint32_t length) {
        std::uint32_t const materials = _data.getMaterialLength();
        // Applies only when the model has materials. In a model without any, a draw that names a
        // material is kept and drawn plain white.
        if (materials > 0 && data.material > materials) {
            return nullptr;
        }
        auto renderable = scene::factory::ShapeFactory::CreateRenderable();
        if (data.primitiveMode == kLinesMode) {
            renderable->setPrimitiveType(graphics::PrimitiveType::Lines);
        } else if (data.primitiveMode == kTrianglesMode) {
            renderable->setPrimitiveType(graphics::PrimitiveType::Triangles);
        }
        renderable->setIndexOffset(data.firstIndex);
        renderable->setIndexLength(length);
        renderable->setParameter(graphics::effect::EffectParameterType::DiffuseColor, kWhite);
        auto const& material = renderable->getMaterial();
        if (materials > 0 && data.material != 0) {
            // Material numbers count from 1, so number 1 is record 0; the test at the top keeps
            // the number within the records.
            MaterialData const& source = *_data.getMaterial(data.material - 1);
            // A material without texture references returns before the material's own diffuse
            // colour is set; one whose references all prove unusable goes on to the white below.
            if (source.textures.empty()) {
                return renderable;
            }
            // A material holds one texture per layer: the first usable
            // reference is bound, the others would be refused.
            for (int number : source.textures) {
                if (auto texture = _texture(number)) {
                    material->addTexture(graphics::texture::TextureLayer::Diffuse, texture);
                    break;
                }
            }
        }
        material->setParameter(graphics::material::MaterialType::DiffuseColor, kWhite);
        return renderable;
    }

    // The texture of 1-based number `number`, made once per call of toShape;
    // nothing for a number the model does not hold or a texture without image.
    std::shared_ptr<graphics::texture::ITexture> _texture(int number) {
        if (number < 1 || static_cast<std::uint32_t>(number) > _data.getTextureLength()) {
            return nullptr;
        }
        auto const key = static_cast<std::uint32_t>(number);
        // Only textures that were made are cached. A number without an image is looked up again
        // each time and gives null, on which the caller tries its next reference.
        if (auto const found = _textures.find(key); found != _textures.end()) {
            return found->second;
        }
        auto const& image = _data.getTexture(key - 1)->image;
        if (!image) {
            return nullptr;
        }
        auto texture = _device->createTexture2D(
            static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()), image->getPixelFormat(),
            graphics::SamplerFilterType::Linear, graphics::SamplerFilterType::Linear,
            graphics::SamplerWrapType::ClampToEdge, graphics::SamplerWrapType::ClampToEdge, false, true, false);
        texture->upload(image);
        _textures.emplace(key, texture);
        return texture;
    }

    M6gShapeData const& _data;
    view::IRenderView* _view;
    graphics::device::IGraphicsDevice* _device;
    TextureCache _textures;
};

}  // namespace

// The extra bytes and their length are kept; just the read position goes back to the start.
void EntityData::reset() {
    firstIndex = 0;
    indexCount = 0;
    boundMin = Vector3::Zero();
    boundMax = Vector3::Zero();
    if (extra) {
        extra->setPosition(0);
    }
}

VectorData::VectorData() {
    vertexCounts.max_load_factor(1.0f);
    vertexBytes.max_load_factor(1.0f);
}

// Zeroes the counts but keeps the record vectors, the index bytes and the layouts. With indexCount
// at 0 the kept bytes are not uploaded, and the next append cuts the old records away.
void VectorData::reset() {
    for (auto const& entity : entities) {
        entity->reset();
    }
    entityCount = 0;
    for (auto const& renderable : renderables) {
        renderable->firstIndex = 0;
        renderable->indexCount = 0;
        renderable->material = 0;
    }
    renderableCount = 0;
    spareFirst = Vector3::Zero();
    spareSecond = Vector3::Zero();
    if (indexBytes) {
        indexBytes->setPosition(0);
    }
    indexCount = 0;
    spareCount = 0;
    name.clear();
}

void MaterialData::reset() {
    ambient = Vector4f(0, 0, 0, 0);
    diffuse = Vector4f(0, 0, 0, 0);
    specular = Vector4f(0, 0, 0, 0);
    spare = 0;
    tags.clear();
    textures.clear();
}

std::shared_ptr<VectorData> const& M6gShapeData::createGeometry() {
    return appendRecord(_geometries, _geometryCount);
}

std::shared_ptr<MaterialData> const& M6gShapeData::createMaterial() {
    return appendRecord(_materials, _materialCount);
}

std::shared_ptr<TextureData> const& M6gShapeData::createTexture() { return appendRecord(_textures, _textureCount); }

std::shared_ptr<EntityData> const& M6gShapeData::createEntity(VectorData& geometry) {
    return appendRecord(geometry.entities, geometry.entityCount);
}

std::shared_ptr<RenderableData> const& M6gShapeData::createRenderable(VectorData& geometry) {
    return appendRecord(geometry.renderables, geometry.renderableCount);
}

ByteArrayPtr const& M6gShapeData::createVertices(VectorData& geometry, VertexLayout const& layout,
                                                 std::uint32_t byteLength) {
    // The caller must store the real vertex count once the bytes are in. Layouts are keyed by
    // pointer, so two equal layouts in separate objects would get separate entries.
    geometry.vertexCounts[layout] = 0;
    auto& bytes = geometry.vertexBytes[layout];
    bytes = std::make_shared<base::container::ByteArray>(byteLength);
    geometry.layouts.push_back(layout);
    ++geometry.layoutCount;
    return bytes;
}

ByteArrayPtr const& M6gShapeData::createIndices(VectorData& geometry, std::uint32_t byteLength) {
    geometry.indexBytes = std::make_shared<base::container::ByteArray>(byteLength);
    // Counted from the announced length before any byte is written; _uploadIndices later lowers it
    // to what the array holds.
    geometry.indexCount = byteLength / 2;
    return geometry.indexBytes;
}

// Each geometry is emptied before the list lets go of it, so a holder of its shared_ptr finds an
// empty geometry and not the old buffers.
void M6gShapeData::_doremoveReference() {
    for (auto const& geometry : _geometries) {
        geometry->reset();
        geometry->layouts.clear();
        geometry->layoutCount = 0;
        geometry->vertexCounts.clear();
        geometry->vertexBytes.clear();
    }
    _geometries.clear();
    _geometryCount = 0;
    for (auto const& material : _materials) {
        material->reset();
    }
    // With the count at 0, getMaterialLength reports none, though the records stay in the vector
    // until createMaterial resizes it.
    _materialCount = 0;
    for (auto const& texture : _textures) {
        if (texture->image) {
            texture->name.clear();
        }
    }
    _textureCount = 0;
}

std::shared_ptr<scene::node::shape::IShape> M6gShapeData::toShape(scene::ISceneManager* sceneManager,
                                                                  graphics::device::IGraphicsDevice* device,
                                                                  IGeometryManager*) const {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    // The hierarchies are made through the view's physics factory, which
    // takes the view as writable.
    auto* view = sceneManager ? const_cast<view::IRenderView*>(sceneManager->getRenderView()) : nullptr;
    // Created outside the loop so that its texture cache serves all the geometries. The device
    // must not be null once there is a geometry, as an index buffer is made for each.
    MeshMaker maker(*this, view, device);
    for (std::uint32_t i = 0; i < _geometryCount; ++i) {
        // The mesh joins the shape before it is filled.
        auto mesh = scene::factory::ShapeFactory::CreateMesh();
        shape->addMesh(mesh);
        maker.fill(mesh.get(), *_geometries[i]);
    }
    shape->setPosition(_position);
    // A new model's scale is zero, so whoever fills the model has to call setScale before this
    // point, or the shape gets a scale of zero.
    shape->setScale(_scale);
    shape->setOrientation(_orientation);
    // Comes after the three setters so that it works from the final placement.
    shape->updateTransform();
    return shape;
}

}  // namespace varmo::geometry::serialization::m6g
