/*
 * Builds the one-row and one-column layouts and the bars that stand between their cells. Both
 * layouts work on the child list and grid arrays of their base: a new child opens one more column
 * or row, so the size arrays grow in step with the children. The bars differ only in a direction
 * flag passed by their constructors, and at each vertex pass they take their cross size and cross
 * position from the parent. The parent therefore needs its content size and children start point
 * before a bar writes its vertices.
 */
#include "varmo/app/api/gui/component/Layout.h"

#include <utility>

#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"

namespace varmo::app::api::gui::component {

HorizontalLayout::HorizontalLayout(GuiBase* owner, std::string id) : GuiComponentLayoutBase(owner, std::move(id)) {
    _name = "HorizontalLayout";
}

// Ignores both alignment arguments and a null child. Adding three children appends three zero
// column sizes, while one row size serves them all.
void HorizontalLayout::addChild(ComponentPtr const& child, LayoutInfo::Vertical, LayoutInfo::Horizontal) {
    if (!child) {
        return;
    }
    _children.push_back(child);
    _adoptChild(child);
    ++_columns;
    _rows = 1;
    _columnSizes.emplace_back(0.0f, 0.0f);
    if (_rowSizes.empty()) {
        _rowSizes.emplace_back(0.0f, 0.0f);
    }
}

VerticalLayout::VerticalLayout(GuiBase* owner, std::string id) : GuiComponentLayoutBase(owner, std::move(id)) {
    _name = "VerticalLayout";
}

// The same with the axes swapped: the row sizes grow with the children and one column size is
// shared.
void VerticalLayout::addChild(ComponentPtr const& child, LayoutInfo::Vertical, LayoutInfo::Horizontal) {
    if (!child) {
        return;
    }
    _children.push_back(child);
    _adoptChild(child);
    ++_rows;
    _columns = 1;
    _rowSizes.emplace_back(0.0f, 0.0f);
    if (_columnSizes.empty()) {
        _columnSizes.emplace_back(0.0f, 0.0f);
    }
}

DividingLineBase::DividingLineBase(GuiBase* owner, std::string id, bool acrossY)
    : Bitmap(owner, std::move(id)), _acrossY(acrossY) {}

HorizontalDividingLine::HorizontalDividingLine(GuiBase* owner, std::string id)
    : DividingLineBase(owner, std::move(id), true) {
    _name = "HorizontalDividingLine";
}

VerticalDividingLine::VerticalDividingLine(GuiBase* owner, std::string id)
    : DividingLineBase(owner, std::move(id), false) {
    _name = "VerticalDividingLine";
}

void DividingLineBase::setLineColor(image::Color const& color) {
    // Without an image the colour is dropped; nothing keeps it for an image set later.
    if (_image) {
        _image->fillColor(color);
    }
}

void DividingLineBase::_doUpdatingVertex(ByteArrayPtr const& vertexData) {
    using geometry::serialization::PrimitiveData;
    float const s = _dpScale;
    Vector2 size = _usingFixedSize ? _fixedSize : _size;
    Vector2 start;
    if (_parent != nullptr) {
        Vector2 const& area = _parent->getContentSize();
        Vector2 const& from = _parent->getChildrenStartPoint();
        // Inside a parent the cross size comes from the parent even when a fixed size is set, so
        // the fixed size then decides only the thickness.
        if (_acrossY) {
            size.y = area.y;
            _contentSize.y = area.y;
            _position.y = from.y;
        } else {
            size.x = area.x;
            _contentSize.x = area.x;
            _position.x = from.x;
        }
        _calculateLayoutSize();
        start = _position;
    } else {
        start = _originPoint - size * s;
    }
    _setChildrenStartPoint(start);
    Vector2 const max = start + size * s;
    // A packed size of zero counts as 1, which keeps the divisions below finite.
    float const atlasW = _packedBitmapSize.x > 0.0f ? _packedBitmapSize.x : 1.0f;
    float const atlasH = _packedBitmapSize.y > 0.0f ? _packedBitmapSize.y : 1.0f;
    auto const& r = _packedRect;
    float const x = static_cast<float>(r.x);
    float const y = static_cast<float>(r.y);
    float const w = static_cast<float>(r.width);
    float const h = static_cast<float>(r.height);
    // Along the line the texture runs over the whole rectangle; across it,
    // it stays on the middle texel row or column.
    PrimitiveData::Vector2 uvMin;
    PrimitiveData::Vector2 uvMax;
    // For a rectangle at (10, 20) of 8 x 4 in a 100 x 100 atlas, acrossY gives u from 0.10 to 0.18
    // and v 0.22 at both corners.
    if (_acrossY) {
        uvMin = {x / atlasW, (y + h * 0.5f) / atlasH};
        uvMax = {(x + w) / atlasW, uvMin.y};
    } else {
        uvMin = {(x + w * 0.5f) / atlasW, y / atlasH};
        uvMax = {uvMin.x, (y + h) / atlasH};
    }
    PrimitiveData::FillSpriteQuadVertices(vertexData, PrimitiveData::Vector4(0.0f, 0.0f, 0.0f, _vertexAlpha), start,
                                          max, uvMin, uvMax);
    _finishQuads(start, max);
}

}  // namespace varmo::app::api::gui::component
