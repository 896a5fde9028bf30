/*
 * Collects the node changes of one update and announces them to listeners. Nodes gather in four
 * lists during the update, then the dispatch sends the matching events and empties the lists for
 * the next round. The event records must be initialised before the first dispatch, as that gives
 * them their sender and type.
 */
#include "varmo/scene/terrain/TileSystemBase.h"

#include <cstddef>
#include <cstdint>

#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::terrain {

// Gives lookups that find nothing a lasting object to return by reference.
const TileSystemBase::NodePtr TileSystemBase::_NullNode;

// Hands back a callable that yields a default address for every key, so the result can be invoked
// without a null test.
std::shared_ptr<TileUriFunc> TileSystemBase::getTileUriFunc(std::shared_ptr<TileUriFuncData> const&) const {
    return std::make_shared<TileUriFunc>([](TileKey const&, std::string const&) { return base::io::Uri(); });
}

std::string TileSystemBase::toString(TileKey const& key) const {
    return std::to_string(GetLevel(key)) + ", " + std::to_string(GetRow(key)) + ", " +
           std::to_string(GetColumn(key));
}

void TileSystemBase::_initializeEvents() {
    for (std::size_t i = 0; i < _events.size(); ++i) {
        _events[i].sender = this;
        // The type equals the slot index, which lets the dispatch pick a record by casting the
        // event type.
        _events[i].type = static_cast<std::uint32_t>(i);
    }
}

void TileSystemBase::_dispatchUpdateEvents(TraverserPtr const& traverser, bool viewChangesToo) {
    auto const event = [this](TileSystemEventType type) { dispatch(_events[static_cast<std::size_t>(type)]); };
    bool const viewChanged = !_cameraInNodes.empty() || !_cameraOutNodes.empty();
    // With viewChangesToo false, an update that only brings nodes into view skips this event but
    // still sends camera-in and updated.
    if (!_createdNodes.empty() || !_removedNodes.empty() || (viewChangesToo && viewChanged)) {
        event(TileSystemEventType::Changed);
    }
    if (!_createdNodes.empty()) {
        traverser->setCreatedNodes(_createdNodes);
        event(TileSystemEventType::Created);
    }
    if (!_removedNodes.empty()) {
        event(TileSystemEventType::Removed);
    }
    if (!_cameraInNodes.empty()) {
        event(TileSystemEventType::CameraIn);
    }
    if (!_cameraOutNodes.empty()) {
        event(TileSystemEventType::CameraOut);
    }
    // Sent even when all four lists are empty. The lists are cleared only afterwards, so listeners
    // to any of these events can still read them through the getters.
    event(TileSystemEventType::Updated);
    _createdNodes.clear();
    _removedNodes.clear();
    _cameraInNodes.clear();
    _cameraOutNodes.clear();
}

}  // namespace varmo::scene::terrain
