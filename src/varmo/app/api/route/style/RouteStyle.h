#pragma once

#include <memory>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/route/style/IRouteStyle.h"

namespace varmo::app::api::route::style {

// Pattern keys in the atlas start here, in pattern order.
inline constexpr unsigned int kPatternKeyBase = 10000;

// Bakes a host route style set into a line palette named after the set's id
// (one column per level) and a pattern atlas named id + "_p", both filed in
// the route manager's styles set. Built on the render thread, never changed
// afterwards; routes and their components hold it by shared pointer.
class RouteStyle : public ApiObjectBase<IApiObject>, public IRouteStyle {
public:
    RouteStyle(IAppEngine* engine, view::IRenderView* view, RouteMultiStyleDatas const& datas,
               std::shared_ptr<geometry::style::IStylesSet> stylesSet);
    RouteStyle(IAppEngine* engine, view::IRenderView* view, RouteStyleDatas const& datas,
               std::shared_ptr<geometry::style::IStylesSet> stylesSet);
    ~RouteStyle() override;

    std::shared_ptr<geometry::style::IStylesSet> const& getStylesSet() const override { return _stylesSet; }
    std::shared_ptr<geometry::style::IStyles> const& getStyles() const override { return _styles; }
    std::shared_ptr<geometry::style::IStyles> const& getPatternStyles() const override { return _patternStyles; }
    RouteMultiStyleDatas const& getDatas() const override { return _datas; }
    std::string const& getId() const override { return _datas.id; }

protected:
    void _doInitialize() override;
    // The styles stay filed in the styles set until the manager releases it:
    // components that hold them keep drawing with them.
    void _doRelease() override;
    void _doEnable() override {}
    void _doDisable() override {}

private:
    std::shared_ptr<geometry::style::IStyles> _styles;
    std::shared_ptr<geometry::style::IStyles> _patternStyles;
    std::shared_ptr<geometry::style::IStylesSet> _stylesSet;
    RouteMultiStyleDatas _datas;
};

}  // namespace varmo::app::api::route::style
