#pragma once

#include <memory>
#include <string>

#include "varmo/api/gui/GuiBase.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Color.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

/// A panel fixed on the screen: placed by an origin alignment, a position in
/// points and an orientation, its components held by a column named "main"
/// (which getChild never answers). The main layout's look is also reachable
/// through the GUI's own properties. Origin, position and orientation are
/// sent whenever set (also unchanged) while attached; everything else
/// reaches the engine with the next create or updateGui.
class SpriteGui final : public GuiBase {
public:
    /// Origin (centre, centre), position (0, 0), orientation 0; the main
    /// layout placed from the bottom right.
    static std::shared_ptr<SpriteGui> create(std::string name);

    /// The column holding the GUI's components, made with the GUI and never
    /// replaced.
    std::shared_ptr<GuiLayout> const& main() const { return main_; }
    /// Adds to the main layout.
    void addChild(GuiComponentPtr const& child) { main_->addChild(child); }
    /// Searches the main layout's tree (GuiComponentGroup::getChild).
    GuiComponentPtr getChild(std::string const& componentId) const override { return main_->getChild(componentId); }

    /// The main layout's arrangement, split line and background, as the
    /// GuiLayout properties of the same names; they reach the engine with
    /// the next updateGui.
    ///@{
    LayoutArrangement arrangement() const { return main_->arrangement(); }
    void setArrangement(LayoutArrangement arrangement) { main_->setArrangement(arrangement); }
    bool showSplitLine() const { return main_->showSplitLine(); }
    void setShowSplitLine(bool show) { main_->setShowSplitLine(show); }
    platform::Color splitLineColor() const { return main_->splitLineColor(); }
    void setSplitLineColor(platform::Color color) { main_->setSplitLineColor(color); }
    std::int64_t splitLineWidth() const { return main_->splitLineWidth(); }
    void setSplitLineWidth(std::int64_t width) { main_->setSplitLineWidth(width); }
    platform::Color bgColor() const { return main_->bgColor(); }
    void setBgColor(platform::Color color) { main_->setBgColor(color); }
    ///@}

    /// The corner, edge or centre of the view the position is measured
    /// from, and the panel's own point that sits there (its top left on the
    /// view's top left, its centre on the view's centre, ...); (centre,
    /// centre) unless set. Stored, then sent while attached.
    ///@{
    GuiAlignment origin() const { return origin_; }
    void setOrigin(GuiAlignment origin);
    ///@}
    /// The offset from the origin, in points (drawn at value × screen
    /// scale), measured inwards: x grows rightwards from a left or centre
    /// origin and leftwards from a right one, y downwards from a top or
    /// centre origin and upwards from a bottom one, so (10, 10) keeps a
    /// panel of any corner 10 points inside the view. (0, 0) unless set.
    /// Stored, then sent while attached; an offset not finite is refused
    /// with one warning and nothing changes.
    ///@{
    platform::Point position() const { return position_; }
    void setPosition(platform::Point position);
    ///@}
    /// The turn of the whole panel in the screen plane, in radians; 0 unless
    /// set. Stored, then sent while attached; a value not finite is refused
    /// with one warning and nothing changes.
    ///@{
    double orientation() const { return orientation_; }
    void setOrientation(double orientation);
    ///@}

private:
    friend class detail::Creation<SpriteGui>;
    explicit SpriteGui(std::string name);

    void doShow(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    void doHide(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    void update(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    void sendZOrder(MapGuiManagerProtocol& bridge, std::string const& viewName) override;
    bool askIsShow(MapGuiManagerProtocol& bridge, std::string const& viewName) const override;

    std::shared_ptr<GuiLayout> main_;
    GuiAlignment origin_{VerticalAlign::Center, HorizontalAlign::Center};
    platform::Point position_{};
    double orientation_ = 0.0;
};

}  // namespace varmo::sdk
