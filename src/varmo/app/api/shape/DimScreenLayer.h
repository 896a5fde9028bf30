#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/shape/IDimScreenLayer.h"
#include "varmo/app/api/shape/VectorLayerBase.h"
#include "varmo/image/Color.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::image {
class ImageData;
}
namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::app::api::shape {

// The dimming of a map view. Its highlight polygons live in the shape
// layer's ordered scene layer, drawn by the first "dim_screen" pass, which
// marks what it draws in the stencil; the rectangle lives in a scene layer
// of its own, drawn by the second pass where nothing is marked. The
// rectangle is a textured unit square scaled to span clip space; its
// texture holds the dim colour.
class DimScreenLayer : public VectorLayerBase<IDimScreenLayer> {
public:
    static constexpr char const* kRectangleLayerId = "dim_screen_rect";
    // The technique's passes that draw the dimming (highlights, rectangle).
    static constexpr char const* kEffectName = "dim_screen";
    static constexpr unsigned int kInitialDimColor = 0x00000060u;

    DimScreenLayer(IAppEngine* engine, view::IRenderView* view, LayerData const& data);
    ~DimScreenLayer() override;

    void setVisible(bool visible) override;
    void setDimColor(image::Color const& color) override;

    image::Color const& getDimColor() const { return _dimColor; }
    std::shared_ptr<scene::layer::ILayer> const& getRectangleLayer() const { return _rectangleLayer; }
    std::shared_ptr<scene::node::shape::IShape> const& getDimShape() const { return _dimShape; }
    scene::terrain::TileKey const& getDimShapeKey() const { return _dimShapeKey; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<scene::layer::ILayer> _rectangleLayer;
    std::shared_ptr<scene::node::shape::IShape> _dimShape;
    scene::terrain::TileKey _dimShapeKey;
    std::shared_ptr<image::ImageData> _dimImage;
    image::Color _dimColor;
};

}  // namespace varmo::app::api::shape
