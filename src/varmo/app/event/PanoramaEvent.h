#pragma once

#include <string>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/panorama/PanoramaType.h"

namespace varmo::app::event {

// An event of a panorama view's panorama dispatcher (category 200): its type
// is a panorama::event::PanoramaEventType and its action type the outcome
// code. Only a request result (type 0, code 0) carries the fields below;
// every other event leaves them empty.
class PanoramaEvent : public base::event::Event {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using StringList = std::vector<std::string>;

    PanoramaEvent() = default;
    PanoramaEvent(base::object::IObject* sender, std::uint32_t type, std::uint32_t code = 0)
        : Event(sender, type, code) {}

    void setPanoramaId(std::string const& id) { _panoramaId = id; }
    std::string const& getPanoramaId() const { return _panoramaId; }
    // One entry per shot: the shot dates the host offers to move to.
    void setMenus(StringList const& menus) { _menus = menus; }
    StringList const& getMenus() const { return _menus; }
    // One entry per shot, parallel to the menus.
    void setAddressList(StringList const& addresses) { _addressList = addresses; }
    StringList const& getAddressList() const { return _addressList; }
    // EPSG:3857 metres.
    void setPosition(Vector3 const& position) { _position = position; }
    Vector3 const& getPosition() const { return _position; }
    void setSpotType(panorama::PanoramaType type) { _spotType = type; }
    panorama::PanoramaType const& getSpotType() const { return _spotType; }

private:
    panorama::PanoramaType _spotType = panorama::PanoramaTypeWayscope;
    std::string _panoramaId;
    StringList _menus;
    StringList _addressList;
    Vector3 _position = Vector3::Zero();
};

}  // namespace varmo::app::event
