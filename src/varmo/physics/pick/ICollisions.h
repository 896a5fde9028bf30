#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::physics::pick {

struct Collision;

// The result of a pick: a fixed number of reusable hit slots, how many hold
// a hit, the layer that was hit and the screen point picked.
class ICollisions : public base::object::IObject {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;

    // True only for two results with the same non-zero count, the same ids
    // slot by slot and the same layer.
    virtual bool compare(std::shared_ptr<ICollisions> const& other) const = 0;
    virtual void setLayer(std::string const& layer) = 0;
    // Empties every slot's chunk and id, the count and the layer.
    virtual void reset() = 0;
    // Throws std::out_of_range past the slots.
    virtual std::shared_ptr<Collision> const& getCollision(std::uint32_t index) const = 0;
    virtual std::uint32_t getCollisionCount() const = 0;
    virtual void setCollisionCount(std::uint32_t count) = 0;
    virtual Vector2 const& getScreenPoint() const = 0;
    virtual void setScreenPoint(Vector2 const& point) = 0;
    virtual std::string const& getLayer() const = 0;
    virtual void copyFrom(std::shared_ptr<ICollisions> const& other) = 0;
};

}  // namespace varmo::physics::pick
