// The information windows, their animators and the animated-image controls
// of the GUI bridge. Not carried to the engine yet: each operation logs one
// warning naming itself and changes nothing; the getters answer false or
// none.

#include "varmo/api/view/MapPoint.h"
#include "varmo/bridge/managers/MapGuiManager.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

namespace {

void notCarried(char const* operation, std::string const& viewName) {
    common::log2Warn(common::kTagBridge,
                     "%s(%s): information windows, GUI animators and animated images are not "
                     "carried to the engine yet",
                     operation, viewName.c_str());
}

}  // namespace

// --- Information windows ----------------------------------------------------

void MapGuiManager::setInfoWindowLayerVisible(bool, std::string const& viewName) {
    notCarried("setInfoWindowLayerVisible", viewName);
}

bool MapGuiManager::getInfoWindowLayerVisible(std::string const& viewName) {
    notCarried("getInfoWindowLayerVisible", viewName);
    return false;
}

void MapGuiManager::clearAllInfoWindows(std::string const& viewName) {
    notCarried("clearAllInfoWindows", viewName);
}

void MapGuiManager::createInfoWindow(std::shared_ptr<sdk::InfoWindow>, std::string const& viewName) {
    notCarried("createInfoWindow", viewName);
}

void MapGuiManager::updateInfoWindow(std::shared_ptr<sdk::InfoWindow>, std::string const& viewName) {
    notCarried("updateInfoWindow", viewName);
}

void MapGuiManager::removeInfoWindow(std::string const&, std::string const& viewName) {
    notCarried("removeInfoWindow", viewName);
}

std::shared_ptr<sdk::MapPoint> MapGuiManager::getInfoWindowPosition(std::string const&,
                                                                    std::string const& viewName) {
    notCarried("getInfoWindowPosition", viewName);
    return nullptr;
}

void MapGuiManager::showInfoWindow(std::string const&, bool, bool, std::string const& viewName) {
    notCarried("showInfoWindow", viewName);
}

void MapGuiManager::hideInfoWindow(std::string const&, std::string const& viewName) {
    notCarried("hideInfoWindow", viewName);
}

void MapGuiManager::moveInfoWindow(std::string const&, std::shared_ptr<sdk::MapPoint>, std::uint64_t,
                                   std::string const& viewName) {
    notCarried("moveInfoWindow", viewName);
}

void MapGuiManager::setInfoWindowZOrder(std::string const&, std::int64_t, std::string const& viewName) {
    notCarried("setInfoWindowZOrder", viewName);
}

void MapGuiManager::setInfoWindowPosition(std::string const&, std::shared_ptr<sdk::MapPoint>,
                                          std::string const& viewName) {
    notCarried("setInfoWindowPosition", viewName);
}

bool MapGuiManager::getInfoWindowIsShow(std::string const&, std::string const& viewName) {
    notCarried("getInfoWindowIsShow", viewName);
    return false;
}

// --- Information-window animators --------------------------------------------

void MapGuiManager::createInfoWindowAnimator(std::string const&, sdk::AnimationInterpolation, std::uint64_t,
                                             float, bool, std::string const& viewName) {
    notCarried("createInfoWindowAnimator", viewName);
}

void MapGuiManager::removeInfoWindowAnimator(std::string const&, std::string const& viewName) {
    notCarried("removeInfoWindowAnimator", viewName);
}

void MapGuiManager::clearAllInfoWindowAnimators(std::string const& viewName) {
    notCarried("clearAllInfoWindowAnimators", viewName);
}

void MapGuiManager::addInfoWindows(std::vector<std::string> const&, std::string const&,
                                   std::string const& viewName) {
    notCarried("addInfoWindows", viewName);
}

void MapGuiManager::clearAllInfoWindowsInAnimator(std::string const&, std::string const& viewName) {
    notCarried("clearAllInfoWindowsInAnimator", viewName);
}

void MapGuiManager::startAnimator(std::string const&, std::string const& viewName,
                                  sdk::MapGuiManagerProtocol::Completion) {
    notCarried("startAnimator", viewName);
}

void MapGuiManager::stopAnimator(std::string const&, std::string const& viewName) {
    notCarried("stopAnimator", viewName);
}

bool MapGuiManager::getIsStartAnimator(std::string const&, std::string const& viewName) {
    notCarried("getIsStartAnimator", viewName);
    return false;
}

// --- Animated images ------------------------------------------------------------

void MapGuiManager::startAnimationBitmap(std::string const&, std::string const&, std::int64_t,
                                         std::string const& viewName) {
    notCarried("startAnimationBitmap", viewName);
}

void MapGuiManager::resumeAnimationBitmap(std::string const&, std::string const&, std::int64_t,
                                          std::string const& viewName) {
    notCarried("resumeAnimationBitmap", viewName);
}

void MapGuiManager::pauseAnimationBitmap(std::string const&, std::string const&, std::int64_t,
                                         std::string const& viewName) {
    notCarried("pauseAnimationBitmap", viewName);
}

void MapGuiManager::stopAnimationBitmap(std::string const&, std::string const&, std::int64_t,
                                        std::string const& viewName) {
    notCarried("stopAnimationBitmap", viewName);
}

}  // namespace varmo::bridge
