#pragma once

#include <any>
#include <string>

namespace varmo::sdk {

/// The common face of the label items (POIs, level-of-detail POIs, wave
/// texts): what a tap handler receives as the tapped item.
class Label {
public:
    virtual ~Label() = default;

    /// Ask the engine to show or hide the item; applied in its next frame.
    ///@{
    virtual void show() = 0;
    virtual void hide() = 0;
    ///@}
    /// Gives the item another registered style of its kind.
    virtual void changeStyle(std::string const& styleID, bool enableTransition) = 0;

    /// The ID of the label layer that holds the item.
    virtual std::string const& layerID() const = 0;
    /// The item's ID, unique among its layer's items of its kind.
    virtual std::string const& itemID() const = 0;
    /// Whether the engine shows the item now (a command of this turn is not
    /// applied yet).
    virtual bool isShow() const = 0;

    /// A slot for the host, held strongly; the system never looks into it.
    virtual std::any const& userObject() const = 0;
    /// Replaces the host's slot; empty by default.
    virtual void setUserObject(std::any userObject) = 0;

protected:
    /// For the item classes only.
    ///@{
    Label() = default;
    Label(Label const&) = default;
    Label& operator=(Label const&) = default;
    ///@}
};

}  // namespace varmo::sdk
