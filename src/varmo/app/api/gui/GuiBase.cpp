/*
 * Runs a GUI drawable: it packs the bitmaps of all root components into one texture, writes their
 * quads into one mesh and places each root through its renderable's shader parameters.
 * initialize() makes the shape, lets the subclass add roots, then runs the pass that invalidate()
 * repeats: components, screen size, view transform, sprite transform. Root i is drawn by
 * renderable i, so the order of roots matters. A layer and initialize() are needed before show(),
 * which enters the layer and starts the viewport listeners; hide() undoes both, and release()
 * hides before it lets go of the rest.
 */
#include "varmo/app/api/gui/GuiBase.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "varmo/app/AppObjectKey.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui {

namespace {

using graphics::effect::EffectParameterType;
using Vector2 = IGui::Vector2;
using Vector3f = math::algebra::Vector3T<float, float>;
using Vector4f = math::algebra::Vector4T<float, float>;

constexpr unsigned int kViewportChanged = 6;
constexpr unsigned int kVirtualViewportChanged = 7;
constexpr const char* kTag = "Z4rCore";

// p' = p + 2((p x u + w p) x u): the turn of the sprite shader.
Vector3f turned(Vector4f const& r, Vector3f const& p) {
    // Taking p first in the cross products turns the opposite way to the common u-first form: a
    // quarter turn about z, (0, 0, 0.707, 0.707), takes (1, 0, 0) to (0, -1, 0). The quaternion
    // has to be of unit length.
    Vector3f const u(r.x, r.y, r.z);
    return p + (p.cross(u) + p * r.w).cross(u) * 2.0f;
}

// One axis of the placement table: `origin` is the GUI's edge (0 near,
// 1 centre, 2 far), `component` the root's.
float placeOnAxis(int origin, int component, float start, float length, float offset, float size) {
    // The share is the part of the size that lies before the component's own origin, and the
    // result is where that origin goes. With start 0, length 1000, offset 10 and size 40, a
    // centred component lands at 30 from the near edge, 510 from the centre and 970 from the far
    // edge.
    float const share = component == 1 ? 0.5f : component == 2 ? 1.0f : 0.0f;
    switch (origin) {
        case 1:
            return start + 0.5f * length + offset + (share - 0.5f) * size;
        case 2:
            // The offset is subtracted here, so a positive one moves the component inward from the
            // far edge as it does from the near one.
            return start + length - offset - (1.0f - share) * size;
        default:
            return start + offset + share * size;
    }
}

}  // namespace

GuiBase::GuiBase(IAppEngine* engine, view::IRenderView* view, std::string name)
    : _renderView(view), _engine(engine), _layerKey(AppObjectKey::Next()), _name(std::move(name)) {}

// This neither leaves the layer nor detaches the viewport listeners, which hold a bare this.
// release() does both, so a shown GUI has to be released before it is destroyed.
GuiBase::~GuiBase() {
    _vertexData.reset();
    _viewportListener.reset();
    _virtualViewportListener.reset();
    _panelShape.reset();
    _rootComponents.clear();
    _texture.reset();
    _packedBitmap.reset();
}

std::string GuiBase::GenerateAutoId() {
    // One counter serves all GUIs, giving "gui:0", "gui:1" and so on. It has no lock, so calls
    // belong on one thread.
    static int counter = 0;
    char id[64];
    std::snprintf(id, sizeof(id), "gui:%d", counter++);
    return id;
}

// Pixels per point; without a view or device, as after release(), points count as pixels.
float GuiBase::getDisplayScale() const {
    auto* device = _renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr;
    return device != nullptr ? device->getInfo().densityRatio : 1.0f;
}

void GuiBase::needDrawing() const {
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

// Null before the panel is made and after release(), which is why the callers test it.
scene::mesh::IMesh* GuiBase::_mesh() const {
    if (!_panelShape || _panelShape->getMeshes().empty()) {
        return nullptr;
    }
    return _panelShape->getMeshes().front().get();
}

// An index out of range gives null. A renderable can outlast its root, so a result does not prove
// that the root is still there.
graphics::renderable::IRenderable* GuiBase::getRenderable(int index) const {
    auto* mesh = _mesh();
    if (mesh == nullptr || index < 0 || static_cast<std::size_t>(index) >= mesh->getRenderables().size()) {
        return nullptr;
    }
    return mesh->getRenderables()[static_cast<std::size_t>(index)].get();
}

std::shared_ptr<graphics::texture::ITexture> GuiBase::getTexture() const {
    // All roots share the one packed texture, so the first renderable can answer for them.
    auto* renderable = getRenderable(0);
    if (renderable == nullptr || !renderable->getMaterial()) {
        return nullptr;
    }
    return renderable->getMaterial()->getTexture(graphics::texture::TextureLayer::Diffuse);
}

void GuiBase::initialize() {
    if (_initialized) {
        return;
    }
    // Keeps the packed bitmaps apart: the texture is filtered linearly, and touching neighbours
    // would bleed into each other's edges.
    _packExecutor.setPadding(1);
    _makePanel();
    if (_panelShape) {
        _panelShape->setZOrder(_zOrder);
    }
    // Set before the hook, so a nested initialize() returns at once.
    _initialized = true;
    _doInitialize();
    _updateComponent();
    // Measured with the parameters already on the renderables, here the defaults from
    // _createRenderable, since the transforms are written in the next steps.
    _updateScreenSize();
    updateViewTransform();
    updateSpriteTransform();
    using Listener = base::event::EventListener;
    // The listeners are only made here; show() attaches them and hide() takes them off, so a
    // hidden GUI does not follow the viewport.
    _viewportListener = std::make_shared<Listener>([this](base::event::Event const& e) { onResize(e); });
    _virtualViewportListener = std::make_shared<Listener>([this](base::event::Event const& e) { onResize(e); });
}

void GuiBase::_makePanel() {
    // The new mesh has neither chunks nor buffers. Dropping the bitmap and zeroing the count makes
    // the next _updateComponent() create the texture, chunks and buffers afresh.
    _packedBitmap.reset();
    _allocatedQuadCount = 0;
    _setPanelShape(_createShape());
    if (!_panelShape) {
        return;
    }
    auto mesh = scene::factory::ShapeFactory::CreateMesh();
    _panelShape->addMesh(mesh);
    auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(physics::PhysicsModelType{1},
                                                                      physics::bound::BoundType{2});
    model->setRoot(_createBVH());
    mesh->setPhysicsModel(model);
    // Overrides whatever scale _setPanelShape took over from an earlier panel.
    _panelShape->setScale({1.0, 1.0, 1.0});
}

// The new shape takes over where the old one stood. A null shape leaves the old panel in place.
void GuiBase::_setPanelShape(ShapePtr const& shape) {
    if (!shape || shape == _panelShape) {
        return;
    }
    if (_panelShape) {
        shape->setPosition(_panelShape->getAbsolutePosition());
        shape->setOrientation(_panelShape->getAbsoluteOrientation());
        shape->setScale(_panelShape->getAbsoluteScale());
    }
    _panelShape = shape;
}

std::shared_ptr<graphics::renderable::IRenderable> GuiBase::_createRenderable() const {
    auto renderable = scene::factory::ShapeFactory::CreateRenderable();
    // The picking hierarchy reads these three from the first update on: a
    // renderable without them would have scale 0 and never be hit.
    renderable->setParameter(EffectParameterType::PixelTranslationScale, {0.0f, 0.0f, 1.0f, 1.0f});
    renderable->setParameter(EffectParameterType::PixelAnchor, {0.0f, 0.0f, 1.0f, 1.0f});
    renderable->setParameter(EffectParameterType::PixelRotation, {0.0f, 0.0f, 0.0f, 1.0f});
    // An empty index range draws nothing until _updateComponent() assigns the root's quads.
    renderable->setIndexLength(0);
    renderable->setIndexOffset(0);
    if (auto const& material = renderable->getMaterial()) {
        auto colour = material->getParameter(graphics::material::MaterialType::DiffuseColor);
        // Applies an alpha set before this renderable existed.
        colour.w = _alpha;
        material->setParameter(graphics::material::MaterialType::DiffuseColor, colour);
    }
    return renderable;
}

// Each quad takes 4 vertices and 6 indices, so 10 quads need 40 and 60. The index pattern depends
// on the quad count alone and is uploaded once here, while the vertex bytes are refilled on each
// pass. 16-bit indices reach 65536 vertices, which limits a GUI to 16384 quads.
void GuiBase::_makeGraphicsBuffer(unsigned int quadCount) {
    auto* mesh = _mesh();
    auto* device = _renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr;
    if (mesh == nullptr || device == nullptr) {
        return;
    }
    auto vertices = device->createVertexBuffer(graphics::buffer::VertexComponentPreset::GetP4N4(),
                                               graphics::BufferUsageType::StreamDraw, 4 * quadCount, true);
    _vertexData = std::make_shared<base::container::ByteArray>(vertices->getByteLength());
    auto indices = device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StreamDraw,
                                             6 * quadCount, true);
    auto indexData = std::make_shared<base::container::ByteArray>(indices->getByteLength());
    geometry::serialization::PrimitiveData::FillSpriteQuadIndices(indexData, quadCount);
    indices->upload(indexData, 0, 6 * quadCount);
    mesh->setIndices(indices);
    mesh->setVertices(vertices);
}

// Rebuilds everything that depends on the roots' content: renderables, packed texture, quads and
// pick chunks. It has to run again after roots are added, removed or changed, and invalidate()
// does that.
void GuiBase::_updateComponent() {
    auto* mesh = _mesh();
    if (mesh == nullptr) {
        return;
    }
    auto const rootCount = static_cast<int>(_rootComponents.size());
    // Guarantees a renderable for each root, which the indexing by root further down relies on.
    while (static_cast<int>(mesh->getRenderables().size()) < rootCount) {
        mesh->addRenderable(_createRenderable());
    }
    mesh->setRenderableMaxCount(rootCount);

    // Packing takes two rounds: the roots first register their bitmaps, and only after execute()
    // are the total size and the rectangles known for drawing.
    _packExecutor.reset();
    for (auto const& root : _rootComponents) {
        root->packBitmapResource(&_packExecutor);
    }
    _packExecutor.execute();

    auto const packedSize = _packExecutor.getSize();
    // Bitmap and texture are kept while the packed size stays the same, so a mere change of look
    // costs one upload.
    if (!_packedBitmap || _packedBitmap->getWidth() != packedSize.width ||
        _packedBitmap->getHeight() != packedSize.height) {
        _packedBitmap = std::make_shared<image::ImageData>(packedSize.width, packedSize.height,
                                                           image::PixelFormat::RGBA8888);
        _packedBitmap->fillColor(image::Color(0xFFFFFF00u));
        auto* device = _renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr;
        _texture = device == nullptr ? nullptr
                                     : device->createTexture2D(static_cast<int>(packedSize.width),
                                                               static_cast<int>(packedSize.height),
                                                               _packedBitmap->getPixelFormat(),
                                                               graphics::SamplerFilterType::Linear,
                                                               graphics::SamplerFilterType::Linear,
                                                               graphics::SamplerWrapType::ClampToEdge,
                                                               graphics::SamplerWrapType::ClampToEdge, false,
                                                               false, true);
    }

    auto const& rects = _packExecutor.getRects();
    // The index passes from root to root, so drawing has to visit the roots in the order they were
    // packed. If the first root uses two rectangles, the second starts at rectangle 2.
    unsigned int rectIndex = 0;
    for (auto const& root : _rootComponents) {
        rectIndex = root->drawBitmapResource(_packedBitmap, rects, rectIndex);
    }
    if (_texture) {
        _texture->upload(_packedBitmap);
    }

    unsigned int quads = 0;
    for (auto const& root : _rootComponents) {
        quads += root->getAllRectCount();
    }
    // Storage only grows. Going from 3 quads to 5 adds two chunks and replaces both buffers with
    // ones for 5; going back to 3 keeps them and uses less.
    if (quads > _allocatedQuadCount) {
        for (unsigned int k = _allocatedQuadCount; k < quads; ++k) {
            mesh->addChunk(scene::factory::ShapeFactory::CreateChunk(physics::bound::BoundType{2}));
        }
        _makeGraphicsBuffer(quads);
        _allocatedQuadCount = quads;
    }
    auto const& vertexBuffer = mesh->getVertices(graphics::buffer::VertexSemantic::Position);
    if (!vertexBuffer || !_vertexData) {
        return;
    }

    // Rewinds the vertex bytes, as each pass writes from the first quad on.
    _vertexData->setPosition(0);
    auto const& chunks = mesh->getChunks();
    auto const& renderables = mesh->getRenderables();
    unsigned int chunkIndex = 0;
    unsigned int quadCount = 0;
    std::vector<int> startChunks;
    startChunks.reserve(_rootComponents.size());
    for (std::size_t i = 0; i < _rootComponents.size(); ++i) {
        auto const& renderable = renderables[i];
        // The ranges follow from the running quad count, which updateVertexData advances. Roots of
        // 2 and 3 quads get offsets 0 and 12 and lengths 12 and 18.
        renderable->setIndexOffset(6 * quadCount);
        if (auto const& material = renderable->getMaterial()) {
            // The texture may have been replaced above, so the old one is taken off before the
            // current one goes on.
            material->removeTexture(graphics::texture::TextureLayer::Diffuse);
            material->addTexture(graphics::texture::TextureLayer::Diffuse, _texture);
        }
        // Remembered for the hierarchy, because roots can take different numbers of chunks and the
        // start cannot be worked out from the root's index.
        startChunks.push_back(static_cast<int>(chunkIndex));
        _rootComponents[i]->updateVertexData(static_cast<int>(i), _vertexData, chunks, chunkIndex, quadCount);
        renderable->setIndexLength(6 * quadCount - renderable->getIndexOffset());
    }
    // Renderables are never removed: those of removed roots draw nothing
    // rather than their old quads.
    for (std::size_t i = _rootComponents.size(); i < renderables.size(); ++i) {
        renderables[i]->setIndexLength(0);
    }
    // Chunks past those taken in this pass (a component hidden or no longer
    // collisionable) keep no pick box: the hierarchy still reads the first
    // chunk of a root that has none of its own.
    for (std::size_t k = chunkIndex; k < chunks.size(); ++k) {
        chunks[k]->setIndexOffset(0);
        chunks[k]->setIndexLength(0);
        chunks[k]->setId({});
        if (auto const& bound = chunks[k]->getBound()) {
            bound->reset();
        }
    }
    // Only the quads written in this pass are uploaded, not the whole capacity.
    vertexBuffer->upload(_vertexData, 0, 4 * quadCount);
    mesh->setChunkMaxCount(static_cast<int>(chunkIndex));
    _updateBVH(startChunks);
}

// Finds the box around all roots as they appear on screen. The size stays 0 by 0 when there is no
// mesh, no root or a mismatch in counts.
void GuiBase::_updateScreenSize() {
    _screenSize = {0u, 0u};
    auto* mesh = _mesh();
    if (mesh == nullptr) {
        return;
    }
    auto const& renderables = mesh->getRenderables();
    if (static_cast<std::size_t>(mesh->getRenderableCount()) != _rootComponents.size()) {
        common::log2Error(kTag, "cannot calculate gui screen size. [Gui component count != renderable count]");
        return;
    }
    // The limits start inside out, so if no root contributes a corner min stays above max and the
    // check after the loop returns.
    Vector2 min(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    Vector2 max(std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest());
    for (std::size_t i = 0; i < _rootComponents.size() && i < renderables.size(); ++i) {
        auto const& root = _rootComponents[i];
        auto const& renderable = renderables[i];
        if (!root || !renderable) {
            continue;
        }
        Vector2 const& a = root->getMinPoint();
        Vector2 const& b = root->getMaxPoint();
        Vector4f const& r = renderable->getParameter(EffectParameterType::PixelRotation);
        Vector4f const& t = renderable->getParameter(EffectParameterType::PixelTranslationScale);
        Vector4f const& anchor = renderable->getParameter(EffectParameterType::PixelAnchor);
        // After a turn any of the four corners can be the outermost, so two opposite ones are not
        // enough.
        for (Vector2 const& corner : {a, b, Vector2(a.x, b.y), Vector2(b.x, a.y)}) {
            // As the sprite shader: the corner turns about the component's
            // own origin, the translation is added unturned.
            Vector3f const p = turned(r, Vector3f(corner.x, corner.y, 0.0f));
            // Scale, translation and anchor apply in this order: an unturned corner at 10 with
            // scale 2, translation 100 and anchor 5 ends at 125.
            Vector2 const s((p.x * t.z + t.x) * anchor.z + anchor.x, (p.y * t.w + t.y) * anchor.w + anchor.y);
            min = {std::min(min.x, s.x), std::min(min.y, s.y)};
            max = {std::max(max.x, s.x), std::max(max.y, s.y)};
        }
    }
    if (min.x > max.x || min.y > max.y) {
        return;
    }
    // The cast drops the fraction, so a width of 40.7 becomes 40.
    _screenSize = {static_cast<unsigned int>(std::abs(max.x - min.x)),
                   static_cast<unsigned int>(std::abs(max.y - min.y))};
    _updateAnchor(min);
}

IGui::Vector2 GuiBase::_getViewPositionFromOrigin(Vector2 const& position, LayoutInfo componentOrigin,
                                                  Vector2 const& componentSize) const {
    // The position is in points and is scaled here, while the component size is used as given. At
    // density 2 an offset of 10 becomes 20 pixels.
    float const s = getDisplayScale();
    Vector2 const p = position * s;
    auto const viewport = _renderView != nullptr ? _renderView->getVirtualViewport().getRectangle()
                                                 : base::toolkit::RectangleT<int>::Zero();
    auto const& origin = _viewTransform.origin;
    return {placeOnAxis(static_cast<int>(origin.horizontal), static_cast<int>(componentOrigin.horizontal),
                        static_cast<float>(viewport.x), static_cast<float>(viewport.width), p.x, componentSize.x),
            placeOnAxis(static_cast<int>(origin.vertical), static_cast<int>(componentOrigin.vertical),
                        static_cast<float>(viewport.y), static_cast<float>(viewport.height), p.y,
                        componentSize.y)};
}

// Placement uses the origin and size of the first root alone, and the zero step puts all
// renderables at that same point.
void GuiBase::updateViewTransform() {
    if (_mesh() == nullptr || _rootComponents.empty()) {
        return;
    }
    auto const& root = _rootComponents.front();
    _placeRenderables(_getViewPositionFromOrigin(_viewTransform.position, root->getOrigin(), root->getViewSize()),
                      Vector2{0.0f, 0.0f});
}

// The start is already in pixels but the step is in points. With density 2, start y 50 and step y
// 20, three renderables go to 50, 90 and 130.
void GuiBase::_placeRenderables(Vector2 const& start, Vector2 const& step) {
    auto* mesh = _mesh();
    if (mesh == nullptr) {
        return;
    }
    float const s = getDisplayScale();
    Vector2 const a = _viewTransform.anchor * s;
    auto const& q = _viewTransform.orientation;
    Vector2 t = start;
    for (auto const& renderable : mesh->getRenderables()) {
        renderable->setParameter(EffectParameterType::PixelTranslationScale,
                                 {t.x, t.y, _viewTransform.scale.x, _viewTransform.scale.y});
        renderable->setParameter(EffectParameterType::PixelAnchor, {a.x, a.y, 1.0f, 1.0f});
        renderable->setParameter(EffectParameterType::PixelRotation, {q.x, q.y, q.z, q.w});
        t = t + step * s;
    }
}

// The value is stored even without a mesh, so renderables made later pick it up. This asks for no
// frame by itself.
void GuiBase::setAlpha(float alpha) {
    _alpha = alpha;
    auto* mesh = _mesh();
    if (mesh == nullptr) {
        return;
    }
    for (auto const& renderable : mesh->getRenderables()) {
        auto const& material = renderable->getMaterial();
        if (!material) {
            continue;
        }
        auto colour = material->getParameter(graphics::material::MaterialType::DiffuseColor);
        colour.w = alpha;
        material->setParameter(graphics::material::MaterialType::DiffuseColor, colour);
    }
}

void GuiBase::invalidate() {
    _updateComponent();
    _updateScreenSize();
    updateViewTransform();
    updateSpriteTransform();
    // A component's new look (a button pressed under a still finger) has no
    // other frame to show in.
    needDrawing();
}

// Only the placement depends on the viewport, so nothing is packed again. The subclass hook runs
// last and finds the transforms up to date.
void GuiBase::onResize(base::event::Event const&) {
    updateViewTransform();
    updateSpriteTransform();
    needDrawing();
    _doOnResize();
}

void GuiBase::_addToLayer() {
    if (_layer != nullptr && _panelShape) {
        _layer->addShape(_layerKey, _panelShape);
    }
}

void GuiBase::_removeFromLayer() {
    if (_layer != nullptr) {
        _layer->removeShape(_layerKey);
    }
}

// Without a layer or before initialize() the call has no effect and is not remembered, so it has
// to be repeated later.
void GuiBase::show() {
    if (_shown || _layer == nullptr || !_initialized) {
        return;
    }
    _shown = true;
    _addToLayer();
    if (_renderView != nullptr) {
        _renderView->addEventListener(kViewportChanged, _viewportListener);
        _renderView->addEventListener(kVirtualViewportChanged, _virtualViewportListener);
    }
    _doShow();
    // A clickable flag set while hidden takes effect here.
    if (_clickable) {
        _doClickable();
    }
    // The viewport may have changed while no listener was attached.
    updateViewTransform();
    needDrawing();
}

void GuiBase::hide() {
    if (!_shown || _layer == nullptr || !_initialized) {
        return;
    }
    _shown = false;
    // The hook runs while the shape is still in the layer, mirroring show(), where it runs after
    // the shape has entered.
    _doHide();
    _removeFromLayer();
    if (_renderView != nullptr) {
        _renderView->removeEventListener(kViewportChanged, _viewportListener);
        _renderView->removeEventListener(kVirtualViewportChanged, _virtualViewportListener);
    }
    if (_clickable) {
        _doUnclickable();
    }
    needDrawing();
}

void GuiBase::setZOrder(int zOrder) {
    // Kept for initialize(), which passes it to the panel if there is none yet.
    _zOrder = zOrder;
    if (!_panelShape) {
        return;
    }
    _panelShape->setZOrder(zOrder);
    if (_shown) {
        // The ordered layer sorts on entry.
        _removeFromLayer();
        _addToLayer();
    }
}

void GuiBase::setClickable(bool clickable) {
    // The hooks run only on a real change while shown, so listeners are not added twice. Otherwise
    // just the flag changes, and show() acts on it.
    if (_shown && clickable != _clickable) {
        if (clickable) {
            _doClickable();
        } else {
            _doUnclickable();
        }
    }
    _clickable = clickable;
}

void GuiBase::release() {
    if (!_initialized || _renderView == nullptr) {
        return;
    }
    // Comes first because hide() needs the layer, the view and the initialized flag, and
    // subclasses detach listeners from components that must still exist.
    hide();
    for (auto const& root : _rootComponents) {
        root->release();
    }
    _rootComponents.clear();
    _panelShape.reset();
    clearListeners();
    _layer = nullptr;
    _initialized = false;
    _doRelease();
    // Cleared last, so _doRelease() can still use the view and the engine.
    _renderView = nullptr;
    _engine = nullptr;
}

// Adding to an initialized GUI draws nothing yet: the root gets its renderable and quads at the
// next invalidate().
void GuiBase::addRootComponent(ComponentPtr const& component) {
    if (!component) {
        return;
    }
    component->setIndex(static_cast<int>(_rootComponents.size()));
    _rootComponents.push_back(component);
}

// An unknown component is ignored. The quads of a removed one stay in the mesh until invalidate()
// rebuilds it.
void GuiBase::removeRootComponent(ComponentPtr const& component) {
    auto const found = std::find(_rootComponents.begin(), _rootComponents.end(), component);
    if (found == _rootComponents.end()) {
        return;
    }
    (*found)->release();
    _rootComponents.erase(found);
}

// Looks at the roots alone, whereas findComponent asks each root to search its own tree; both
// return the first match in root order, or null.
GuiBase::ComponentPtr GuiBase::getRootComponent(std::string const& id) const {
    for (auto const& root : _rootComponents) {
        if (root->getId() == id) {
            return root;
        }
    }
    return nullptr;
}

GuiBase::ComponentPtr GuiBase::findComponent(std::string const& id) const {
    for (auto const& root : _rootComponents) {
        if (auto found = root->findComponent(id)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace varmo::app::api::gui
