/*
 * Draws images whose caps or borders keep their size while the rest stretches. An image and its
 * margins may be set in either order: each setter works with what the other has stored, and an
 * image that finds no margins takes thirds of its own size. The vertex pass turns the margins into
 * two sets of cut lines, one on screen scaled by the dp factor and one in texels of the packed
 * rectangle, and writes one quad per cell between them. Margins therefore have to be in pixels of
 * the packed image.
 */
#include "varmo/app/api/gui/component/NinePatchBitmap.h"

#include <utility>

#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/image/ImageData.h"

namespace varmo::app::api::gui::component {

namespace {

using geometry::serialization::PrimitiveData;

// The packed rectangle and the atlas size as floats; an atlas never drawn
// counts as 1 x 1 so that nothing divides by zero.
struct PatchAtlas {
    float x, y, w, h, width, height;
};

PatchAtlas patchAtlas(IGuiComponent::Rectangle const& rect, IGuiComponent::Vector2 const& atlasSize) {
    return {static_cast<float>(rect.x),
            static_cast<float>(rect.y),
            static_cast<float>(rect.width),
            static_cast<float>(rect.height),
            atlasSize.x > 0.0f ? atlasSize.x : 1.0f,
            atlasSize.y > 0.0f ? atlasSize.y : 1.0f};
}

IGuiComponent::Vector2 imageSizeOf(IGuiComponent::ImagePtr const& image) {
    return image ? IGuiComponent::Vector2(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()))
                 : IGuiComponent::Vector2(0.0f, 0.0f);
}

}  // namespace

ThreePatchBitmap::ThreePatchBitmap(GuiBase* owner, std::string id) : Bitmap(owner, std::move(id)) {
    _name = "ThreePatchBitmap";
    // Has to equal the number of quads that _doUpdatingVertex writes.
    _rectCount = 3;
}

// A null image leaves the current one in place. Caps that are already set, even thirds taken from
// an earlier image, stay as they are for an image of another width.
void ThreePatchBitmap::setImage(ImagePtr const& image) {
    if (!image) {
        return;
    }
    // Stored before the caps are derived, because setImageStaticMargin takes the minimum size from
    // _image.
    _image = image;
    // A total of zero counts as not set, so caps explicitly set to 0 are replaced by thirds as
    // well.
    if (_staticWidth == 0.0f) {
        // Integer division: a width of 100 gives two caps of 33 and leaves 34 to stretch.
        unsigned int const third = image->getWidth() / 3;
        setImageStaticMargin(image->getSize(), Margin(static_cast<float>(third), static_cast<float>(third), 0.0f, 0.0f));
    }
    _bitmapDirty = true;
    _contentSize = imageSizeOf(image);
    _stretchSize = {_contentSize.x - _staticWidth, _contentSize.y};
    _staticSize = {_staticWidth, 0.0f};
    setMinSize(image->getSize());
    _calculateLayoutSize();
}

// The size passed in decides only the stretch size. The minimum size comes from the image already
// held and stays unchanged without one. The top and bottom margins are not used.
void ThreePatchBitmap::setImageStaticMargin(Size const& imageSize, Margin const& margin) {
    _left = margin.left;
    _right = margin.right;
    _staticWidth = _left + _right;
    _stretchSize = {static_cast<float>(imageSize.width) - _staticWidth, static_cast<float>(imageSize.height)};
    _staticSize = {_staticWidth, 0.0f};
    if (_image) {
        setMinSize(_image->getSize());
    }
    _calculateLayoutSize();
}

void ThreePatchBitmap::_doUpdatingVertex(ByteArrayPtr const& vertexData) {
    PrimitiveData::Vector4 const colour(0.0f, 0.0f, 0.0f, _vertexAlpha);
    float const s = _dpScale;
    Vector2 const size = _usingFixedSize ? _fixedSize : _size;
    Vector2 const start = _quadStart(size);
    _setChildrenStartPoint({start.x + s * _left, start.y});

    // With start.x 5, scale 2, width 100 and caps of 10, the cuts lie at 5, 25, 185 and 205.
    float const xs[4] = {start.x, start.x + s * _left, start.x + s * (size.x - _right), start.x + s * size.x};
    float const y0 = start.y;
    float const y1 = start.y + s * size.y;
    auto const a = patchAtlas(_packedRect, _packedBitmapSize);
    // Pairs of left and right u for each quad; an inner cut appears twice because one quad ends
    // where the next begins. The outer ends are drawn in by a quarter texel: a rectangle at x 50,
    // 30 wide, in an atlas 100 wide gives 0.5025, 0.60, 0.60, 0.70, 0.70, 0.7975.
    float const us[6] = {(a.x + 0.25f) / a.width,         (a.x + _left) / a.width,
                         (a.x + _left) / a.width,         (a.x + a.w - _right) / a.width,
                         (a.x + a.w - _right) / a.width,  (a.x + a.w - 0.25f) / a.width};
    float const v0 = (a.y - 0.25f) / a.height;
    float const v1 = (a.y + a.h + 0.25f) / a.height;
    for (int c = 0; c < 3; ++c) {
        PrimitiveData::FillSpriteQuadVertices(vertexData, colour, {xs[c], y0}, {xs[c + 1], y1}, {us[2 * c], v0},
                                              {us[2 * c + 1], v1});
    }
    _finishQuads({xs[0], y0}, {xs[3], y1});
}

NinePatchBitmap::NinePatchBitmap(GuiBase* owner, std::string id) : Bitmap(owner, std::move(id)) {
    _name = "NinePatchBitmap";
    _rectCount = 9;
}

void NinePatchBitmap::setImage(ImagePtr const& image) {
    if (!image) {
        return;
    }
    _image = image;
    // Thirds are taken only when both axes are zero, so a margin with left and right alone keeps
    // its zero top and bottom. A 30 x 20 image gets margins 10, 10, 6, 6 and leaves 10 x 8 to
    // stretch.
    if (_staticSize.x == 0.0f && _staticSize.y == 0.0f) {
        float const thirdW = static_cast<float>(image->getWidth() / 3);
        float const thirdH = static_cast<float>(image->getHeight() / 3);
        setImageStaticMargin(image->getSize(), Margin(thirdW, thirdW, thirdH, thirdH));
    }
    _bitmapDirty = true;
    _contentSize = imageSizeOf(image);
    _stretchSize = _contentSize - _staticSize;
    setMinSize(image->getSize());
    _calculateLayoutSize();
}

void NinePatchBitmap::setImageStaticMargin(Size const& imageSize, Margin const& margin) {
    _margin = margin;
    _setDrawnMargin(margin);
    _stretchSize = Vector2(static_cast<float>(imageSize.width), static_cast<float>(imageSize.height)) - _staticSize;
    if (_image) {
        setMinSize(_image->getSize());
    }
    _calculateLayoutSize();
}

// Leaves _margin and _stretchSize alone: getMargin still returns the margin that was set, and
// getStretchSize keeps its value until the next image or static margin.
void NinePatchBitmap::_setDrawnMargin(Margin const& margin) {
    _drawnMargin = margin;
    _staticSize = {margin.left + margin.right, margin.top + margin.bottom};
}

void NinePatchBitmap::_doUpdatingVertex(ByteArrayPtr const& vertexData) {
    PrimitiveData::Vector4 const colour(0.0f, 0.0f, 0.0f, _vertexAlpha);
    float const s = _dpScale;
    Vector2 const size = _usingFixedSize ? _fixedSize : _size;
    Vector2 const start = _quadStart(size);
    Margin const& m = _drawnMargin;
    _setChildrenStartPoint(start + Vector2(m.left, m.top) * s);

    float const xs[4] = {start.x, start.x + s * m.left, start.x + s * (size.x - m.right), start.x + s * size.x};
    // With start.y 0, scale 2, height 50, top 4 and bottom 6, the rows are cut at 0, 8, 88 and
    // 100.
    float const ys[4] = {start.y, start.y + s * m.top, start.y + s * (size.y - m.bottom), start.y + s * size.y};
    auto const a = patchAtlas(_packedRect, _packedBitmapSize);
    float const us[6] = {(a.x + 0.25f) / a.width,          (a.x + m.left) / a.width,
                         (a.x + m.left) / a.width,         (a.x + a.w - m.right) / a.width,
                         (a.x + a.w - m.right) / a.width,  (a.x + a.w - 0.25f) / a.width};
    float const vs[6] = {(a.y - 0.25f) / a.height,          (a.y + m.top) / a.height,
                         (a.y + m.top) / a.height,          (a.y + a.h - m.bottom) / a.height,
                         (a.y + a.h - m.bottom) / a.height, (a.y + a.h + 0.25f) / a.height};
    // Quads go out row by row, so the cell in row r and column c is quad 3 * r + c; the centre is
    // quad 4.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            PrimitiveData::FillSpriteQuadVertices(vertexData, colour, {xs[c], ys[r]}, {xs[c + 1], ys[r + 1]},
                                                  {us[2 * c], vs[2 * r]}, {us[2 * c + 1], vs[2 * r + 1]});
        }
    }
    _finishQuads({xs[0], ys[0]}, {xs[3], ys[3]});
}

}  // namespace varmo::app::api::gui::component
