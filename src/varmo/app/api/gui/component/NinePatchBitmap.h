#pragma once

#include <string>

#include "varmo/app/api/gui/component/Bitmap.h"

namespace varmo::app::api::gui::component {

// An image stretched horizontally between a left and a right cap that keep
// their pixel width times the dp scale: three quads.
class ThreePatchBitmap : public Bitmap {
public:
    ThreePatchBitmap(GuiBase* owner, std::string id);

    void release() override { Bitmap::release(); }
    // The first image without caps set takes a third of its width per cap.
    void setImage(ImagePtr const& image) override;
    // Caps from margin.left and margin.right, image pixels.
    virtual void setImageStaticMargin(Size const& imageSize, Margin const& margin);

    float getLeftCap() const { return _left; }
    float getRightCap() const { return _right; }
    Vector2 const& getStretchSize() const { return _stretchSize; }

protected:
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override;

private:
    float _left = 0.0f;
    float _right = 0.0f;
    float _staticWidth = 0.0f;
    Vector2 _stretchSize{0.0f, 0.0f};
};

// An image whose corners keep their pixel size times the dp scale while the
// edges stretch in one direction and the centre in both: nine quads.
class NinePatchBitmap : public Bitmap {
public:
    NinePatchBitmap(GuiBase* owner, std::string id);

    void release() override { Bitmap::release(); }
    // The first image without margins set takes a third of each side.
    void setImage(ImagePtr const& image) override;
    // Margins (left, right, top, bottom) in image pixels; they are also the
    // drawn margins until a state of a derived component changes those.
    virtual void setImageStaticMargin(Size const& imageSize, Margin const& margin);

    Margin const& getMargin() const { return _margin; }
    Margin const& getDrawnMargin() const { return _drawnMargin; }
    Vector2 const& getStretchSize() const { return _stretchSize; }

protected:
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override;
    // Draws with these margins; the static size follows them.
    void _setDrawnMargin(Margin const& margin);

    Margin _margin = Margin::Zero();
    Margin _drawnMargin = Margin::Zero();
    Vector2 _stretchSize{0.0f, 0.0f};
};

}  // namespace varmo::app::api::gui::component
