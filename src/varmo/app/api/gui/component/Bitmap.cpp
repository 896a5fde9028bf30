/*
 * Turns one image and its place in a packed bitmap into the corners and texture coordinates of a
 * single quad. Setting an image marks the bitmap dirty and recomputes the layout; the vertex pass
 * later reads the resulting size and the packed rectangle. An optional child fills the only grid
 * cell and gets the quad's start point.
 */
#include "varmo/app/api/gui/component/Bitmap.h"

#include <utility>

#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"

namespace varmo::app::api::gui::component {

Bitmap::Bitmap(GuiBase* owner, std::string id) : GuiComponentBase(owner, std::move(id)) {
    _name = "Bitmap";
    _rectCount = 1;
    _children.resize(1);
    _alignment = {LayoutInfo::Vertical::Top, LayoutInfo::Horizontal::Left};
    _rowSizes.assign(1, Vector2(0.0f, 0.0f));
    _columnSizes.assign(1, Vector2(0.0f, 0.0f));
    _image = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGBA8888);
    _image->fillColor(image::Color(0u));
    _contentSize = {2.0f, 2.0f};
}

void Bitmap::setImage(ImagePtr const& image) {
    if (!image) {
        return;
    }
    _image = image;
    _bitmapDirty = true;
    // A fixed size wins over the pixel size, and the quad then stretches the image to it.
    _contentSize = _usingFixedSize ? _fixedSize
                                   : Vector2(static_cast<float>(image->getWidth()),
                                             static_cast<float>(image->getHeight()));
    _calculateLayoutSize();
}

void Bitmap::setChild(ComponentPtr const& child) {
    if (!child) {
        return;
    }
    if (_children.empty()) {
        _children.resize(1);
    }
    _children[0] = child;
    _adoptChild(child);
    _rows = 1;
    _columns = 1;
    if (_rowSizes.empty()) {
        _rowSizes.assign(1, Vector2(0.0f, 0.0f));
    }
    if (_columnSizes.empty()) {
        _columnSizes.assign(1, Vector2(0.0f, 0.0f));
    }
}

void Bitmap::_doUpdatingVertex(ByteArrayPtr const& vertexData) {
    using geometry::serialization::PrimitiveData;
    PrimitiveData::Vector4 const colour(0.0f, 0.0f, 0.0f, _vertexAlpha);
    float const s = _dpScale;
    // The laid-out size: the image clamped to the minimum and maximum sizes,
    // or the grid around the child.
    Vector2 const size = _usingFixedSize ? _fixedSize : _size;
    Vector2 const start = _quadStart(size);
    _setChildrenStartPoint(start);
    Vector2 const min = start;
    // Only the size is scaled: 100 x 40 at a scale of 2 covers 200 x 80 from the start point.
    Vector2 const max = start + size * s;

    auto const& r = _packedRect;
    // A packed size of zero would make the divisions below fail, so 1 takes its place.
    float const w = _packedBitmapSize.x > 0.0f ? _packedBitmapSize.x : 1.0f;
    float const h = _packedBitmapSize.y > 0.0f ? _packedBitmapSize.y : 1.0f;
    float const x = static_cast<float>(r.x);
    float const y = static_cast<float>(r.y);
    // Horizontally the range runs between the centres of the outer texels, which keeps filtering
    // from mixing in a neighbour: x = 10 and width 32 in a bitmap 256 wide give 10.5 / 256 to 41.5
    // / 256.
    PrimitiveData::Vector2 uvMin((x + 0.5f) / w, (y - 0.5f) / h);
    PrimitiveData::Vector2 uvMax((x + static_cast<float>(r.width) - 0.5f) / w, (y + static_cast<float>(r.height)) / h);
    // Swapping only the v coordinates mirrors the picture while the quad stays where it is.
    if (_flipY) {
        std::swap(uvMin.y, uvMax.y);
    }
    PrimitiveData::FillSpriteQuadVertices(vertexData, colour, min, max, uvMin, uvMax);

    _finishQuads(min, max);
}

}  // namespace varmo::app::api::gui::component
