#pragma once

#include <memory>

namespace varmo::view {
class IRenderView;
class IRenderViewScene;
}  // namespace varmo::view
namespace varmo::geometry {
class GeometryManager;
namespace font {
class IFontManager;
}
}  // namespace varmo::geometry

namespace varmo::geometry::factory {

// The view's geometry manager, not yet initialised.
std::shared_ptr<GeometryManager> CreateGeometryManager(view::IRenderView* view,
                                                       std::shared_ptr<font::IFontManager> const& fontManager);

// What a map or panorama render view builds and drives: the default scene
// manager and a geometry manager, made when the view initialises.
std::unique_ptr<view::IRenderViewScene> CreateRenderViewScene();

}  // namespace varmo::geometry::factory
