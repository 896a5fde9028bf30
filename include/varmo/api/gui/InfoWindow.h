#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "varmo/api/gui/GuiBase.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;

/// A panel anchored to a map position: a body image and a tail image, each
/// of which may carry a component tree. Body, tail and the two offsets reach
/// the engine with the next create or updateGui; the position, moves and the
/// z-order are sent at once while attached.
class InfoWindow final : public GuiBase {
public:
    /// No body, tail or position; offsets (0, 0).
    static std::shared_ptr<InfoWindow> create(std::string name);

    /// The panel itself; none unless set. The engine refuses a window added
    /// without a body, with a warning, and shows nothing; an updateGui
    /// without one leaves the engine's window as it was.
    std::shared_ptr<GuiImage> const& body() const { return body_; }
    /// The image is placed from its bottom centre and aligned top left, and
    /// its tree learns this window as its root GUI. None clears the body.
    void setBody(std::shared_ptr<GuiImage> body);
    /// The pointer under the body; none unless set, which leaves the
    /// engine's invisible tail.
    std::shared_ptr<GuiImage> const& tail() const { return tail_; }
    /// Placed from its bottom centre; its tree learns this window as its root.
    void setTail(std::shared_ptr<GuiImage> tail);
    /// The body's offset from the tail, in scale-2 pixels (drawn at value ×
    /// screen scale ÷ 2), x to the right and y down; (0, 0) unless set. It is
    /// measured from the tail's own anchor, its bottom centre: at (0, 0) the
    /// body's bottom centre is there too and the body covers the tail, so a
    /// window whose body stands on its tail lifts it by the tail's height
    /// (y = -height).
    ///@{
    platform::Point bodyOffset() const { return bodyOffset_; }
    void setBodyOffset(platform::Point offset);
    ///@}
    /// The tail's offset from the window's map position, in scale-2 pixels,
    /// x to the right and y down; (0, 0) unless set. The body moves with it.
    ///@{
    platform::Point positionOffset() const { return positionOffset_; }
    void setPositionOffset(platform::Point offset);
    ///@}

    /// While attached, the engine's position, which then replaces the stored
    /// one; otherwise (or when the engine has none) the stored one.
    std::shared_ptr<MapPoint> position();
    /// The window keeps its own copy, so later changes to the host's point do
    /// not move it. None is ignored; a coordinate not finite or off the globe
    /// is refused with one warning and nothing changes.
    void setPosition(std::shared_ptr<MapPoint> const& position);
    /// The stored copy, as set last or as last read back by position().
    std::shared_ptr<MapPoint> const& rawPosition() const { return position_; }

    /// Shows the window and moves the camera until it is in view. The
    /// callback runs once that move has ended; it is queued on the view only
    /// together with the message that will report it, so a window that sends
    /// nothing (detached, or the bridge gone) never queues it.
    void showWithAutoMove(std::function<void()> callback = {});
    /// Moves the engine's window over `duration` milliseconds; the stored
    /// position is not changed. An empty point is ignored; a coordinate not
    /// finite or off the globe, or a duration above 2^32 - 1 ms (the engine's
    /// count), is refused with one warning and nothing moves.
    void moveAt(std::shared_ptr<MapPoint> const& position, std::uint64_t duration);

    /// The body's tree, then the tail's; the body and tail themselves never
    /// match.
    GuiComponentPtr getChild(std::string const& componentId) const override;

private:
    friend class detail::Creation<InfoWindow>;
    explicit InfoWindow(std::string name) : GuiBase(std::move(name)) {}

    void doShow(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    void doHide(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    void update(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    void sendZOrder(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    bool askIsShow(MapGuiManagerProtocol& bridge, std::string const& viewName) const override;

    std::shared_ptr<GuiImage> body_;
    std::shared_ptr<GuiImage> tail_;
    std::shared_ptr<MapPoint> position_;
    platform::Point bodyOffset_{};
    platform::Point positionOffset_{};
};

}  // namespace varmo::sdk
