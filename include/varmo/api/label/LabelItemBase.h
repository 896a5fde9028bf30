#pragma once

#include <any>
#include <memory>
#include <string>
#include <utility>

#include "varmo/api/label/Label.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk::detail {

/// The label bridge of a view's engine interface, none when the view has no
/// engine interface or its engine answers no label bridge.
inline std::shared_ptr<MapLabelManagerProtocol> labelBridgeOf(ViewBase const& view) {
    if (!view.engineInterface()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<MapLabelManagerProtocol>(
        view.engineInterface()->getManagerProtocol(MapLabelManagerProtocol::kName));
}

/// What every label item keeps: its identity, its view (weakly) and the
/// host's object. Everything else lives in the engine, reached through the
/// view's label bridge, which is asked for anew at every operation. Without
/// the view or a label bridge an operation does nothing and says nothing.
class LabelItemBase : public Label {
public:
    LabelItemBase(LabelItemBase const&) = delete;
    LabelItemBase& operator=(LabelItemBase const&) = delete;

    std::string const& layerID() const override { return layerID_; }
    std::string const& itemID() const override { return itemID_; }
    std::any const& userObject() const override { return userObject_; }
    void setUserObject(std::any userObject) override { userObject_ = std::move(userObject); }
    /// The item's map view, empty once it is gone.
    std::shared_ptr<ViewBase> view() const { return view_.lock(); }

protected:
    LabelItemBase(std::string layerID, std::string itemID, std::weak_ptr<ViewBase> view)
        : view_(std::move(view)), itemID_(std::move(itemID)), layerID_(std::move(layerID)) {}
    ~LabelItemBase() override = default;

    struct Bridge {
        std::shared_ptr<ViewBase> view;
        std::shared_ptr<MapLabelManagerProtocol> manager;
    };

    /// The view and its label bridge; either may be empty.
    Bridge reachBridge() const {
        Bridge bridge{view_.lock(), nullptr};
        if (bridge.view) {
            bridge.manager = labelBridgeOf(*bridge.view);
        }
        return bridge;
    }

    /// Sends one message, the view name read now.
    template <class Send>
    void send(Send&& message) const {
        Bridge const bridge = reachBridge();
        if (bridge.manager) {
            std::forward<Send>(message)(*bridge.manager, bridge.view->viewName());
        }
    }

    /// Asks the engine through the bridge; `unanswered` when there is no
    /// view or no label bridge.
    template <class T, class Ask>
    T ask(T unanswered, Ask&& question) const {
        Bridge const bridge = reachBridge();
        if (!bridge.manager) {
            return unanswered;
        }
        return std::forward<Ask>(question)(*bridge.manager, bridge.view->viewName());
    }

private:
    std::weak_ptr<ViewBase> view_;
    std::string itemID_;
    std::string layerID_;
    std::any userObject_;
};

}  // namespace varmo::sdk::detail
