#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/label/BadgeData.h"
#include "varmo/app/api/label/IBadge.h"
#include "varmo/app/api/label/PointLabelData.h"

namespace varmo::geometry::label {
class IPointLabel;
namespace badge {
class IBadge;
}
}  // namespace varmo::geometry::label

namespace varmo::app::api::label {

// A badge on the icon of a drawn point label: an image, with the dynamic text
// lines composed over it once at initialisation. Its owner sets the drawn
// label before each enable; show, hide and setOffset reach the icon only
// while the badge is enabled, and otherwise wait for the next enable.
class API_Badge : public ApiObjectBase<IApiObject>, public IBadge {
public:
    API_Badge(IAppEngine* engine, view::IRenderView* view, BadgeData const& data,
              BadgeDynamicTextData const& texts);

    void show() override;
    void hide() override;
    bool isShow() const override { return _shown; }
    void setOffset(math::algebra::Vector2T<float, float> const& offset) override;
    math::algebra::Vector2T<float, float> const& getOffset() const override { return _data.offset; }
    std::int32_t getZOrder() const override { return _data.zOrder; }
    std::string const& getId() const override { return _data.id; }

    // Not owned; the owner keeps it alive while the badge is enabled.
    void setLabel(geometry::label::IPointLabel* label) { _label = label; }
    geometry::label::IPointLabel* getLabel() const { return _label; }
    // Null until initialised, and after a failed initialisation.
    std::shared_ptr<geometry::label::badge::IBadge> const& getGeometryBadge() const { return _geometryBadge; }
    // The badge's image: the composed one when it has dynamic lines.
    std::shared_ptr<image::ImageData> const& getImage() const { return _data.image; }

protected:
    void _doInitialize() override;
    void _doRelease() override {}
    void _doEnable() override;
    void _doDisable() override;

private:
    // Places the badge's centre on the point of the icon its offset names.
    void _doUpdateOffset();
    void _addToIcon();
    void _removeFromIcon();
    void _needDrawing() const;

    std::shared_ptr<geometry::label::badge::IBadge> _geometryBadge;
    BadgeData _data;
    geometry::label::IPointLabel* _label = nullptr;
    std::vector<TextLineData> _dynamicLines;
    bool _shown = false;
};

}  // namespace varmo::app::api::label
