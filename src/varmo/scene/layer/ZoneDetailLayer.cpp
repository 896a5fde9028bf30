/*
 * Loads and draws the tiles of one zone detail, and lets the tiles of the previous one fade out
 * beside them. Enabling needs both ids, which go into each tile address; addShape then files a
 * stencil for each tile that has meshes. Disabling moves the shown tiles into _fadeOutShapes and
 * their stencils into _pendingStencils, and the next enable files those stencils again under a
 * suffixed id. From then on onUpdate lowers the alpha once per scene update until a tile is
 * finished and _endFadeOut takes back what the fade had registered. The usual order is therefore
 * disable, set the new ids, enable.
 */
#include "varmo/scene/layer/ZoneDetailLayer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "varmo/base/functional/Delegate.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/label/StencilGeometry.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/terrain/QuadTileSystemBase.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::layer {

namespace {

using graphics::material::MaterialType;

// Adds delta to the alpha of every renderable of the mesh; answers whether
// any was written, and the last alpha written.
bool AddAlpha(mesh::IMesh const& mesh, float delta, float* last) {
    bool wrote = false;
    for (auto const& renderable : mesh.getRenderables()) {
        if (!renderable || !renderable->getMaterial()) {
            continue;
        }
        auto& material = *renderable->getMaterial();
        auto colour = material.getParameter(MaterialType::DiffuseColor);
        colour.w += delta;
        material.setParameter(MaterialType::DiffuseColor, colour);
        *last = colour.w;
        wrote = true;
    }
    return wrote;
}

// Full alpha again, the other colour components kept.
void RestoreAlpha(mesh::IMesh const& mesh) {
    for (auto const& renderable : mesh.getRenderables()) {
        if (!renderable || !renderable->getMaterial()) {
            continue;
        }
        auto& material = *renderable->getMaterial();
        auto colour = material.getParameter(MaterialType::DiffuseColor);
        colour.w = 1.0f;
        material.setParameter(MaterialType::DiffuseColor, colour);
    }
}

// Zone and detail ids reach the address from tile data through the host: an
// id that could leave its path segment or start a query is refused.
bool IsSegmentSafe(std::string const& id) {
    // The percent sign is refused because an escaped slash or dot would otherwise get past the
    // plain character checks. An id such as "b1_f2" passes, while "..", "a/b" and "a?b" do not.
    return id != "." && id != ".." && id.find_first_of("/\\?#%") == std::string::npos;
}

}  // namespace

ZoneDetailLayer::ZoneDetailLayer(view::IRenderView* view)
    : _renderView(view),
      _updateListener(base::functional::MakeDelegate<void(base::event::Event const&)>(
          [this](base::event::Event const& event) { onUpdate(event); })) {}

ZoneDetailLayer::~ZoneDetailLayer() {
    // The view keeps the listener of an enabled layer, which names this one.
    if (_renderView != nullptr) {
        _renderView->removeEventListener(view::RenderViewSceneUpdated, _updateListener);
    }
}

std::shared_ptr<scene::label::ILabelManager> ZoneDetailLayer::_labelManager() const {
    return _renderView != nullptr ? _renderView->getLabelManager() : nullptr;
}

IW8qSubLayer* ZoneDetailLayer::_vectorSubLayer(std::string const& name) {
    // Looked up with find, because operator[] would insert a null entry for an unknown name, and
    // isValid() takes a non-empty table as a sign that the style is loaded.
    auto const found = _subLayerTable.find(name);
    if (found == _subLayerTable.end() || found->second == nullptr || found->second->getW8qType() != 0) {
        return nullptr;
    }
    return found->second;
}

// Call this after disabling and before enabling: _doDisable clears both ids, so ids set while the
// old detail is still shown are lost when it is hidden, and the next enable is then ignored.
void ZoneDetailLayer::setDetailZoneId(std::string const& zoneId, std::string const& detailId) {
    _zoneId = zoneId;
    _detailId = detailId;
}

void ZoneDetailLayer::setEnable(bool enable) {
    if (enable && (_zoneId.empty() || _detailId.empty())) {
        return;
    }
    W8qLayer::setEnable(enable);
}

// Level 5, column 3, row 7 of a layer "detail" gives "detail5_3_7". The fading copy of the same
// tile is filed as "detail5_3_7_fo", so the old and the new stencil of one tile can exist side by
// side.
std::string ZoneDetailLayer::_getId(terrain::TileKey const& key) const {
    return _id + std::to_string(terrain::GetLevel(key)) + "_" + std::to_string(terrain::GetColumn(key)) + "_" +
           std::to_string(terrain::GetRow(key));
}

base::io::Uri ZoneDetailLayer::_makeUri(terrain::TileKey const& key) const {
    auto const& data = _tileUriFuncData;
    if (data.templates.empty()) {
        common::log2Warn(common::kTagCore, "detail-zone layer %s has no address template", _id.c_str());
        return {};
    }
    if (!IsSegmentSafe(_zoneId) || !IsSegmentSafe(_detailId)) {
        common::log2Warn(common::kTagCore, "detail-zone layer %s: refused zone or detail id", _id.c_str());
        return {};
    }
    std::string address = data.templates.front();
    // A negative offset becomes 0 before the cast, which would otherwise turn it into a huge
    // position.
    auto const from = static_cast<std::size_t>(std::max(data.searchOffset, 0));
    terrain::ReplacePlaceholder(address, "[y]", from, std::to_string(terrain::GetRow(key)));
    terrain::ReplacePlaceholder(address, "[x]", from, std::to_string(terrain::GetColumn(key)));
    terrain::ReplacePlaceholder(address, "[z]", from, std::to_string(terrain::GetLevel(key)));
    // The ids go in after the row, column and level, so a text like "[x]" inside an id is not
    // taken for a placeholder of the template.
    terrain::ReplacePlaceholder(address, "[detail]", from, _detailId);
    terrain::ReplacePlaceholder(address, "[zone]", from, _zoneId);
    try {
        return base::io::Uri(address + data.suffix + _cacheKey);
    } catch (std::out_of_range const&) {
        common::log2Warn(common::kTagCore, "detail-zone layer %s: unusable address %s", _id.c_str(), address.c_str());
        return {};
    }
}

content::LoadingOption ZoneDetailLayer::makeLoadingOption(terrain::TileKey const& key) const {
    return _makeLoadingOption(key, _makeUri(key));
}

// Copies the tile's ground area into absolute coordinates, since chunk vertices are relative to
// the shape. Each x and y is multiplied by the shape's scale and moved by its position: a vertex
// at 0.5 with scale 100 and position 1000 lands at 1050. The z value is dropped, and the shape's
// orientation is not applied.
ZoneDetailLayer::StencilPtr ZoneDetailLayer::_makeStencil(terrain::TileKey const& key,
                                                          node::shape::IShape const& shape) const {
    using Vector2 = math::algebra::Vector2T<double, double>;
    auto const& position = shape.getAbsolutePosition();
    auto const& scale = shape.getAbsoluteScale();
    Vector2 const p(position.x, position.y);
    Vector2 const s(scale.x, scale.y);

    auto geometry = std::make_shared<scene::label::StencilGeometry>();
    geometry->layerId = _id;
    geometry->tileKey = key;
    std::vector<Vector2> points;
    for (auto const& mesh : shape.getMeshes()) {
        if (!mesh) {
            continue;
        }
        for (auto const& chunk : mesh->getChunks()) {
            if (!chunk) {
                continue;
            }
            auto area = std::make_shared<scene::label::StencilGeometryChunk>();
            if (auto const& bound = chunk->getBound()) {
                area->box.min = Vector2(bound->getMin().x, bound->getMin().y) * s + p;
                area->box.max = Vector2(bound->getMax().x, bound->getMax().y) * s + p;
            }
            points.clear();
            for (auto const& vertex : chunk->getVertices()) {
                points.push_back(Vector2(static_cast<double>(vertex.x), static_cast<double>(vertex.y)) * s + p);
            }
            auto const& indices = chunk->getIndices();
            // Three indices make one triangle, and leftover ones are ignored: seven indices give
            // two triangles. Writing the test as i + 2 < size also keeps an empty list from
            // wrapping below zero.
            for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
                // Indices come from tile bytes: one past this chunk's
                // vertices drops its triangle.
                if (indices[i] >= points.size() || indices[i + 1] >= points.size() ||
                    indices[i + 2] >= points.size()) {
                    continue;
                }
                area->triangles.emplace_back(points[indices[i]], points[indices[i + 1]], points[indices[i + 2]]);
            }
            // A chunk left without triangles is not filed, even when it has a bound.
            if (!area->triangles.empty()) {
                geometry->chunks.push_back(std::move(area));
            }
        }
    }
    return geometry;
}

void ZoneDetailLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    auto const fading = _fadeOutShapes.find(key);
    // Only the very same shape object ends its fade here; a different shape for the key leaves the
    // old one fading. This has to come before the base call, because ending the fade takes the
    // shape's meshes out of the vector sub-layers by key and shape, and would also take out what
    // had just been added for them.
    if (fading != _fadeOutShapes.end() && fading->second == shape) {
        _removeFadeOutShape(key);
    }
    W8qLayer::addShape(key, shape);
    if (!shape || shape->getMeshes().empty()) {
        return;
    }
    if (auto const labels = _labelManager()) {
        labels->addStencilGeometry(_getId(key), _makeStencil(key, *shape));
    }
}

void ZoneDetailLayer::removeShape(terrain::TileKey const& key) {
    // Only the live stencil goes here. A fading copy has the suffixed id and stays until
    // _endFadeOut.
    if (auto const labels = _labelManager()) {
        labels->removeStencilGeometry(_getId(key));
    }
    W8qLayer::removeShape(key);
}

void ZoneDetailLayer::extractVisibleShape(traverser::ShapeCollectorTable* collectors) {
    // A disabled layer draws nothing, so tiles that _doDisable set fading are seen again only once
    // the layer is enabled for the next detail.
    if (!_enable || !_visible) {
        return;
    }
    W8qLayer::extractVisibleShape(collectors);
    for (auto const& [key, shape] : _fadeOutShapes) {
        _shapeCollector->addShapes(shape);
    }
}

void ZoneDetailLayer::_doEnable() {
    if (auto const labels = _labelManager()) {
        // The stencils of the outgoing tiles return under their suffixed ids before the base class
        // enables the layer. Without a label manager they are simply dropped by the clear below.
        for (auto const& [id, geometry] : _pendingStencils) {
            labels->addStencilGeometry(id, geometry);
        }
    }
    _pendingStencils.clear();
    W8qLayer::_doEnable();
    if (_renderView != nullptr) {
        _renderView->addEventListener(view::RenderViewSceneUpdated, _updateListener);
    }
}

// Turns the shown tiles into fading ones. The steps depend on their order: older fades end first,
// the tiles and stencils are noted next, and only then does the base class disable the layer.
void ZoneDetailLayer::_doDisable() {
    // Fades of an earlier detail end now, so just one set is fading at a time. Otherwise the
    // assignment by key further down could replace a shape whose alpha and sub-layer entries had
    // not been put back.
    _clearFadeOutShape();
    // A copy, because the loop after the base call still needs the tiles, whatever that call does
    // to _contentTiles.
    ContentTiles const shown = _contentTiles;
    _pendingStencils.clear();
    if (auto const labels = _labelManager()) {
        auto const& table = labels->getStencilGeoemtryTable();
        for (auto const& [key, shape] : shown) {
            auto const id = _getId(key);
            auto const found = table.find(id);
            if (found != table.end()) {
                // Stencils are picked up while they are still filed under their live ids, which
                // removeShape takes out of the label manager.
                _pendingStencils.emplace(id + _fadeOutSuffix, found->second);
            }
        }
    }
    W8qLayer::_doDisable();
    for (auto const& [key, shape] : shown) {
        if (!shape || shape->getMeshes().empty()) {
            continue;
        }
        _fadeOutShapes[key] = shape;
        for (auto const& mesh : shape->getMeshes()) {
            if (!mesh) {
                continue;
            }
            if (auto* const subLayer = _vectorSubLayer(mesh->getName())) {
                // The meshes are registered with their vector sub-layers after the base class has
                // disabled the layer, so that they can go on being drawn while they fade.
                // _endFadeOut is the counterpart that removes them.
                subLayer->addMesh(key, shape.get(), mesh.get());
            }
        }
    }
    if (_renderView != nullptr) {
        _renderView->removeEventListener(view::RenderViewSceneUpdated, _updateListener);
    }
    // Each enable needs a fresh pair of ids, since setEnable(true) does nothing while one of them
    // is empty.
    _zoneId.clear();
    _detailId.clear();
}

void ZoneDetailLayer::onUpdate(base::event::Event const&) {
    if (_fadeOutShapes.empty() || _renderView == nullptr) {
        return;
    }
    // The rate is negative, so delta lowers the alpha. A tick of 16 ms gives -0.048, and a tile
    // starting at 1.0 reaches the end alpha of 0.1 at the 19th step, with 0.088.
    float const delta = static_cast<float>(_renderView->getTickMilliseconds()) * _fadeOutRate;
    std::vector<terrain::TileKey> finished;
    for (auto const& [key, shape] : _fadeOutShapes) {
        bool done = false;
        for (auto const& mesh : shape->getMeshes()) {
            float alpha = 1.0f;
            if (mesh && AddAlpha(*mesh, delta, &alpha)) {
                // The last mesh that had an alpha to write decides whether the tile is finished;
                // meshes without a material leave the answer as it was.
                done = _fadeOutOption.endAlpha >= alpha;
            }
        }
        if (done) {
            finished.push_back(key);
        }
    }
    // Finished tiles are removed after the loop, because erasing an entry while the map is being
    // walked would invalidate the loop's iterator.
    for (auto const& key : finished) {
        _removeFadeOutShape(key);
    }
    // Asked for on the closing step as well, so that a frame without the finished tiles gets
    // drawn.
    _renderView->needDrawingAtNextFrame();
}

void ZoneDetailLayer::_endFadeOut(terrain::TileKey const& key, node::shape::IShape const& shape) {
    for (auto const& mesh : shape.getMeshes()) {
        if (!mesh) {
            continue;
        }
        if (auto* const subLayer = _vectorSubLayer(mesh->getName())) {
            subLayer->removeMesh(key, &shape);
        }
        // The same shape object can come back through addShape, and would otherwise be shown at
        // the low alpha its fade ended with.
        RestoreAlpha(*mesh);
    }
    if (auto const labels = _labelManager()) {
        labels->removeStencilGeometry(_getId(key) + _fadeOutSuffix);
    }
}

void ZoneDetailLayer::_removeFadeOutShape(terrain::TileKey const& key) {
    auto const found = _fadeOutShapes.find(key);
    if (found == _fadeOutShapes.end()) {
        return;
    }
    // Copied out before the erase, which destroys the map's own pointer, because _endFadeOut still
    // needs the shape.
    auto const shape = found->second;
    _fadeOutShapes.erase(found);
    _endFadeOut(key, *shape);
}

void ZoneDetailLayer::_clearFadeOutShape() {
    // _endFadeOut does not touch the map, so it can be called while walking it; the entries go
    // together afterwards.
    for (auto const& [key, shape] : _fadeOutShapes) {
        _endFadeOut(key, *shape);
    }
    _fadeOutShapes.clear();
    if (_renderView != nullptr) {
        _renderView->needDrawingAtNextFrame();
    }
}

void ZoneDetailLayer::release() {
    // Disabling inside turns the shown tiles into fade-outs; they end at once.
    W8qLayer::release();
    _clearFadeOutShape();
    // A stencil left here would be filed by a later enable for a tile that is no longer fading,
    // and nothing would then remove it.
    _pendingStencils.clear();
}

}  // namespace varmo::scene::layer
