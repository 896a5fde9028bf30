#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/pick/ICollisions.h"

namespace varmo::physics::pick {

// The result list of a picker: its slots are made once and reused by every
// pick, so callers that keep a result copy it with copyFrom.
class Collisions : public base::object::ObjectBase<ICollisions> {
public:
    explicit Collisions(std::uint32_t capacity);

    bool compare(std::shared_ptr<ICollisions> const& other) const override;
    void setLayer(std::string const& layer) override { _layer = layer; }
    // The slots' other fields keep their values.
    void reset() override;
    std::shared_ptr<Collision> const& getCollision(std::uint32_t index) const override;
    std::uint32_t getCollisionCount() const override { return _count; }
    // The count is stored first; a count above the capacity then throws
    // std::logic_error "Out of range!".
    void setCollisionCount(std::uint32_t count) override;
    Vector2 const& getScreenPoint() const override { return _screenPoint; }
    void setScreenPoint(Vector2 const& point) override { _screenPoint = point; }
    std::string const& getLayer() const override { return _layer; }
    // Copies the count, then per hit the chunk, id, distance, position and
    // triangle, then the layer and the screen point. A count above this
    // list's slots throws std::out_of_range after the slots that fit.
    void copyFrom(std::shared_ptr<ICollisions> const& other) override;

private:
    std::uint32_t _capacity;
    std::uint32_t _count = 0;
    Vector2 _screenPoint;
    std::vector<std::shared_ptr<Collision>> _slots;
    std::string _layer;
};

}  // namespace varmo::physics::pick
