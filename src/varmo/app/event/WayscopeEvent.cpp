#include "varmo/app/event/WayscopeEvent.h"

#include "varmo/panorama/data/WayscopeResult.h"

namespace varmo::app::event {

void WayscopeEvent::setData(std::shared_ptr<panorama::data::WayscopeResult> const& result) {
    if (!result) {
        return;
    }
    StringList menus{result->getDate()};
    StringList addresses{result->getAddress()};
    for (auto const& past : result->getPastStreets()) {
        menus.push_back(past->getDate());
        addresses.push_back(result->getAddress());
    }
    setMenus(menus);
    setAddressList(addresses);
    setPanoramaId(result->getPanoId());
    setPosition(result->getPosition());
    _spots = result->getSpots();
}

}  // namespace varmo::app::event
