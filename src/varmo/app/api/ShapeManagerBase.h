#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/ShapeManagerTables.h"
#include "varmo/app/api/shape/animation/PerLevelCircleWaveData.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"
#include "varmo/app/api/shape/style/PolygonStyle.h"

namespace varmo::geometry::style {
class IStylesSet;
}

namespace varmo::app::api {

// What the vector manager and the dim-screen manager share: polygon style
// sets and circle-wave animators by id, one styles set for all the palettes,
// and the defaults that answer for ids that are not filed (opaque white
// without an outline; an animator that changes nothing). Each manager makes
// and releases these parts in its own hooks, in its own order.
class ShapeManagerBase : public ApiManagerBase<IApiManager> {
public:
    std::shared_ptr<shape::style::IPolygonStyle> addPolygonStyle(shape::style::PolygonMultiStyleDatas const& datas);
    std::shared_ptr<shape::style::IPolygonStyle> addPolygonStyle(shape::style::PolygonStyleDatas const& datas);
    // An id it does not hold answers the default set, with a warning naming it.
    std::shared_ptr<shape::style::IPolygonStyle> getPolygonStyle(std::string const& id) const;
    void removePolygonStyle(std::string const& id);

    // A record without levels has no wave to play at any level: it is
    // refused with a warning, nothing is filed, and the default animator
    // answers.
    std::shared_ptr<shape::animation::IShapeAnimator> addCircleWaveAnimator(
        shape::animation::PerLevelCircleWaveDatas const& datas);
    std::shared_ptr<shape::animation::IShapeAnimator> getAnimator(std::string const& id) const;
    void removeAnimator(std::string const& id);
    void clearAllAnimators();

    ObjectTable<shape::style::PolygonStyle> const& getPolygonStyles() const { return _polygonStyles; }
    ObjectTable<shape::animation::API_ShapeAnimatorBase> const& getAnimators() const { return _animators; }
    std::shared_ptr<geometry::style::IStylesSet> const& getStylesSet() const { return _stylesSet; }

protected:
    ShapeManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name);
    ~ShapeManagerBase() override;

    void _makeStylesSet();
    void _makeDefaultPolygonStyle();
    // Initialised and enabled.
    void _makeDefaultAnimator();
    void _releaseDefaultPolygonStyle();
    void _releaseDefaultAnimator();
    void _releasePolygonStyles();
    // Frees the palettes' graphics resources on the view's device.
    void _releaseStylesSet();

    ObjectTable<shape::style::PolygonStyle> _polygonStyles;
    ObjectTable<shape::animation::API_ShapeAnimatorBase> _animators;
    std::shared_ptr<shape::style::PolygonStyle> _defaultPolygonStyle;
    std::shared_ptr<shape::animation::NullShapeAnimator> _defaultAnimator;
    std::shared_ptr<geometry::style::IStylesSet> _stylesSet;
};

}  // namespace varmo::app::api
