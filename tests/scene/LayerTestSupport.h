/*
 * Supplies the doubles and builders with which the layer tests watch a layer from outside.
 * RecordingPolicy and ContentEvents note policy calls and content events in the order they come,
 * MakeDrawableShape and Tile build shapes for a layer to hold, and FixedClocks puts time under the
 * test's control. ContentEvents and FixedClocks act through their lifetime: the constructor hooks
 * in and the destructor undoes it.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::testing {

// A policy that notes each call in a journal and draws like the base.
class RecordingPolicy : public layer::policy::LayerPolicyBase {
public:
    // The journal must not be null, as the calls below write to it unchecked. Several policies may
    // share one, and their entries then mix in call order.
    explicit RecordingPolicy(std::shared_ptr<std::vector<std::string>> journal,
                             layer::policy::LayerPolicyOption const& option = {})
        : LayerPolicyBase(option), _journal(std::move(journal)) {}

    // This call and the next two are noted and not passed to the base, so they change nothing in
    // the layer.
    void enable() override { _journal->push_back("enable"); }
    void disable() override { _journal->push_back("disable"); }
    void reset() override { _journal->push_back("reset"); }
    void setLayer(layer::ILayer* layer) override {
        _journal->push_back(layer != nullptr ? "setLayer" : "setLayer(null)");
        // The base has to be told as well, since it is what remembers the layer for getLayer() and
        // for drawing.
        LayerPolicyBase::setLayer(layer);
    }
    void extractVisibleShape(traverser::IShapeCollector* collector) override {
        _journal->push_back("extract");
        LayerPolicyBase::extractVisibleShape(collector);
    }

private:
    std::shared_ptr<std::vector<std::string>> _journal;
};

// A shape with one empty mesh, so it takes part in a collector that does not
// test the frustum.
inline std::shared_ptr<node::shape::IShape> MakeDrawableShape(int zOrder = 0) {
    auto shape = factory::ShapeFactory::CreateShape();
    shape->addMesh(factory::ShapeFactory::CreateMesh());
    shape->setZOrder(zOrder);
    return shape;
}

// A tile shape of one mesh per name, each mesh with one renderable.
struct Tile {
    using Renderables = traverser::IShapeCollector::RenderableList;

    explicit Tile(std::vector<std::string> const& names) : shape(factory::ShapeFactory::CreateShape()) {
        for (auto const& name : names) {
            auto mesh = factory::ShapeFactory::CreateMesh();
            mesh->setName(name);
            auto renderable = factory::ShapeFactory::CreateRenderable();
            mesh->addRenderable(renderable);
            shape->addMesh(mesh);
            // Names should be unique: with a repeated name both meshes stay in the shape, but the
            // map keeps just the later renderable.
            renderables[name] = renderable;
        }
    }
    // Gives the one-element list expected when only this mesh is drawn. An unknown name makes at()
    // throw std::out_of_range.
    Renderables drawn(std::string const& name) const { return {renderables.at(name)}; }

    std::shared_ptr<node::shape::IShape> shape;
    std::map<std::string, std::shared_ptr<graphics::renderable::IRenderable>> renderables;
};

// The content events of a layer in the order they came, with their keys.
struct ContentEvents {
    explicit ContentEvents(base::event::IEventDispatcher& source) : _source(source) {
        source.addEventListener(layer::LayerContentAdded, _listener);
        source.addEventListener(layer::LayerContentRemoved, _listener);
    }
    ~ContentEvents() {
        // The listener captures this, so it has to be taken off before the object goes. The source
        // must therefore outlive it.
        _source.removeEventListener(layer::LayerContentAdded, _listener);
        _source.removeEventListener(layer::LayerContentRemoved, _listener);
    }
    // A copy would carry a listener that still writes into the original's seen.
    ContentEvents(ContentEvents const&) = delete;
    ContentEvents& operator=(ContentEvents const&) = delete;

    std::vector<std::pair<std::uint32_t, terrain::TileKey>> seen;

private:
    base::event::IEventDispatcher& _source;
    base::event::EventListenerPtr _listener =
        base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const& event) {
            // The cast is unchecked and relies on the two subscribed event types being sent as
            // LayerEvent.
            seen.emplace_back(event.type, static_cast<layer::LayerEvent const&>(event).key);
        });
};

// Local time is UTC and the wall clock stands where a test puts it; the
// steady clock is manual as well.
class FixedClocks {
public:
    FixedClocks() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // SetWall and Advance act on these manual clocks, so they belong within the life of a
        // FixedClocks object.
        base::time::ManualClock::install();
        base::time::ManualWallClock::install(base::time::WallTimePoint{});
    }
    ~FixedClocks() {
        base::time::ManualWallClock::uninstall();
        base::time::ManualClock::uninstall();
    }
    FixedClocks(FixedClocks const&) = delete;
    FixedClocks& operator=(FixedClocks const&) = delete;

    // 2026, month 1 to 12, UTC.
    static base::time::WallTimePoint At(int month, int day, int hour, int minute, int second, int millis = 0) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so December, passed as 12, is stored
        // as 11.
        t.tm_year = 2026 - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        // timegm reads the fields as UTC whatever TZ says, where mktime would apply the local
        // zone. std::tm has no milliseconds, so they are added afterwards.
        return base::time::WallClock::from_time_t(::timegm(&t)) + std::chrono::milliseconds(millis);
    }
    static void SetWall(int month, int day, int hour, int minute, int second, int millis = 0) {
        // Moves the wall clock alone and leaves the steady clock where it is. Use Advance to let
        // time pass.
        base::time::ManualWallClock::set(At(month, day, hour, minute, second, millis));
    }
    // Both clocks move together.
    static void Advance(std::chrono::milliseconds d) {
        base::time::ManualClock::advance(d);
        base::time::ManualWallClock::advance(d);
    }
};

}  // namespace varmo::scene::testing
