#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api::gui {

// The drawable of a host sprite: a screen GUI built from one builder record.
// Clicks on its buttons go to the click delegate.
class CustomSprite : public SpriteGuiBase {
public:
    struct Data {
        builder::GuiComponentDataPtr componentData;
        base::event::EventListenerPtr clickDelegate;
    };

    CustomSprite(IAppEngine* engine, view::IRenderView* view, std::string name);

    void setData(Data const& data) { _data = data; }
    ComponentPtr const& getRoot() const { return _root; }
    builder::GuiComponentData::ButtonList const& getClickables() const { return _clickables; }

protected:
    // A missing record is host input gone wrong: the shared empty record
    // stands in, with a warning.
    void _doInitialize() override;
    void _doRelease() override;
    void _doShow() override {}
    void _doHide() override {}
    void _doClickable() override;
    void _doUnclickable() override;

private:
    Data _data;
    ComponentPtr _root;
    builder::GuiComponentData::ButtonList _clickables;
    // The animated images of the tree, whose state changes the GUI reports.
    std::vector<component::GuiComponentBase*> _animations;
};

// The drawable of an information window: a billboard GUI of two roots, the
// body (renderable 0) and the tail (renderable 1), hung on the panel
// shape's position. The tail stands at the position offset from that point
// and the body at the body offset from the tail, both in points times the
// display scale when the window scales with the display.
class CustomInfoWindow : public BillboardSpriteGuiBase {
public:
    struct Data {
        builder::GuiComponentDataPtr bodyData;
        builder::GuiComponentDataPtr tailData;
        Vector2 bodyOffset{0.0f, 0.0f};
        Vector2 positionOffset{0.0f, 0.0f};
        base::event::EventListenerPtr clickDelegate;
        bool scaleWithDisplay = true;
    };

    CustomInfoWindow(IAppEngine* engine, view::IRenderView* view, std::string name);

    // The tail of a window that has none: one transparent pixel whose bottom
    // centre is the window's anchor.
    static std::shared_ptr<builder::BitmapData> MakeInvisibleTailData();

    void setData(Data const& data) { _data = data; }
    Data const& getData() const { return _data; }
    ComponentPtr const& getBodyRoot() const { return _bodyRoot; }
    ComponentPtr const& getTailRoot() const { return _tailRoot; }
    void updateViewTransform() override;

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doShow() override {}
    void _doHide() override {}
    void _doClickable() override;
    void _doUnclickable() override;

private:
    float _offsetScale() const;

    Data _data;
    ComponentPtr _bodyRoot;
    ComponentPtr _tailRoot;
    builder::GuiComponentData::ButtonList _clickables;
    // The animated images of the tree, whose state changes the GUI reports.
    std::vector<component::GuiComponentBase*> _animations;
};

}  // namespace varmo::app::api::gui
