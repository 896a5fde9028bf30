#include "varmo/app/api/shape/LineBatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::shape {

namespace {

using Vertex = geometry::buffer::DFVertexT<float>;
using Matrix4 = math::algebra::Matrix4T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;
using Quaternion = math::algebra::QuaternionT<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;

constexpr std::uint32_t kVertexSize = sizeof(Vertex);
static_assert(kVertexSize == 44, "the batch copies distance-field vertices as they are laid out");

Vector4f const kWhite{1.0f, 1.0f, 1.0f, 1.0f};

Matrix4 placedAt(Vector3 const& origin) {
    Matrix4 m;
    Matrix4::BuildTransform(&m, origin, Quaternion::Identity(), Vector3(1.0, 1.0, 1.0));
    return m;
}

// Room for `needed` elements: doubled from what there is, at least `least`.
std::uint32_t grown(std::uint32_t have, std::uint32_t needed, std::uint32_t least, std::uint32_t most) {
    std::uint64_t room = std::max<std::uint64_t>(have, least);
    while (room < needed) {
        room *= 2;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(room, std::max(most, needed)));
}

// Gives `mesh` empty distance-field vertex and 16-bit index buffers of the
// rooms given, as a line's own mesh and a chunk's shared one both have.
void giveBuffers(scene::mesh::IMesh& mesh, graphics::device::IGraphicsDevice& device,
                 std::uint32_t vertexRoom, std::uint32_t indexRoom) {
    mesh.setVertices(device.createVertexBuffer(graphics::buffer::VertexComponentPreset::GetDFVertex(),
                                               graphics::BufferUsageType::StaticDraw, vertexRoom, true));
    mesh.setIndices(device.createIndexBuffer(graphics::DataType::UInt16,
                                             graphics::BufferUsageType::StaticDraw, indexRoom, true));
}

// A shape drawn from its own buffers, as the layer would collect it. One
// whose buffers a batch let go and that was not given them back would have
// its draws read through nothing: it is left out, and that is said once.
void collectAlone(LineBatch::ShapePtr const& shape, scene::traverser::IShapeCollector& collector) {
    auto const& meshes = shape->getMeshes();
    if (meshes.size() == 1 && meshes.front() && !meshes.front()->getIndices() &&
        !meshes.front()->getRenderables().empty()) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true)) {
            common::log2Warn(common::kTagCore, "a line without buffers of its own is left out of the frame");
        }
        return;
    }
    if (shape->extractScene(&collector)) {
        collector.addShapes(shape);
    }
}

}  // namespace

// One pair of shared buffers: what is laid out, the CPU copy the GPU buffers
// are written from (up to `uploaded*`) while more can be appended, the mesh
// the draws name and the renderables handed out this frame. Once a later
// chunk takes the appends, the buffers are cut to what they hold and the
// copy goes: a layout made again starts from the shapes' own sources.
struct LineBatch::Chunk {
    std::vector<unsigned char> vertexBytes;
    std::vector<std::uint16_t> indices;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t uploadedVertices = 0;
    std::uint32_t uploadedIndices = 0;
    bool sealed = false;
    std::shared_ptr<scene::mesh::IMesh> mesh;
    std::vector<std::shared_ptr<graphics::renderable::IRenderable>> renderables;
    std::size_t used = 0;
};

// The shapes of one palette and solid-only mark around one origin.
struct LineBatch::Group {
    // The first source's palette and parameters stand for every source of
    // the group; holding it keeps the palette the group is matched by alive.
    SourcePtr palette;
    Vector3 origin;
    // Positioned at the origin; the chunks' meshes take their transform.
    ShapePtr node;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::size_t members = 0;
    // Shapes that left, or came back out of order, since the last layout.
    bool stale = false;
};

LineBatch::LineBatch(view::IRenderView* view) : _view(view) {}

LineBatch::~LineBatch() = default;

void LineBatch::enter(ShapePtr const& shape, SourcePtr const& source, Vector3 const& position) {
    if (!shape || !source) {
        return;
    }
    leave(shape.get());
    Entry entry;
    entry.shape = shape;
    entry.source = source;
    entry.position = position;
    entry.placed = placedAt(position);
    entry.group = &_groupOf(source, position);
    auto const& meshes = shape->getMeshes();
    if (meshes.size() == 1 && meshes.front() && meshes.front()->getRenderables().size() == 1) {
        entry.tint = meshes.front()->getRenderables().front()->getMaterial().get();
        // The shared buffers hold its vertices: its own would be a second
        // copy, in the driver too, for as long as it is drawn alike.
        if (_view != nullptr && _view->getGraphicsDevice() != nullptr) {
            meshes.front()->dropBuffers();
            entry.bare = true;
        }
    }
    ++entry.group->members;
    _entries.emplace(shape.get(), std::move(entry));
    _walkKnown = false;
}

void LineBatch::leave(scene::node::shape::IShape const* shape) {
    auto const found = _entries.find(shape);
    if (found == _entries.end()) {
        return;
    }
    --found->second.group->members;
    _walkKnown = false;
    if (found->second.chunk != nullptr) {
        // Its range is a hole now; the next layout closes it.
        found->second.group->stale = true;
    }
    _entries.erase(found);
}

void LineBatch::Dress(scene::node::shape::IShape& shape, LineBatchSource const& source,
                      graphics::device::IGraphicsDevice* device) {
    auto const& meshes = shape.getMeshes();
    if (device == nullptr || meshes.size() != 1 || !meshes.front() || meshes.front()->getIndices() ||
        !source.vertices || !source.indices) {
        return;
    }
    auto& mesh = *meshes.front();
    giveBuffers(mesh, *device, source.vertexCount, source.indexCount);
    mesh.getVertices(graphics::buffer::VertexSemantic::Position)
        ->upload(source.vertices, 0, source.vertexCount);
    mesh.getIndices()->upload(source.indices, 0, source.indexCount);
}

void LineBatch::_collectAlone(Entry& entry, scene::traverser::IShapeCollector& collector) {
    if (entry.bare) {
        Dress(*entry.shape, *entry.source, _view->getGraphicsDevice());
        entry.bare = false;
    }
    collectAlone(entry.shape, collector);
}

void LineBatch::clear() {
    _walkKnown = false;
    _entries.clear();
    _groups.clear();
}

LineBatch::Group& LineBatch::_groupOf(SourcePtr const& source, Vector3 const& position) {
    for (auto const& group : _groups) {
        auto const& palette = *group->palette;
        if (palette.styles == source->styles && palette.solidOnly == source->solidOnly &&
            std::abs(position.x - group->origin.x) <= kReach &&
            std::abs(position.y - group->origin.y) <= kReach && position.z == group->origin.z) {
            return *group;
        }
    }
    auto& group = *_groups.emplace_back(std::make_unique<Group>());
    group.palette = source;
    group.origin = position;
    group.node = _makeNode(group.origin);
    return group;
}

LineBatch::ShapePtr LineBatch::_makeNode(Vector3 const& origin) {
    auto node = scene::factory::ShapeFactory::CreateShape();
    node->setPosition(origin);
    node->updateTransform();
    return node;
}

void LineBatch::_place(Entry& entry) {
    auto& group = *entry.group;
    auto const& source = *entry.source;
    if (group.chunks.empty() || group.chunks.back()->vertexCount + source.vertexCount > kMaxChunkVertices) {
        if (!group.chunks.empty()) {
            group.chunks.back()->sealed = true;
        }
        group.chunks.push_back(std::make_unique<Chunk>());
    }
    auto& chunk = *group.chunks.back();

    std::size_t const at = chunk.vertexBytes.size();
    chunk.vertexBytes.resize(at + std::size_t(source.vertexCount) * kVertexSize);
    unsigned char* out = chunk.vertexBytes.data() + at;
    std::memcpy(out, source.vertices->getBegin(), std::size_t(source.vertexCount) * kVertexSize);
    // Offsets from the shape's position become offsets from the group's origin,
    // added in double and rounded once.
    double const dx = entry.position.x - group.origin.x;
    double const dy = entry.position.y - group.origin.y;
    for (std::uint32_t i = 0; i < source.vertexCount; ++i) {
        float xy[2];
        std::memcpy(xy, out + std::size_t(i) * kVertexSize, sizeof(xy));
        xy[0] = static_cast<float>(static_cast<double>(xy[0]) + dx);
        xy[1] = static_cast<float>(static_cast<double>(xy[1]) + dy);
        std::memcpy(out + std::size_t(i) * kVertexSize, xy, sizeof(xy));
    }

    entry.chunk = &chunk;
    entry.firstIndex = chunk.indexCount;
    auto const base = static_cast<std::uint16_t>(chunk.vertexCount);
    auto const* in = source.indices->getBegin();
    chunk.indices.reserve(chunk.indices.size() + source.indexCount);
    for (std::uint32_t i = 0; i < source.indexCount; ++i) {
        std::uint16_t index = 0;
        std::memcpy(&index, in + std::size_t(i) * 2, 2);
        chunk.indices.push_back(static_cast<std::uint16_t>(index + base));
    }
    chunk.vertexCount += source.vertexCount;
    chunk.indexCount += source.indexCount;
}

bool LineBatch::_drawsAlike(Entry const& entry) {
    if (entry.tint == nullptr || std::memcmp(entry.shape->getAbsoluteModelTransform().m, entry.placed.m,
                                             sizeof(entry.placed.m)) != 0) {
        return false;
    }
    auto const* tint =
        entry.tint->findParameter(static_cast<std::int32_t>(graphics::material::MaterialType::DiffuseColor));
    return tint != nullptr && std::memcmp(tint, &kWhite, sizeof(kWhite)) == 0;
}

void LineBatch::_flush(Run& run, scene::traverser::IShapeCollector& collector) {
    if (run.chunk == nullptr || run.end == run.first) {
        run = Run{};
        return;
    }
    auto& chunk = *run.chunk;
    if (chunk.used == chunk.renderables.size()) {
        auto renderable = scene::factory::ShapeFactory::CreateRenderable();
        chunk.renderables.push_back(renderable);
    }
    auto const& renderable = chunk.renderables[chunk.used++];
    renderable->setIndexOffset(run.first);
    renderable->setIndexLength(run.end - run.first);
    collector.addRenderable(renderable);
    run = Run{};
}

void LineBatch::extract(ShapeList const& shapes, scene::traverser::IShapeCollector& collector) {
    if (_view == nullptr || _view->getGraphicsDevice() == nullptr) {
        // Nothing to make buffers with: every shape as the layer collects it.
        for (auto const& shape : shapes) {
            if (shape) {
                collectAlone(shape, collector);
            }
        }
        return;
    }
    std::erase_if(_groups, [](auto const& group) { return group->members == 0; });
    for (auto const& group : _groups) {
        if (group->stale) {
            _layOutAgain(*group);
        }
        for (auto& chunk : group->chunks) {
            chunk->used = 0;
        }
    }
    Run run;
    // The shape walked last was merged into `run`: a shape of the same chunk
    // that does not follow it in the buffers was laid out out of order.
    bool merging = false;
    if (!_walkKnown) {
        _walkShapes.clear();
        _walkEntries.clear();
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        auto const& shape = shapes[i];
        if (!shape) {
            continue;
        }
        Entry* found = nullptr;
        if (i < _walkShapes.size() && _walkShapes[i] == shape.get()) {
            found = _walkEntries[i];
        } else {
            auto const at = _entries.find(shape.get());
            found = at != _entries.end() ? &at->second : nullptr;
            _walkShapes.resize(std::max(_walkShapes.size(), i + 1), nullptr);
            _walkEntries.resize(_walkShapes.size(), nullptr);
            _walkShapes[i] = shape.get();
            _walkEntries[i] = found;
        }
        if (found == nullptr) {
            _flush(run, collector);
            merging = false;
            collectAlone(shape, collector);
            continue;
        }
        Entry& entry = *found;
        if (entry.chunk == nullptr) {
            _place(entry);
        }
        if (!shape->getVisible()) {
            _flush(run, collector);
            merging = false;
            continue;
        }
        if (!_drawsAlike(entry)) {
            _flush(run, collector);
            merging = false;
            _collectAlone(entry, collector);
            continue;
        }
        // The frustum test the shape's own extraction makes, without its
        // renderables.
        bool entered = false;
        for (auto const& mesh : shape->getMeshes()) {
            entered = collector.enterMesh(mesh) || entered;
        }
        if (!entered) {
            _flush(run, collector);
            merging = false;
            continue;
        }
        collector.addShapes(shape);
        std::uint32_t const length = entry.source->indexCount;
        bool const follows = run.chunk == entry.chunk && run.end == entry.firstIndex;
        if (follows && (_maxShapesPerDraw == 0 || run.shapes < _maxShapesPerDraw)) {
            run.end += length;
            ++run.shapes;
            continue;
        }
        if (merging && !follows && !_nextInLayout(*entry.group, run, entry)) {
            // A shape of the group drawn right after the run sits elsewhere
            // in the buffers: a hole or a change of places.
            entry.group->stale = true;
        }
        _flush(run, collector);
        run = Run{entry.chunk, entry.firstIndex, entry.firstIndex + length, 1};
        merging = true;
    }
    _flush(run, collector);
    _walkShapes.resize(shapes.size(), nullptr);
    _walkEntries.resize(shapes.size(), nullptr);
    _walkKnown = true;
    _upload();
}

bool LineBatch::_nextInLayout(Group const& group, Run const& run, Entry const& entry) {
    auto const at = std::find_if(group.chunks.begin(), group.chunks.end(),
                                 [&run](auto const& chunk) { return chunk.get() == run.chunk; });
    if (at == group.chunks.end()) {
        // The run is another group's: nothing of this one was passed over.
        return true;
    }
    if (at->get() == entry.chunk) {
        return run.end == entry.firstIndex;
    }
    // The next chunk begins where a full one ended.
    auto const next = std::next(at);
    return next != group.chunks.end() && next->get() == entry.chunk && entry.firstIndex == 0 &&
           run.end == (*at)->indexCount;
}

void LineBatch::_layOutAgain(Group& group) {
    // The meshes go with the node: a fresh node holds the new ones.
    group.chunks.clear();
    group.node = _makeNode(group.origin);
    group.stale = false;
    for (auto& [shape, entry] : _entries) {
        if (entry.group == &group) {
            entry.chunk = nullptr;
        }
    }
}

void LineBatch::_upload() {
    auto* device = _view->getGraphicsDevice();
    auto const makeBuffers = [device](Chunk& chunk, std::uint32_t vertexRoom, std::uint32_t indexRoom) {
        giveBuffers(*chunk.mesh, *device, vertexRoom, indexRoom);
        chunk.uploadedVertices = 0;
        chunk.uploadedIndices = 0;
    };
    // The upload writes the same byte range of the array and of the buffer:
    // the arrays span the chunk from its start.
    auto const uploadRest = [](Chunk& chunk) {
        if (chunk.uploadedVertices < chunk.vertexCount) {
            auto bytes = std::make_shared<base::container::ByteArray>(
                chunk.vertexBytes.data(), static_cast<unsigned>(chunk.vertexBytes.size()), true);
            chunk.mesh->getVertices(graphics::buffer::VertexSemantic::Position)
                ->upload(bytes, chunk.uploadedVertices * kVertexSize,
                         chunk.vertexCount - chunk.uploadedVertices);
            chunk.uploadedVertices = chunk.vertexCount;
        }
        if (chunk.uploadedIndices < chunk.indexCount) {
            auto bytes = std::make_shared<base::container::ByteArray>(chunk.indices.data(),
                                                                      chunk.indexCount * 2u, true);
            chunk.mesh->getIndices()->upload(bytes, chunk.uploadedIndices * 2u,
                                             chunk.indexCount - chunk.uploadedIndices);
            chunk.uploadedIndices = chunk.indexCount;
        }
    };
    for (auto const& group : _groups) {
        for (auto& chunkPtr : group->chunks) {
            auto& chunk = *chunkPtr;
            bool const uploaded =
                chunk.uploadedVertices == chunk.vertexCount && chunk.uploadedIndices == chunk.indexCount;
            bool const toSeal = chunk.sealed && !chunk.vertexBytes.empty();
            if (uploaded && !toSeal) {
                continue;
            }
            if (!chunk.mesh) {
                chunk.mesh = scene::factory::ShapeFactory::CreateMesh();
                group->node->addMesh(chunk.mesh);
            }
            auto const& vertices = chunk.mesh->getVertices(graphics::buffer::VertexSemantic::Position);
            auto const& indices = chunk.mesh->getIndices();
            std::uint32_t const vertexRoom = vertices ? vertices->getCount() : 0;
            std::uint32_t const indexRoom = indices ? indices->getCount() : 0;
            if (chunk.sealed) {
                // Appends go on in a later chunk: these buffers hold exactly
                // what is laid out, and the copy is let go.
                if (vertexRoom != chunk.vertexCount || indexRoom != chunk.indexCount) {
                    makeBuffers(chunk, chunk.vertexCount, chunk.indexCount);
                }
                uploadRest(chunk);
                std::vector<unsigned char>().swap(chunk.vertexBytes);
                std::vector<std::uint16_t>().swap(chunk.indices);
                continue;
            }
            if (vertexRoom < chunk.vertexCount || indexRoom < chunk.indexCount) {
                makeBuffers(chunk, grown(vertexRoom, chunk.vertexCount, 1024, kMaxChunkVertices),
                            grown(indexRoom, chunk.indexCount, 2048, 0xFFFFFFFFu / 4u));
            }
            uploadRest(chunk);
        }
        // Renderables made this frame take the palette and the parameters.
        auto const& palette = group->palette;
        if (!palette) {
            continue;
        }
        for (auto& chunkPtr : group->chunks) {
            for (auto const& renderable : chunkPtr->renderables) {
                if (renderable->getMesh() != nullptr) {
                    continue;
                }
                chunkPtr->mesh->addRenderable(renderable);
                renderable->setPrimitiveType(graphics::PrimitiveType::Triangles);
                renderable->setSolidOnly(palette->solidOnly);
                for (auto const& parameter : palette->parameters) {
                    renderable->setParameter(parameter.kind, parameter.value);
                }
                auto const& material = renderable->getMaterial();
                if (palette->styles) {
                    if (auto texture = palette->styles->getTexture(device)) {
                        material->addTexture(graphics::texture::TextureLayer::Diffuse, texture);
                    }
                }
                material->setParameter(graphics::material::MaterialType::DiffuseColor, kWhite);
            }
        }
    }
}

}  // namespace varmo::app::api::shape
