/*
 * Finds the zone the user is looking at and reports when it changes. As tiles come and go,
 * addShape and removeShape keep two tables in step: the zone boxes of each tile, and the details
 * and links of each zone, counted by how many chunks name it. After each drawn frame onPostDraw
 * projects the boxes, keeps those that meet a scaled part of the viewport and picks the one
 * nearest to the camera's ground point. The current zone is remembered between frames, so events
 * go out only on a change, the left event before the entered one.
 */
#include "varmo/scene/layer/ZoneLayer.h"

#include <algorithm>
#include <limits>

#include "varmo/base/functional/Delegate.h"
#include "varmo/common/StringUtils.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::layer {

namespace {

constexpr std::uint32_t kZoneEntered = 0;
constexpr std::uint32_t kZoneLeft = 1;
constexpr char kZoneTag[] = "zone";

// Calls fn(chunk) for every chunk of the shape tagged as a zone, meshes and
// chunks in order.
template <class Fn>
void ForEachZoneChunk(node::shape::IShape const& shape, Fn&& fn) {
    for (auto const& mesh : shape.getMeshes()) {
        if (!mesh) {
            continue;
        }
        for (auto const& chunk : mesh->getChunks()) {
            if (chunk && chunk->getTagInfo(0) == kZoneTag) {
                fn(*chunk);
            }
        }
    }
}

// Links are "key,zone,detail" separated by "|"; any other number of fields
// makes no link.
std::map<std::string, std::vector<LinkingInfo>> ParseLinkings(std::string const& text) {
    std::map<std::string, std::vector<LinkingInfo>> linkings;
    std::vector<std::string> items;
    common::StringUtils::Tokenize(&items, text, "|");
    std::vector<std::string> fields;
    for (auto const& item : items) {
        fields.clear();
        common::StringUtils::Tokenize(&fields, item, ",");
        if (fields.size() == 3) {
            linkings[fields[0]].push_back({fields[1], fields[2]});
        }
    }
    return linkings;
}

int MaxLevelOf(view::IRenderView const* view) {
    // Answers 0 while the view, its scene manager or its terrain is missing.
    if (view == nullptr || !view->getSceneManager() || !view->getSceneManager()->getTerrain()) {
        return 0;
    }
    return view->getSceneManager()->getTerrain()->getOption().maxLevel;
}

}  // namespace

// The scale table gets two entries more than the maximum level, all 1.0: a maximum of 20 gives the
// indices 0 to 21. With no terrain, or a negative maximum, there are still two entries, and the
// clamp in onPostDraw relies on the table never being empty.
ZoneLayer::ZoneLayer(view::IRenderView* view)
    : _zoneEnteredEvent(this, kZoneEntered),
      _zoneLeftEvent(this, kZoneLeft),
      _renderView(view),
      _postDrawListener(base::functional::MakeDelegate<void(base::event::Event const&)>(
          [this](base::event::Event const& event) { onPostDraw(event); })),
      _zoneScales(static_cast<std::size_t>(std::max(MaxLevelOf(view), 0)) + 2, Vector2(1.0, 1.0)) {}

ZoneLayer::~ZoneLayer() {
    // The view keeps the listener of an enabled layer, which names this one.
    if (_renderView != nullptr) {
        _renderView->removeEventListener(view::RenderViewPostDraw, _postDrawListener);
    }
}

void ZoneLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    W8qLayer::addShape(key, shape);
    if (!shape) {
        return;
    }
    // Chunk bounds are relative to the shape, so they are scaled and moved into absolute
    // coordinates once here and not on every frame.
    auto const& scale = shape->getAbsoluteScale();
    auto const& position = shape->getAbsolutePosition();
    ForEachZoneChunk(*shape, [&](physics::chunk::IChunk const& chunk) {
        auto const& zoneId = chunk.getId();
        Box box;
        if (auto const& bound = chunk.getBound()) {
            box.min = bound->getMin() * scale + position;
            box.max = bound->getMax() * scale + position;
        }
        // A zone cut by tile borders gets one box per chunk but a single ZoneInfo. If two tiles
        // hold one chunk each of a zone, refCount is 2, and the zone's details stay until both
        // tiles are gone. The details and links are read from the first chunk that arrives; later
        // ones only raise the count.
        _zoneBounds[key].push_back({zoneId, box});
        auto const found = _zoneInfos.find(zoneId);
        if (found != _zoneInfos.end()) {
            ++found->second.refCount;
            return;
        }
        ZoneInfo info;
        common::StringUtils::Tokenize(&info.details, chunk.getTagInfo(1), "|");
        info.linkings = ParseLinkings(chunk.getTagInfo(2));
        info.refCount = 1;
        _zoneInfos.emplace(zoneId, std::move(info));
    });
}

void ZoneLayer::removeShape(terrain::TileKey const& key) {
    // The held shape tells which zones to count down, so it is read before the base call at the
    // end, which is handed the key for removal. A key that is not held has nothing to count.
    auto const held = _contentTiles.find(key);
    if (held == _contentTiles.end()) {
        W8qLayer::removeShape(key);
        return;
    }
    _zoneBounds.erase(key);
    if (held->second) {
        ForEachZoneChunk(*held->second, [&](physics::chunk::IChunk const& chunk) {
            auto const found = _zoneInfos.find(chunk.getId());
            if (found == _zoneInfos.end()) {
                return;
            }
            if (found->second.refCount <= 1) {
                _zoneInfos.erase(found);
            } else {
                --found->second.refCount;
            }
        });
    }
    W8qLayer::removeShape(key);
}

void ZoneLayer::setZoneScale(int level, Vector2 const& scale) {
    // Two limits apply: the terrain's maximum level as it is now, and the table size, which stays
    // as it was at construction. A level outside either one is ignored.
    if (level < 0 || level > MaxLevelOf(_renderView) || static_cast<std::size_t>(level) >= _zoneScales.size()) {
        return;
    }
    _zoneScales[static_cast<std::size_t>(level)] = scale;
}

void ZoneLayer::addZoneDetailLayer(std::shared_ptr<IZoneDetail> const& detailLayer) {
    _detailLayer = detailLayer;
    if (_detailLayer) {
        // The minimum level is copied at this moment; a later change in the detail layer is seen
        // only after it is added again.
        _detailZoneMinLevel = _detailLayer->getDetailMinLevel();
    }
}

void ZoneLayer::_doEnable() {
    W8qLayer::_doEnable();
    // Starting without a current zone makes the next post-draw pass report the zone in view as
    // entered, even if it was the last one before the layer was disabled.
    _currentZoneId.clear();
    _currentDetailId.clear();
    if (_renderView != nullptr) {
        _renderView->addEventListener(view::RenderViewPostDraw, _postDrawListener);
    }
    _zoneEnteredEvent.zoneType = _id;
    _zoneLeftEvent.zoneType = _id;
}

void ZoneLayer::_doDisable() {
    // The left event goes out before the base class disables the layer, so an entered zone is also
    // reported as left when the layer is switched off.
    _dispatchRemovalEvent();
    W8qLayer::_doDisable();
    if (_renderView != nullptr) {
        _renderView->removeEventListener(view::RenderViewPostDraw, _postDrawListener);
    }
}

void ZoneLayer::_dispatchRemovalEvent() {
    // With no current zone there is nothing to leave. Since the ids are cleared after the
    // dispatch, onPostDraw can call this on every frame and the event is still sent once per
    // entered zone.
    if (_currentZoneId.empty()) {
        return;
    }
    _zoneLeftEvent.zoneId = _currentZoneId;
    _zoneLeftEvent.zoneDetailId = _currentDetailId;
    dispatch(_zoneLeftEvent);
    _currentZoneId.clear();
    _currentDetailId.clear();
}

void ZoneLayer::onPostDraw(base::event::Event const&) {
    auto const tiles = _terrain ? _terrain->getTileSystem() : nullptr;
    if (!tiles || _renderView == nullptr || !_renderView->getSceneManager()) {
        return;
    }
    int const level = tiles->getCurrentLevel();
    // Being too far out, having no zones loaded or having no usable detail layer all count as
    // looking at no zone, so a current one is left.
    if (level < _detailZoneMinLevel || _zoneInfos.empty() || !_detailLayer || !_detailLayer->isValid()) {
        _dispatchRemovalEvent();
        return;
    }
    auto const& camera = _renderView->getSceneManager()->getCamera();
    if (!camera) {
        return;
    }
    auto ground = camera->getAbsolutePosition();
    // Distances are taken from the point on the ground plane under the camera, so its height does
    // not add to them.
    ground.z = 0.0;
    auto const& orientation = camera->getAbsoluteOrientation();

    auto const& rectangle = _renderView->getVirtualViewport().getRectangle();
    Vector2 lower(rectangle.x, rectangle.y);
    Vector2 upper(static_cast<double>(rectangle.x) + rectangle.width,
                  static_cast<double>(rectangle.y) + rectangle.height);
    // A level past the table takes the nearest entry.
    auto const index = static_cast<std::size_t>(std::clamp(level, 0, static_cast<int>(_zoneScales.size()) - 1));
    auto const& zoneScale = _zoneScales[index];
    // The viewport rectangle is scaled about its middle: 0 to 800 with a scale of 0.5 becomes 200
    // to 600, so a zone has to reach the inner half. A scale of 1.0 keeps the whole viewport.
    Vector2 const middle = (lower + upper) * 0.5;
    lower = (lower - middle) * zoneScale + middle;
    upper = (upper - middle) * zoneScale + middle;

    std::string const* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (auto const& [key, bounds] : _zoneBounds) {
        for (auto const& bound : bounds) {
            auto const centre = (bound.box.min + bound.box.max) * 0.5;
            math::primitive::AxisAlignedBox2T<double, double> outline;
            // Both corners are turned about the box centre with the camera's orientation before
            // they are projected, so the box turns along with the view. The outline is the screen
            // rectangle spanned by these two points.
            outline.expand(_renderView->project2d(orientation * (bound.box.min - centre) + centre));
            outline.expand(_renderView->project2d(orientation * (bound.box.max - centre) + centre));
            if (!outline.intersect(lower, upper)) {
                continue;
            }
            double const distance = ground.distanceSquared(centre);
            // Each box competes on its own, so a zone in several tiles counts with its nearest
            // piece. On equal distances the first one in table order stays.
            if (distance < bestDistance) {
                best = &bound.zoneId;
                bestDistance = distance;
            }
        }
    }
    if (best == nullptr) {
        _dispatchRemovalEvent();
        return;
    }
    // Still the same zone, so neither event is sent.
    if (*best == _currentZoneId) {
        return;
    }
    // Listeners of the left event may change the tables: keep the id.
    std::string const entered = *best;
    _dispatchRemovalEvent();
    auto const& info = _zoneInfos[entered];
    _zoneEnteredEvent.zoneId = entered;
    if (info.details.empty()) {
        _zoneEnteredEvent.zoneDetailId.clear();
        _zoneEnteredEvent.zoneDetails.clear();
    } else {
        // The first detail in the list is the one announced as selected.
        _zoneEnteredEvent.zoneDetailId = info.details.front();
        _zoneEnteredEvent.setDetails(info.details);
    }
    _zoneEnteredEvent.zoneLinkInfos = info.linkings;
    // The current ids are set before the dispatch, so if a listener disables the layer in answer
    // to the event, _doDisable can still send the matching left event.
    _currentZoneId = entered;
    _currentDetailId = _zoneEnteredEvent.zoneDetailId;
    dispatch(_zoneEnteredEvent);
}

}  // namespace varmo::scene::layer
