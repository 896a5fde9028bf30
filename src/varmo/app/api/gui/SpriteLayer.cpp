#include "varmo/app/api/gui/SpriteLayer.h"

#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

namespace {

constexpr const char* kSpritePass = "sprite";

}  // namespace

std::shared_ptr<scene::layer::ILayer> MakeSpriteLayer(IAppEngine* engine, view::IRenderView* view,
                                                      std::string const& name, InteractionOptions options) {
    auto layer = scene::factory::LayerFactory::CreateOrderedLayer(name);
    layer->setCheckFrustum(false);
    layer->setEnable(true);
    layer->setVisible(true);
    if (view != nullptr && view->getSceneManager()) {
        view->getSceneManager()->addLayer(layer, false);
    }
    if (engine != nullptr && view != nullptr) {
        if (auto const touch = TouchInteractionManager::Get(engine, view)) {
            touch->addInteractionLayer(layer->getId(), options);
        }
    }
    return layer;
}

std::shared_ptr<scene::layer::ILayer> MakeBillboardSpriteLayer(IAppEngine* engine, view::IRenderView* view,
                                                               std::string const& name) {
    return MakeSpriteLayer(engine, view, name, InteractionOptions{false, true, true, true, false});
}

void EnableLayer(view::IRenderView* view, scene::layer::ILayer* layer, std::string const& passName) {
    if (view == nullptr || layer == nullptr) {
        return;
    }
    if (auto const& scene = view->getSceneManager()) {
        if (auto const& terrain = scene->getTerrain()) {
            layer->registTerrain(terrain);
        }
    }
    if (auto const technique = view->getEffectTechnique()) {
        for (auto const& pass : technique->getPasses(passName)) {
            if (pass) {
                pass->addLayerInfo({layer->getId(), layer->getZOrder()});
            }
        }
    }
}

void DisableLayer(view::IRenderView* view, scene::layer::ILayer* layer, std::string const& passName) {
    if (view == nullptr || layer == nullptr) {
        return;
    }
    if (auto const technique = view->getEffectTechnique()) {
        for (auto const& pass : technique->getPasses(passName)) {
            if (pass) {
                pass->removeLayerInfo(layer->getId());
            }
        }
    }
}

void EnableSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer) {
    EnableLayer(view, layer, kSpritePass);
}

void EnableBillboardSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer) {
    EnableLayer(view, layer, kSpritePass);
}

void DisableSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer) {
    DisableLayer(view, layer, kSpritePass);
}

void DisableBillboardSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer) {
    DisableLayer(view, layer, kSpritePass);
}

}  // namespace varmo::app::api
