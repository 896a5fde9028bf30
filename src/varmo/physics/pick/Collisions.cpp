/*
 * Keeps a pick's hits in slot records that are allocated once, with a count that says how many
 * leading slots hold a hit. Comparing and copying visit the slots below that count, while clearing
 * visits all of them. Hits are written and read through the shared records, so whoever holds one
 * sees it change at the next pick.
 */
#include "varmo/physics/pick/Collisions.h"

#include <stdexcept>

#include "varmo/physics/pick/Collision.h"

namespace varmo::physics::pick {

Collisions::Collisions(std::uint32_t capacity) : _capacity(capacity) {
    _slots.reserve(capacity);
    for (std::uint32_t i = 0; i < capacity; ++i) {
        _slots.push_back(std::make_shared<Collision>());
    }
}

bool Collisions::compare(std::shared_ptr<ICollisions> const& other) const {
    if (!other || _count == 0 || other->getCollisionCount() != _count) {
        return false;
    }
    for (std::uint32_t i = 0; i < _count; ++i) {
        // Ids are matched by position, so the same hits in another order count as different.
        if (getCollision(i)->id != other->getCollision(i)->id) {
            return false;
        }
    }
    return _layer == other->getLayer();
}

void Collisions::reset() {
    // Goes past the count to the whole capacity, so a chunk held by a slot beyond the current
    // count is let go too.
    for (auto const& slot : _slots) {
        slot->chunk.reset();
        slot->id.clear();
    }
    _count = 0;
    _layer.clear();
}

std::shared_ptr<Collision> const& Collisions::getCollision(std::uint32_t index) const {
    return _slots.at(index);
}

void Collisions::setCollisionCount(std::uint32_t count) {
    _count = count;
    if (count > _capacity) {
        throw std::logic_error("Out of range!");
    }
}

void Collisions::copyFrom(std::shared_ptr<ICollisions> const& other) {
    if (!other || other.get() == this) {
        return;
    }
    _count = other->getCollisionCount();
    for (std::uint32_t i = 0; i < _count; ++i) {
        Collision const& from = *other->getCollision(i);
        Collision& to = *_slots.at(i);
        to.chunk = from.chunk;
        to.id = from.id;
        to.distance = from.distance;
        to.position = from.position;
        to.triangle = from.triangle;
    }
    _layer = other->getLayer();
    _screenPoint = other->getScreenPoint();
}

}  // namespace varmo::physics::pick
