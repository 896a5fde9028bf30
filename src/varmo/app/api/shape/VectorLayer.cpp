/*
 * Puts a layer into the scene and registers it with the render passes that draw it, and takes it
 * out again. The constructor turns the data's pass type into a pass name once; enabling and
 * disabling both look passes up by that name in the view's current technique. A layer whose type
 * has no name still enters the scene but joins no pass here.
 */
#include "varmo/app/api/shape/VectorLayer.h"

#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::shape {

std::map<std::int32_t, std::string> const VectorLayer::_PassTable = {
    {static_cast<std::int32_t>(VectorLayerPass::Vector), "vector"},
    {static_cast<std::int32_t>(VectorLayerPass::VectorOverlay), "vector_overlay"},
    {static_cast<std::int32_t>(VectorLayerPass::VectorRoute), "vector_route"},
    {static_cast<std::int32_t>(VectorLayerPass::VectorTop), "vector_top"},
};

std::string const& VectorLayer::_GetPassName(std::int32_t passType) {
    // Static because the function returns a reference, which must stay valid after the call for a
    // type the table lacks.
    static std::string const kNone;
    auto const found = _PassTable.find(passType);
    return found != _PassTable.end() ? found->second : kNone;
}

VectorLayer::VectorLayer(IAppEngine* engine, view::IRenderView* view, LayerData const& data)
    : VectorLayerBase(engine, view, data), _passName(_GetPassName(data.passType)) {}

VectorLayer::~VectorLayer() = default;

void VectorLayer::_doEnable() {
    auto const& sceneLayer = getSceneLayer();
    if (_renderView == nullptr || !sceneLayer) {
        return;
    }
    if (auto const& scene = _renderView->getSceneManager()) {
        scene->addLayer(sceneLayer, false);
    }
    if (_passName.empty()) {
        return;
    }
    if (auto const technique = _renderView->getEffectTechnique()) {
        for (auto const& pass : technique->getPasses(_passName)) {
            if (pass) {
                // The pass is given the z-order as it stands at enabling; the id is what
                // _doDisable later removes the entry by.
                pass->addLayerInfo({sceneLayer->getId(), _zOrder});
            }
        }
    }
}

void VectorLayer::_doDisable() {
    auto const& sceneLayer = getSceneLayer();
    if (_renderView == nullptr || !sceneLayer) {
        return;
    }
    // The reverse of _doEnable: the passes drop the layer's id before the scene lets go of the
    // layer itself.
    if (!_passName.empty()) {
        if (auto const technique = _renderView->getEffectTechnique()) {
            for (auto const& pass : technique->getPasses(_passName)) {
                if (pass) {
                    pass->removeLayerInfo(sceneLayer->getId());
                }
            }
        }
    }
    if (auto const& scene = _renderView->getSceneManager()) {
        scene->removeLayer(sceneLayer);
    }
}

}  // namespace varmo::app::api::shape
