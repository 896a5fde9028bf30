/*
 * Dims a map view with two scene layers, the base class's own for the highlight polygons and a
 * second one for the dimming rectangle. _doInitialize builds the second layer and the rectangle's
 * shape, and _doEnable hands both layers to the scene and to the two effect passes. The rectangle
 * enters its layer only through setVisible(true), which has no effect on it before initialization.
 * setDimColor recolours the texture already in use, and _doDisable has to come before _doRelease
 * because it needs both layers to undo the registration.
 */
#include "varmo/app/api/shape/DimScreenLayer.h"

#include "varmo/app/AppObjectKey.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::shape {

namespace {

std::string const kDimPass = DimScreenLayer::kEffectName;

// The technique's "dim_screen" operation: the highlight pass, then the
// rectangle pass. Any other number of them cannot be told apart, and the
// dimming is not drawn.
std::vector<std::shared_ptr<graphics::effect::IEffectPass>> dimPasses(view::IRenderView* view) {
    if (view == nullptr) {
        return {};
    }
    auto const technique = view->getEffectTechnique();
    if (!technique) {
        return {};
    }
    auto const& passes = technique->getPasses(kDimPass);
    if (passes.size() != 2 || !passes[0] || !passes[1]) {
        return {};
    }
    return passes;
}

}  // namespace

// The key is drawn once, so setVisible adds and removes the rectangle under the same one. White
// only stands until _doInitialize sets kInitialDimColor.
DimScreenLayer::DimScreenLayer(IAppEngine* engine, view::IRenderView* view, LayerData const& data)
    : VectorLayerBase(engine, view, data), _dimShapeKey(AppObjectKey::Next()), _dimColor(0xFFFFFFFFu) {}

DimScreenLayer::~DimScreenLayer() = default;

void DimScreenLayer::_doInitialize() {
    VectorLayerBase::_doInitialize();
    _rectangleLayer = scene::factory::LayerFactory::CreateLayer(kRectangleLayerId);
    _rectangleLayer->setEnable(true);
    // Read as 0xRRGGBBAA, 0x00000060 is black with alpha 0x60, 96 of 255 or about 38 percent.
    _dimColor = image::Color(kInitialDimColor);
    // All four texels hold the same colour, so stretching the image over the whole view shows no
    // gradient.
    _dimImage = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGBA8888);
    _dimImage->fillColor(_dimColor);
    // The rectangle's buffers and texture live on the view's device; a view
    // without one draws nothing, and gets no rectangle.
    if (_renderView == nullptr || _renderView->getGraphicsDevice() == nullptr) {
        // _dimShape stays null from here on, which setVisible and setDimColor both test for.
        return;
    }
    _dimShape = geometry::serialization::PrimitiveData::MakeXYUnitPlaneShape_P4T2(
        _renderView, physics::bound::BoundType(0), {0.0, 0.0}, _dimImage, 0, nullptr);
    // The unit square becomes (-1, -1) - (1, 1): the rectangle pass lays it
    // straight onto clip space.
    _dimShape->setScale({2.0, 2.0, 1.0});
    _dimShape->updateTransform();
}

void DimScreenLayer::setVisible(bool visible) {
    VectorLayerBase::setVisible(visible);
    if (!_rectangleLayer) {
        return;
    }
    if (visible) {
        _rectangleLayer->setVisible(true);
        if (_dimShape) {
            _rectangleLayer->addShape(_dimShapeKey, _dimShape);
        }
    } else {
        _rectangleLayer->removeShape(_dimShapeKey);
        _rectangleLayer->setVisible(false);
    }
}

// A frame is asked for: on a still map no other change would draw the new
// colour.
void DimScreenLayer::setDimColor(image::Color const& color) {
    if (color == _dimColor) {
        return;
    }
    // Stored before the checks below, so getDimColor answers the new colour even when there is no
    // rectangle to recolour.
    _dimColor = color;
    if (!_dimImage || !_dimShape) {
        return;
    }
    _dimImage->fillColor(_dimColor);
    auto const& meshes = _dimShape->getMeshes();
    if (meshes.empty() || !meshes.front() || meshes.front()->getRenderables().empty()) {
        return;
    }
    // The texture is reached through the shape's first renderable, since the layer keeps no
    // pointer to it; any missing link just skips the upload.
    auto const& renderable = meshes.front()->getRenderables().front();
    auto const& material = renderable ? renderable->getMaterial() : nullptr;
    auto const& texture = material ? material->getTexture(graphics::texture::TextureLayer::Diffuse) : nullptr;
    if (texture) {
        texture->upload(_dimImage);
    }
    _needDrawing();
}

void DimScreenLayer::_doEnable() {
    auto const& highlights = getSceneLayer();
    if (_renderView == nullptr || !highlights || !_rectangleLayer) {
        return;
    }
    if (auto const& scene = _renderView->getSceneManager()) {
        scene->addLayer(highlights, false);
        scene->addLayer(_rectangleLayer, false);
    }
    auto const passes = dimPasses(_renderView);
    if (!passes.empty()) {
        // The order matters: the highlights must mark the stencil before the rectangle is tested
        // against it. Swapped, the rectangle would cover the highlights too.
        passes[0]->addLayerInfo({highlights->getId(), _zOrder});
        passes[1]->addLayerInfo({_rectangleLayer->getId(), _zOrder});
    }
}

void DimScreenLayer::_doDisable() {
    auto const& highlights = getSceneLayer();
    if (_renderView == nullptr || !highlights || !_rectangleLayer) {
        return;
    }
    if (auto const& scene = _renderView->getSceneManager()) {
        scene->removeLayer(highlights);
        scene->removeLayer(_rectangleLayer);
    }
    // The passes are looked up again rather than remembered from _doEnable, and entries are
    // removed by layer id alone.
    auto const passes = dimPasses(_renderView);
    if (!passes.empty()) {
        passes[0]->removeLayerInfo(highlights->getId());
        passes[1]->removeLayerInfo(_rectangleLayer->getId());
    }
}

// The dim shape, image and colour stay until the layer is destroyed.
void DimScreenLayer::_doRelease() {
    if (_rectangleLayer) {
        _rectangleLayer->release();
    }
    // With the pointer null, setVisible, _doEnable and _doDisable return early, and a second
    // release skips this layer.
    _rectangleLayer.reset();
    VectorLayerBase::_doRelease();
}

}  // namespace varmo::app::api::shape
