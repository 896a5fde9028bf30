#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::event {

// A label click. Entry i of every list describes the same picked label; the
// count is the number of ids. Indexed getters throw std::out_of_range past
// their list.
class MapLabelAppEvent : public base::event::Event {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector2f = math::algebra::Vector2T<float, float>;
    using Vector3 = math::algebra::Vector3T<double, double>;

    void addId(std::string const& id) { _ids.push_back(id); }
    void addGroupId(std::string const& groupId) { _groupIds.push_back(groupId); }
    void addPosition(Vector3 const& position) { _positions.push_back(position); }
    void addPixelOffset(Vector2f const& offset) { _pixelOffsets.push_back(offset); }
    void addName(std::string const& name) { _names.push_back(name); }
    void addType(std::string const& type) { _types.push_back(type); }

    std::string const& getId(std::size_t i) const { return _ids.at(i); }
    std::string const& getGroupId(std::size_t i) const { return _groupIds.at(i); }
    Vector3 const& getPosition(std::size_t i) const { return _positions.at(i); }
    Vector2f const& getPixelOffset(std::size_t i) const { return _pixelOffsets.at(i); }
    std::string const& getName(std::size_t i) const { return _names.at(i); }
    std::string const& getType(std::size_t i) const { return _types.at(i); }

    Vector2 const& getScreenPoint() const { return _screenPoint; }
    void setScreenPoint(Vector2 const& point) { _screenPoint = point; }
    std::size_t getCount() const { return _ids.size(); }

    // Empties the lists; the screen point stays until the next fill sets it.
    void clear() {
        _ids.clear();
        _groupIds.clear();
        _positions.clear();
        _pixelOffsets.clear();
        _names.clear();
        _types.clear();
    }

private:
    std::vector<std::string> _ids;
    std::vector<std::string> _groupIds;
    std::vector<Vector3> _positions;
    std::vector<Vector2f> _pixelOffsets;
    std::vector<std::string> _names;
    std::vector<std::string> _types;
    Vector2 _screenPoint;
};

}  // namespace varmo::app::event
