#pragma once

#include <string>

#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"

namespace varmo::image {
class Color;
}

namespace varmo::app::api::gui::component {

// Children side by side in one row, over the layout's background colour.
class HorizontalLayout : public GuiComponentLayoutBase {
public:
    HorizontalLayout(GuiBase* owner, std::string id);

    void release() override { GuiComponentLayoutBase::release(); }
    void addChild(ComponentPtr const& child, LayoutInfo::Vertical vertical,
                  LayoutInfo::Horizontal horizontal) override;

protected:
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override { _drawBackground(vertexData); }
};

// Children stacked in one column, over the layout's background colour.
class VerticalLayout : public GuiComponentLayoutBase {
public:
    VerticalLayout(GuiBase* owner, std::string id);

    void release() override { GuiComponentLayoutBase::release(); }
    void addChild(ComponentPtr const& child, LayoutInfo::Vertical vertical,
                  LayoutInfo::Horizontal horizontal) override;

protected:
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override { _drawBackground(vertexData); }
};

// A bar of one colour between the cells of a layout. Across the layout's
// axis it spans the layout's children area; along it, it is 2 points thick
// unless a fixed size says otherwise. Outside a layout it keeps its own
// size.
class DividingLineBase : public Bitmap {
public:
    void release() override { Bitmap::release(); }
    // Recolours the line's own image without a rebuild: call it before the
    // GUI packs its components.
    void setLineColor(image::Color const& color);

protected:
    // `acrossY`: the line spans the parent's height (a bar between columns).
    DividingLineBase(GuiBase* owner, std::string id, bool acrossY);
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override;

private:
    bool _acrossY;
};

// Between the columns of a horizontal layout.
class HorizontalDividingLine : public DividingLineBase {
public:
    HorizontalDividingLine(GuiBase* owner, std::string id);
};

// Between the rows of a vertical layout.
class VerticalDividingLine : public DividingLineBase {
public:
    VerticalDividingLine(GuiBase* owner, std::string id);
};

}  // namespace varmo::app::api::gui::component
