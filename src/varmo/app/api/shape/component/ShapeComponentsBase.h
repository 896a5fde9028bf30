#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::geometry::serialization {
class IShapeData;
}
namespace varmo::geometry::style {
class IStyles;
class IStylesSet;
}  // namespace varmo::geometry::style
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::app::api::shape {
struct LineBatchSource;
}

namespace varmo::app::api::shape::component {

// The palette a shape is built with, taken from its style set when the
// components are made: a set released meanwhile leaves the build its palette.
struct ShapePalette {
    std::shared_ptr<geometry::style::IStylesSet> stylesSet;
    std::shared_ptr<geometry::style::IStyles> styles;
    // The name the palette is filed under; the key of the shape's buffers.
    std::string key;

    template <class Style>
    static ShapePalette Of(std::shared_ptr<Style> const& style) {
        if (!style) {
            return {};
        }
        return {style->getStylesSet(), style->getStyles(), style->getStylesName()};
    }

    // Empty vector data for the distance-field layout with an empty buffer
    // list under the key. Throws when the style set had no palette to give.
    geometry::builder::VectorDataT<float> makeVectorData(std::string const& shapeId) const;
};

// The one draw range of built shape data as the line batch takes it; null
// for data of more than one range, of labels, or of nothing to draw.
std::shared_ptr<LineBatchSource const> MakeBatchSource(geometry::serialization::IShapeData const& data);

// The shape data as a scene shape of the view (render thread); null without
// a view.
std::shared_ptr<scene::node::shape::IShape> ToSceneShape(geometry::serialization::IShapeData const& data,
                                                         view::IRenderView* view);

// What polygon and polyline components share: the shape data built on the
// worker becomes the scene shape on the render thread, placed by the owner
// at its own position plus the component position.
template <class I>
class ShapeComponentsBase : public ApiObjectBase<I> {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using ApiObjectBase<I>::ApiObjectBase;

    std::shared_ptr<scene::node::shape::IShape> const& getShape() const override { return _shape; }
    // Zero for local shapes; for map shapes the centre, once built.
    Vector3 const& getComponentPosition() const override { return _componentPosition; }
    std::shared_ptr<LineBatchSource const> const& getBatchSource() const override { return _batchSource; }

protected:
    // Worker side: packs the buffers, then sets what they are offsets from;
    // with `batchable`, a build of one draw range also leaves its source
    // for the layer's line batch.
    void _finishBuild(geometry::builder::VectorDataT<float>& data, Vector3 const& componentPosition,
                      bool batchable = false) {
        _shapeData = geometry::builder::VectorDataBuilder<float>::BuildVectorData(data);
        _componentPosition = componentPosition;
        _batchSource = batchable ? MakeBatchSource(*_shapeData) : nullptr;
    }

    // Without shape data (a build that threw, or a second enable) the scene
    // shape stays null and the owner places nothing.
    void _doEnable() override {
        if (!_shapeData) {
            return;
        }
        _shape = ToSceneShape(*_shapeData, this->getRenderView());
        _shapeData.reset();
    }
    void _doRelease() override {
        _shape.reset();
        _shapeData.reset();
        _batchSource.reset();
    }
    void _doDisable() override {}

    std::shared_ptr<scene::node::shape::IShape> _shape;
    std::shared_ptr<geometry::serialization::IShapeData> _shapeData;
    Vector3 _componentPosition{0.0, 0.0, 0.0};
    std::shared_ptr<LineBatchSource const> _batchSource;
};

}  // namespace varmo::app::api::shape::component
