#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::scene::terrain {
struct TerrainOption;
}

namespace varmo::app::api {

// What the view-information managers of map and panorama views share: the
// view's framing, visibility and focus, its layers and the registry of its
// API managers, each read from or forwarded to the view and its view
// manager. Render thread only.
class ViewInfoManagerBase : public ApiManagerBase<IApiManager> {
public:
    using Rectangle = base::toolkit::RectangleT<int>;

    void resetAllLayers();
    void setViewport(Rectangle const& rectangle);
    Rectangle getViewport() const;
    Rectangle getVirtualViewport() const;
    math::algebra::Vector2T<double, double> getVirtualViewportCenter() const;
    int getMinLevel() const;
    int getMaxLevel() const;
    void setVisible(bool visible);
    // A positive area and the view shown.
    bool isVisible() const;
    bool isFocused() const;
    void addApiManager(std::shared_ptr<IApiManager> const& manager);
    std::shared_ptr<IApiManager> getApiManager(std::string const& name) const;
    void removeApiManager(std::string const& name);

protected:
    using ApiManagerBase<IApiManager>::ApiManagerBase;

    // The option of the view's terrain; null before the view has one.
    scene::terrain::TerrainOption const* _terrainOption() const;
};

}  // namespace varmo::app::api
