/*
 * Ties the geometry side's concrete manager and scene classes to the types that callers see.
 */
#include "varmo/geometry/factory/GeometryFactory.h"

#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/RenderViewScene.h"

namespace varmo::geometry::factory {

std::shared_ptr<GeometryManager> CreateGeometryManager(view::IRenderView* view,
                                                       std::shared_ptr<font::IFontManager> const& fontManager) {
    return std::make_shared<GeometryManager>(view, fontManager);
}

// The scene is later deleted through IRenderViewScene, which relies on a virtual destructor there.
std::unique_ptr<view::IRenderViewScene> CreateRenderViewScene() {
    return std::make_unique<RenderViewScene>();
}

}  // namespace varmo::geometry::factory
