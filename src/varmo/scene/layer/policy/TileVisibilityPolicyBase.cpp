/*
 * Subscribes a policy to three tile system events and takes it off again, with listeners that are
 * built on first use and then kept for the life of the object.
 */
#include "varmo/scene/layer/policy/TileVisibilityPolicyBase.h"

#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::scene::layer::policy {

namespace {

constexpr unsigned kRemoved = static_cast<unsigned>(terrain::TileSystemEventType::Removed);
constexpr unsigned kCameraIn = static_cast<unsigned>(terrain::TileSystemEventType::CameraIn);
constexpr unsigned kCameraOut = static_cast<unsigned>(terrain::TileSystemEventType::CameraOut);

}  // namespace

void TileVisibilityPolicyBase::_makeEventListner() {
    if (_listenersMade) {
        return;
    }
    using Self = TileVisibilityPolicyBase;
    // One flag picks all three handlers, so the plain set and the keep-max-level set are never
    // mixed. The flag is read only here, before _listenersMade is set.
    bool const keep = _option.keepMaxLevel;
    _cameraInListener = _makeListener(keep ? &Self::onCameraInKeepMaxLevel : &Self::onCameraIn);
    _cameraOutListener = _makeListener(keep ? &Self::onCameraOutKeepMaxLevel : &Self::onCameraOut);
    _removedListener = _makeListener(keep ? &Self::onRemovedKeepMaxLevel : &Self::onRemoved);
    _listenersMade = true;
}

void TileVisibilityPolicyBase::_listen(terrain::ITileSystem& tiles) {
    _makeEventListner();
    tiles.addEventListener(kCameraIn, _cameraInListener);
    tiles.addEventListener(kCameraOut, _cameraOutListener);
    tiles.addEventListener(kRemoved, _removedListener);
}

void TileVisibilityPolicyBase::_stopListening(terrain::ITileSystem& tiles) {
    // Stopping before any start is allowed, since the listeners are made here if need be. Both
    // directions pass the same stored objects, so what is removed is what was added.
    _makeEventListner();
    tiles.removeEventListener(kCameraIn, _cameraInListener);
    tiles.removeEventListener(kCameraOut, _cameraOutListener);
    tiles.removeEventListener(kRemoved, _removedListener);
}

}  // namespace varmo::scene::layer::policy
