/*
 * Implements an information window anchored to a map point and built from a body image and an
 * optional tail. Setters check the thread, then the value, then store it, and those that have a
 * bridge operation send it under the window's name. The position is kept here as a private copy
 * and refreshed from the engine when it is read. The do, send and ask overrides at the end supply
 * the window's own bridge calls for operations shared with other GUIs.
 */
#include "varmo/api/gui/InfoWindow.h"

#include <utility>

#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// Body and tail hang from the window's anchor by their bottom centre.
constexpr GuiAlignment kImageOrigin{VerticalAlign::Bottom, HorizontalAlign::Center};

}  // namespace

std::shared_ptr<InfoWindow> InfoWindow::create(std::string name) {
    return detail::Creation<InfoWindow>::make(std::move(name));
}

void InfoWindow::setBody(std::shared_ptr<GuiImage> body) {
    if (!platform::MainThread::admits("InfoWindow::setBody")) {
        return;
    }
    // Null is accepted and takes the body away. The old body is not told; it keeps the root it was
    // given.
    body_ = std::move(body);
    if (!body_) {
        return;
    }
    // Overwrites whatever origin and alignment the host had set on the image; the alignment
    // returns to its default, top left.
    body_->setOrigin(kImageOrigin);
    body_->setAlign({});
    // Passed weakly, so the window owns its images without being owned back in a cycle.
    body_->setRootGui(weak_from_this());
}

void InfoWindow::setTail(std::shared_ptr<GuiImage> tail) {
    if (!platform::MainThread::admits("InfoWindow::setTail")) {
        return;
    }
    tail_ = std::move(tail);
    if (!tail_) {
        return;
    }
    // Only the origin is imposed on the tail; its alignment stays as the host set it.
    tail_->setOrigin(kImageOrigin);
    tail_->setRootGui(weak_from_this());
}

std::shared_ptr<MapPoint> InfoWindow::position() {
    if (!platform::MainThread::admits("InfoWindow::position")) {
        return {};
    }
    std::shared_ptr<MapPoint> answer;
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        answer = bridge.getInfoWindowPosition(name(), viewName);
    });
    // Without an answer the last known point stays and is returned, which is null if none was ever
    // set or received.
    if (answer) {
        position_ = std::move(answer);
    }
    return position_;
}

void InfoWindow::setPosition(std::shared_ptr<MapPoint> const& position) {
    if (!platform::MainThread::admits("InfoWindow::setPosition")) {
        return;
    }
    if (!position) {
        return;
    }
    if (auto const refused = detail::refusedPoint("position", position.get())) {
        detail::warnRefused("setPosition", *refused);
        return;
    }
    // A fresh point is made instead of changing the old one, so points handed out earlier by
    // position() keep their values, and later changes to the host's point do not reach the window.
    position_ = MapPoint::create();
    position_->setValueFrom(position);
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setInfoWindowPosition(name(), position_, viewName);
    });
}

void InfoWindow::showWithAutoMove(std::function<void()> callback) {
    if (!platform::MainThread::admits("InfoWindow::showWithAutoMove")) {
        return;
    }
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        // The completion is queued only beside the message whose report
        // runs it: a queued completion without its report would run at the
        // view's next unrelated camera completion instead.
        bool report = false;
        // An empty callback leaves report false, so the window is shown with auto move but no
        // completion is asked for.
        if (callback) {
            if (auto const owner = view()) {
                // Queued before the message is sent, so the completion is already waiting however
                // early the report comes.
                owner->appendCameraCallback(std::move(callback));
                report = true;
            }
        }
        // The first flag asks for the move and the second for the report; doShow passes false for
        // both.
        bridge.showInfoWindow(name(), true, report, viewName);
    });
}

void InfoWindow::moveAt(std::shared_ptr<MapPoint> const& position, std::uint64_t duration) {
    if (!platform::MainThread::admits("InfoWindow::moveAt")) {
        return;
    }
    if (!position) {
        return;
    }
    // The duration is checked only when the point passed, so a call with both wrong warns about
    // the point alone. A refused call sends nothing.
    auto refused = detail::refusedPoint("position", position.get());
    if (!refused) {
        refused = detail::refusedItemDuration(duration);
    }
    if (refused) {
        detail::warnRefused("moveAt", *refused);
        return;
    }
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        // position_ is left untouched by a move; the next position() call that gets an answer from
        // the engine picks up the new place.
        bridge.moveInfoWindow(name(), position, duration, viewName);
    });
}

GuiComponentPtr InfoWindow::getChild(std::string const& componentId) const {
    // The body is searched before the tail, so an ID present in both answers the body's child. The
    // loop goes over addresses to avoid copying the shared pointers.
    for (auto const* image : {&body_, &tail_}) {
        if (*image == nullptr) {
            continue;
        }
        if (auto found = (*image)->getChild(componentId)) {
            return found;
        }
    }
    return nullptr;
}

void InfoWindow::doShow(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    bridge.showInfoWindow(name(), false, false, viewName);
}

void InfoWindow::doHide(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    bridge.hideInfoWindow(name(), viewName);
}

void InfoWindow::update(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    // shared_from_this needs a shared owner, which create provides. The cast restores the window
    // type that the bridge operation takes.
    bridge.updateInfoWindow(std::static_pointer_cast<InfoWindow>(shared_from_this()), viewName);
}

void InfoWindow::sendZOrder(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    bridge.setInfoWindowZOrder(name(), zOrder(), viewName);
}

bool InfoWindow::askIsShow(MapGuiManagerProtocol& bridge, std::string const& viewName) const {
    return bridge.getInfoWindowIsShow(name(), viewName);
}

void InfoWindow::setBodyOffset(platform::Point offset) {
    if (!platform::MainThread::admits("InfoWindow::setBodyOffset")) {
        return;
    }
    // Only stored; unlike setPosition, this sends no message of its own.
    bodyOffset_ = offset;
}

void InfoWindow::setPositionOffset(platform::Point offset) {
    if (!platform::MainThread::admits("InfoWindow::setPositionOffset")) {
        return;
    }
    positionOffset_ = offset;
}

}  // namespace varmo::sdk
