#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/gui/IGui.h"
#include "varmo/app/api/gui/ISprite.h"
#include "varmo/app/api/gui/SpriteBase.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"

namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::app::api::gui {

class CustomSprite;

// A host sprite as the host side describes it.
struct SpriteData {
    std::string id;
    builder::GuiComponentDataPtr rootComponent;
    std::int32_t zOrder = 0;
    IGui::ViewTransform viewTransform;
};

// A host sprite: a screen GUI built from the data's root record, placed by
// the data's view transform when it is made.
class Sprite : public SpriteBase<ISprite> {
public:
    Sprite(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, SpriteData data);
    ~Sprite() override;

    std::shared_ptr<component::IGuiComponent> findComponent(std::string const& id) const override;
    std::shared_ptr<scene::node::shape::IShape> getShape() const;
    std::shared_ptr<CustomSprite> const& getDrawable() const { return _drawable; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;
    void _doShow() override;
    void _doHide() override;
    void _doChangeZOrder() override;
    void _updatePosition() override;
    void _updateOrigin() override;
    void _updateRoll() override;

private:
    SpriteData _data;
    std::shared_ptr<CustomSprite> _drawable;
};

}  // namespace varmo::app::api::gui
