#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/TouchInteractionManager.h"

namespace varmo::app {
class IAppEngine;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::api {

// An ordered layer for GUIs (visible shapes stable-sorted by z-order),
// without frustum check, in the view's scene; registered for touches with
// `options` when the view has a touch-interaction manager.
std::shared_ptr<scene::layer::ILayer> MakeSpriteLayer(IAppEngine* engine, view::IRenderView* view,
                                                      std::string const& name, InteractionOptions options);
// A sprite layer whose touches are consumed, cancelled on leaving, single
// and selection-blocking.
std::shared_ptr<scene::layer::ILayer> MakeBillboardSpriteLayer(IAppEngine* engine, view::IRenderView* view,
                                                               std::string const& name);

// Registers the scene's terrain with the layer and lists the layer in every
// pass of that name of the view's technique.
void EnableLayer(view::IRenderView* view, scene::layer::ILayer* layer, std::string const& passName);
// Takes the layer out of those passes; the terrain stays registered.
void DisableLayer(view::IRenderView* view, scene::layer::ILayer* layer, std::string const& passName);
void EnableSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer);
void EnableBillboardSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer);
void DisableSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer);
void DisableBillboardSpriteLayer(view::IRenderView* view, scene::layer::ILayer* layer);

}  // namespace varmo::app::api
