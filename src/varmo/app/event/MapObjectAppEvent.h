#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::event {

// A click on a map object: entry i of every list describes the same hit; the
// count is the number of ids. Indexed getters throw std::out_of_range past
// their list.
class MapObjectAppEvent : public base::event::Event {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;

    void addId(std::string const& id) { _ids.push_back(id); }
    void addImpactPosition(Vector3 const& position) { _impactPositions.push_back(position); }
    void addName(std::string const& name) { _names.push_back(name); }

    std::string const& getId(std::size_t i) const { return _ids.at(i); }
    Vector3 const& getImpactPosition(std::size_t i) const { return _impactPositions.at(i); }
    std::string const& getName(std::size_t i) const { return _names.at(i); }

    Vector2 const& getScreenPoint() const { return _screenPoint; }
    void setScreenPoint(Vector2 const& point) { _screenPoint = point; }
    std::string const& getLayerName() const { return _layerName; }
    void setLayerName(std::string const& name) { _layerName = name; }
    std::size_t getCount() const { return _ids.size(); }

    // Empties the lists; the screen point and the layer name stay until the
    // next fill sets them.
    void clear() {
        _ids.clear();
        _impactPositions.clear();
        _names.clear();
    }

private:
    std::vector<std::string> _ids;
    std::vector<Vector3> _impactPositions;
    std::vector<std::string> _names;
    Vector2 _screenPoint;
    std::string _layerName;
};

// A click on the terrain: the same record as a map object click.
class MapTerrainAppEvent : public MapObjectAppEvent {};

}  // namespace varmo::app::event
