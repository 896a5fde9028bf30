#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/gui/component/GuiComponentBase.h"

namespace varmo::app::api::gui::component {

// One image drawn as one quad, optionally wrapping one child component that
// is drawn over it. Without an image it draws a 2 x 2 transparent
// placeholder.
class Bitmap : public GuiComponentBase {
public:
    Bitmap(GuiBase* owner, std::string id);

    // A null image keeps the old one.
    virtual void setImage(ImagePtr const& image);
    virtual ImagePtr const& getImage() const { return _image; }
    // The one child slot: the child becomes this bitmap's, collects its quads
    // in this bitmap's root box and the grid becomes 1 x 1.
    virtual void setChild(ComponentPtr const& child);
    virtual void setFlipY(bool flip) { _flipY = flip; }
    virtual bool getFlipY() const { return _flipY; }

protected:
    void _doShow() override {}
    void _doHide() override {}
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override;

private:
    bool _flipY = false;
};

}  // namespace varmo::app::api::gui::component
