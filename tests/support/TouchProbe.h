#pragma once

#include <string>
#include <utility>
#include <vector>

#include "varmo/app/api/ITouchEventListeningUi.h"
#include "varmo/base/event/EventDispatcherBase.h"

namespace varmo::test {

// One event as a listening manager saw it: the points by id with their
// view-local positions.
struct SeenEvent {
    app::input::touch::TouchEventPhase phase;
    int id;
    std::vector<std::pair<int, app::input::touch::TouchPosition>> points;
};

// A touch-listening manager that records what it is told and consumes the
// events while `consume` is set.
class ProbeUi : public base::event::EventDispatcherBase<app::api::ITouchEventListeningUi> {
public:
    explicit ProbeUi(std::string name = "probe") : _name(std::move(name)) {}

    bool onTouchEvent(app::input::touch::TouchEventPhase phase, int id,
                      app::input::touch::TouchPointMap const& points) override {
        SeenEvent event{phase, id, {}};
        for (auto const& [key, point] : points) {
            event.points.emplace_back(key, point->position);
        }
        seen.push_back(event);
        return consume;
    }
    void resetTouchEvents() override { ++resets; }

    void initialize() override {}
    void release() override {}
    void enable() override {}
    void disable() override {}
    bool isEnable() const override { return true; }
    std::string const& getName() const override { return _name; }

    std::vector<SeenEvent> seen;
    int resets = 0;
    bool consume = false;

protected:
    void _doInitialize() override {}
    void _doRelease() override {}
    void _doEnable() override {}
    void _doDisable() override {}

private:
    std::string _name;
};

}  // namespace varmo::test
