#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/view/EventParams.h"
#include "varmo/api/view/QMEvent.h"
#include "varmo/api/view/ViewTypes.h"

namespace varmo::sdk {

class GuiEventDelegate;
class MapGuiManagerProtocol;
class MapPoint;
class ViewBase;

/// What a sprite GUI and an information window share: a name, a z-order,
/// three events and the attachment to a view. Adding the GUI to its view's
/// layer attaches it (it learns the view, the view name and the GUI bridge);
/// from then on each of its operations is one bridge call with its name and
/// the view name. Detached, the operations change only the object: show,
/// hide and updateGui are dropped, not remembered, and isShow reads false.
/// The engine creates a GUI shown when its layer adds it and shows it again
/// at every updateGui. Main thread only.
class GuiBase : public std::enable_shared_from_this<GuiBase> {
public:
    /// Releases every handler without calling it.
    virtual ~GuiBase();
    GuiBase(GuiBase const&) = delete;
    GuiBase& operator=(GuiBase const&) = delete;

    /// The name given at creation, fixed for life: the GUI's key in its
    /// layer and in every bridge message.
    std::string const& name() const { return name_; }
    /// The host's listener, held weakly: the host keeps it alive; none
    /// unless set.
    ///@{
    std::shared_ptr<GuiEventDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GuiEventDelegate> delegate);
    ///@}
    /// The drawing order among the GUIs of its kind, higher over lower; 0
    /// unless set. The engine takes the low 32 bits.
    std::int64_t zOrder() const { return zOrder_; }
    /// Stored, then sent while attached; an unchanged value sends nothing.
    void setZOrder(std::int64_t zOrder);
    /// Asks the bridge while attached (the engine's answer: false also for a
    /// GUI the engine does not hold); false otherwise.
    bool isShow() const;
    /// Shows or hides the engine's GUI while attached; detached, nothing
    /// happens and nothing is remembered for a later add.
    ///@{
    void show();
    void hide();
    ///@}
    /// Has the engine rebuild the GUI from this object and its components:
    /// what has no bridge operation of its own reaches the engine this way.
    void updateGui();
    /// A component of the GUI's trees by ID.
    virtual std::shared_ptr<GuiComponentBase> getChild(std::string const& componentId) const = 0;

    /// Closure events, on the main thread: each add returns the handle that
    /// removes the handler again; the target is held weakly. Handlers run
    /// before the delegate. A tap names the tapped component's ID.
    ///@{
    VARMO_QM_EVENT_ADDER(addTapEventHandler, guiTappedEvent_, GuiInteractionEventParam)
    ///@}
    /// An animated image of the GUI started, stopped, paused or resumed; the
    /// component's ID comes with the state.
    ///@{
    VARMO_QM_EVENT_ADDER(addAnimationEventHandler, guiAnimationEvent_, GuiAnimationEventParam)
    ///@}
    /// The end of a GUI's move. The engine's GUI move events stop in the
    /// bridge, so this is raised only by a direct onGuiMoveEvent call.
    ///@{
    VARMO_QM_EVENT_ADDER(addMoveEndEventHandler, guiMoveEvent_, GuiMoveEventParam)
    ///@}

    // --- Inside the system ------------------------------------------------
    /// Called by the layers, not by a host: a layer attaches a GUI it adds
    /// (the view and the bridge held weakly) and detaches it when it leaves.
    ///@{
    void attach(std::weak_ptr<ViewBase> view, std::string viewName, std::weak_ptr<MapGuiManagerProtocol> manager);
    void detach();
    ///@}
    /// Whether a layer holds the GUI (it has a view name).
    bool attached() const { return viewName_.has_value(); }
    /// The view's name while attached; none otherwise.
    std::optional<std::string> const& viewName() const { return viewName_; }
    /// The view and the GUI bridge while attached and alive; none otherwise.
    ///@{
    std::shared_ptr<ViewBase> view() const { return view_.lock(); }
    std::shared_ptr<MapGuiManagerProtocol> manager() const { return manager_.lock(); }
    ///@}

    /// Raised by the map view's event routing on the main thread: the
    /// handlers, then the delegate. The GUI must be held by a shared_ptr.
    ///@{
    void onGuiClicked(std::optional<std::string> const& componentName);
    void onGuiAnimationStateChanged(std::optional<std::string> const& componentName, AnimationState state);
    void onGuiMoveEvent(std::shared_ptr<MapPoint> const& position);
    ///@}

protected:
    /// Z-order 0, no delegate, detached.
    explicit GuiBase(std::string name) : name_(std::move(name)) {}

    /// The bridge calls of the two kinds; each runs only while attached and
    /// with the bridge there.
    ///@{
    virtual void doShow(MapGuiManagerProtocol& bridge, std::string const& viewName) = 0;
    virtual void doHide(MapGuiManagerProtocol& bridge, std::string const& viewName) = 0;
    virtual void update(MapGuiManagerProtocol& bridge, std::string const& viewName) = 0;
    virtual void sendZOrder(MapGuiManagerProtocol& bridge, std::string const& viewName) = 0;
    virtual bool askIsShow(MapGuiManagerProtocol& bridge, std::string const& viewName) const = 0;
    ///@}

    /// Runs `message` with the bridge and the view name while attached and
    /// the bridge lives; answers whether it ran.
    template <class Send>
    bool send(Send&& message) const {
        if (!viewName_) {
            return false;
        }
        auto const bridge = manager_.lock();
        if (!bridge) {
            return false;
        }
        std::forward<Send>(message)(*bridge, *viewName_);
        return true;
    }

private:
    std::string name_;
    std::int64_t zOrder_ = 0;
    std::weak_ptr<GuiEventDelegate> delegate_;
    std::weak_ptr<ViewBase> view_;
    std::optional<std::string> viewName_;
    std::weak_ptr<MapGuiManagerProtocol> manager_;
    QMEvent<GuiInteractionEventParam> guiTappedEvent_;
    QMEvent<GuiAnimationEventParam> guiAnimationEvent_;
    QMEvent<GuiMoveEventParam> guiMoveEvent_;
};

}  // namespace varmo::sdk
