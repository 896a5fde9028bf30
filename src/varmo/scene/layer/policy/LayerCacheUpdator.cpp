/*
 * Keeps one refresh entry per tile, and cancels its command when another replaces it, the tile is
 * removed or refreshing is disabled. A completion made here passes the result to the policy, then
 * drops the tile's entry.
 */
#include "varmo/scene/layer/policy/LayerCacheUpdator.h"

#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::layer::policy {

void LayerCacheUpdator::disable() {
    if (!_enabled) {
        return;
    }
    // Cleared before the cancels, so a completion running from here on no longer reaches the
    // policy.
    _enabled = false;
    for (auto const& [key, command] : _refreshCommands) {
        if (command) {
            command->cancel();
        }
    }
    _refreshCommands.clear();
}

void LayerCacheUpdator::checkCache(terrain::TileKey const& key, CommandPtr const& command) {
    auto const it = _refreshCommands.find(key);
    if (it == _refreshCommands.end()) {
        _refreshCommands.emplace(key, command);
        return;
    }
    if (it->second) {
        it->second->cancel();
    }
    // A null command is stored too, which is why the cancels test the pointer first.
    it->second = command;
}

void LayerCacheUpdator::removeTile(terrain::TileKey const& key) {
    auto const it = _refreshCommands.find(key);
    if (it == _refreshCommands.end()) {
        return;
    }
    if (it->second) {
        it->second->cancel();
    }
    _refreshCommands.erase(it);
}

std::shared_ptr<LayerCacheUpdator::Completion> LayerCacheUpdator::onLoadingComplete(terrain::TileKey const& key) {
    // The content manager may hold the completion longer than the policy
    // lives; a refresh finishing after that changes nothing.
    std::weak_ptr<LayerCacheUpdator> weak = weak_from_this();
    return std::make_shared<Completion>([weak, key](std::shared_ptr<base::object::IObject> object) {
        auto const self = weak.lock();
        if (!self) {
            return;
        }
        // Null when the object is null or no shape; the policy is still called with that null.
        auto const shape = std::dynamic_pointer_cast<node::shape::IShape>(object);
        if (self->_enabled && self->_policy != nullptr) {
            self->_policy->updateTile(key, shape);
        }
        // Also runs while disabled; erasing a key that disable() already cleared does nothing.
        self->_refreshCommands.erase(key);
    });
}

}  // namespace varmo::scene::layer::policy
