#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/ShapeManagerTables.h"
#include "varmo/app/api/shape/DimScreenLayer.h"
#include "varmo/app/api/shape/IDimScreenLayer.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"
#include "varmo/app/api/shape/style/PolygonStyle.h"

namespace varmo::geometry::style {
class IStylesSet;
}

namespace varmo::app::api {

// The dimming screen of a map view: its one dim-screen layer, the polygon
// style sets its highlights use (sharing one styles set), the circle-wave
// animators that play on them, and the defaults that answer for ids that
// are not filed. The layer is made with the manager, on the render thread,
// so a host-thread getter never races to make it; it is enabled and
// disabled with the manager.
class MapDimScreenManager : public ApiManagerBase<IApiManager> {
public:
    static constexpr char const* kLayerId = "highlight_on_dim_screen";

    MapDimScreenManager(IAppEngine* engine, view::IRenderView* view);
    ~MapDimScreenManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapDimScreenManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Made, initialised and hidden when the manager is initialised; empty
    // before that.
    std::shared_ptr<shape::IDimScreenLayer> getDimScreenLayer() const { return _layer; }
    // Removes every highlight and switches the dimming off.
    void clearAllShapes();

    std::shared_ptr<shape::style::IPolygonStyle> addPolygonStyle(shape::style::PolygonMultiStyleDatas const& datas);
    std::shared_ptr<shape::style::IPolygonStyle> addPolygonStyle(shape::style::PolygonStyleDatas const& datas);
    std::shared_ptr<shape::style::IPolygonStyle> getPolygonStyle(std::string const& id) const;
    void removePolygonStyle(std::string const& id);

    // A record without levels is refused with a warning: the default
    // animator answers.
    std::shared_ptr<shape::animation::IShapeAnimator> addCircleWaveAnimator(
        shape::animation::PerLevelCircleWaveDatas const& datas);
    std::shared_ptr<shape::animation::IShapeAnimator> getAnimator(std::string const& id) const;
    void removeAnimator(std::string const& id);
    void clearAllAnimators();

    std::shared_ptr<shape::DimScreenLayer> const& getLayer() const { return _layer; }
    ObjectTable<shape::style::PolygonStyle> const& getPolygonStyles() const { return _polygonStyles; }
    ObjectTable<shape::animation::API_ShapeAnimatorBase> const& getAnimators() const { return _animators; }
    std::shared_ptr<geometry::style::IStylesSet> const& getStylesSet() const { return _stylesSet; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    ObjectTable<shape::style::PolygonStyle> _polygonStyles;
    ObjectTable<shape::animation::API_ShapeAnimatorBase> _animators;
    std::shared_ptr<shape::DimScreenLayer> _layer;
    std::shared_ptr<shape::style::PolygonStyle> _defaultPolygonStyle;
    std::shared_ptr<shape::animation::NullShapeAnimator> _defaultAnimator;
    std::shared_ptr<geometry::style::IStylesSet> _stylesSet;
};

}  // namespace varmo::app::api
