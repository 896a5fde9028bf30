#pragma once

#include <memory>

namespace varmo::view {
class IRenderView;
}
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

}  // namespace varmo::geometry::factory
