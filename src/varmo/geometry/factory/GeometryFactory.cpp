#include "varmo/geometry/factory/GeometryFactory.h"

#include "varmo/geometry/GeometryManager.h"

namespace varmo::geometry::factory {

std::shared_ptr<GeometryManager> CreateGeometryManager(view::IRenderView* view,
                                                       std::shared_ptr<font::IFontManager> const& fontManager) {
    return std::make_shared<GeometryManager>(view, fontManager);
}

}  // namespace varmo::geometry::factory
