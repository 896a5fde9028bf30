#pragma once

#include <algorithm>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/style/IStyle.h"

namespace varmo::geometry::style {

// What every style keeps: its level entries, its cell size and its flags.
class StyleBase : public base::object::ObjectBase<IStyle> {
public:
    using Vector2f = math::algebra::Vector2T<float, float>;

    // One entry for every level. The stroke shows when its colour is not
    // transparent; the style shows when its colour does or it has a stroke.
    explicit StyleBase(StyleData const& data) : datas{data} {
        stroke = data.strokeColor.getAlpha() != 0;
        size = Vector2f(data.width + 2.0f * data.strokeWidth, 2.0f);
        visible = data.color.getAlpha() != 0 || stroke;
    }
    // One entry per level; the concrete style sets the size and the flags.
    explicit StyleBase(std::vector<StyleData> const& list) : datas(list) {}

    Vector2f getSize() const override { return size; }
    // Empty for a style made from an empty list.
    StyleData const* getData() const override { return datas.empty() ? nullptr : &datas.front(); }
    StyleData const* getData(int) const override { return getData(); }
    bool isVisible() const override { return visible; }
    bool hasDash() const override { return false; }
    bool hasStroke() const override { return stroke; }
    float getWidestHalfWidth() const override {
        float widest = 0.0f;
        for (StyleData const& d : datas) {
            widest = std::max(widest, d.width + 2.0f * d.strokeWidth);
        }
        return widest;
    }

protected:
    std::vector<StyleData> datas;
    Vector2f size;
    bool visible = false;
    bool stroke = false;
};

}  // namespace varmo::geometry::style
