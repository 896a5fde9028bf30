#pragma once

#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scene/LabelLayerSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/TileFixture.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/ZoneDetailLayer.h"
#include "varmo/scene/layer/ZoneLayer.h"
#include "varmo/scene/layer/event/ZoneLayerEvent.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/view/IRenderView.h"

// Zone polygons in tile shapes, and a view with a real label manager whose
// camera looks down on the zones.
namespace varmo::scene::testing {

// A zone polygon: its id, tags and ground box around a centre.
struct ZoneSpec {
    ZoneSpec(std::string id_, double x_, double y_, double half_ = 50, std::string details_ = "",
             std::string links_ = "", std::string tag_ = "zone")
        : id(std::move(id_)),
          x(x_),
          y(y_),
          half(half_),
          details(std::move(details_)),
          links(std::move(links_)),
          tag(std::move(tag_)) {}

    std::string id;
    double x;
    double y;
    double half;
    std::string details;
    std::string links;
    std::string tag;
};

inline std::shared_ptr<physics::chunk::IChunk> MakeZoneChunk(ZoneSpec const& zone) {
    auto chunk = factory::ShapeFactory::CreateChunk(2);
    chunk->getBound()->fromExtremes(Vector3(zone.x - zone.half, zone.y - zone.half, 0),
                                    Vector3(zone.x + zone.half, zone.y + zone.half, 0));
    chunk->setId(zone.id);
    chunk->setTagInfo(0, zone.tag);
    chunk->setTagInfo(1, zone.details);
    chunk->setTagInfo(2, zone.links);
    return chunk;
}

// A tile shape of one mesh carrying one chunk per zone.
inline std::shared_ptr<node::shape::IShape> MakeZoneShape(std::vector<ZoneSpec> const& zones) {
    auto shape = factory::ShapeFactory::CreateShape();
    auto mesh = factory::ShapeFactory::CreateMesh();
    for (auto const& zone : zones) {
        mesh->addChunk(MakeZoneChunk(zone));
    }
    shape->addMesh(mesh);
    return shape;
}

// Copies of the zone events a layer dispatches, in order.
class ZoneJournal {
public:
    explicit ZoneJournal(base::event::IEventDispatcher& source) : _source(source) {
        source.addEventListener(0, _listener);
        source.addEventListener(1, _listener);
    }
    ~ZoneJournal() {
        _source.removeEventListener(0, _listener);
        _source.removeEventListener(1, _listener);
    }
    ZoneJournal(ZoneJournal const&) = delete;
    ZoneJournal& operator=(ZoneJournal const&) = delete;

    // "+Z1" for an entered zone, "-Z1" for a left one.
    std::vector<std::string> words() const {
        std::vector<std::string> out;
        for (auto const& event : events) {
            out.push_back((event.type == 0 ? "+" : "-") + event.zoneId);
        }
        return out;
    }

    std::vector<layer::event::ZoneLayerEvent> events;
    // Run inside the listener, after the event was copied.
    std::function<void(layer::event::ZoneLayerEvent const&)> onEvent;

private:
    base::event::IEventDispatcher& _source;
    base::event::EventListenerPtr _listener =
        base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const& event) {
            auto const& zone = dynamic_cast<layer::event::ZoneLayerEvent const&>(event);
            events.push_back(zone);
            if (onEvent) {
                onEvent(zone);
            }
        });
};

// The quadtree world of TileFixture with the view's real label manager.
class ZoneFixture {
public:
    static constexpr double kX = 1.2e6;
    static constexpr double kY = 4.1e6;

    ZoneFixture() {
        tiles.view.setGeometryManager(std::make_shared<LabelOnlyGeometryManager>(labels));
        go(kX, kY, 15);
    }
    ~ZoneFixture() {
        tiles.view.getSceneManager()->removeAllLayer();
        labels->release();
    }
    ZoneFixture(ZoneFixture const&) = delete;
    ZoneFixture& operator=(ZoneFixture const&) = delete;

    ISceneManager& scene() { return *tiles.view.getSceneManager(); }
    // The camera straight above (x, y) in the band of the level.
    void go(double x, double y, int level) {
        tiles.place(x, y, level);
        tiles.update();
    }
    // What the view does after its render passes.
    void postDraw() { tiles.view.dispatch(base::event::Event(&tiles.view, view::RenderViewPostDraw)); }
    // One scene update of `milliseconds`.
    void sceneUpdate(std::uint32_t milliseconds) {
        tiles.view.setTickMilliseconds(milliseconds);
        tiles.view.dispatch(base::event::Event(&tiles.view, view::RenderViewSceneUpdated));
    }
    scene::label::ILabelManager::StencilGeometryTable& stencils() {
        return labels->getStencilGeoemtryTable();
    }

    TileFixture tiles;
    std::shared_ptr<scene::label::ILabelManager> labels =
        geometry::factory::LabelFactory::CreateLabelManager(&tiles.view);
};

}  // namespace varmo::scene::testing
