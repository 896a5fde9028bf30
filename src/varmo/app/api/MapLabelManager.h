#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/label/ILabelGroup.h"
#include "varmo/app/api/label/ILodLabelGroup.h"
#include "varmo/app/api/label/LabelGroupData.h"
#include "varmo/app/api/label/LodLabelGroupData.h"
#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/animation/LabelAnimationData.h"
#include "varmo/app/api/label/style/IPointLabelStyle.h"
#include "varmo/app/api/label/style/IPolylineLabelStyle.h"
#include "varmo/app/api/label/style/PointLabelStyleData.h"
#include "varmo/app/api/label/style/PolylineLabelStyleData.h"
#include "varmo/app/api/label/style/TextLineStyleData.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api {

namespace label {
class LabelGroup;
class LodLabelGroup;
namespace style {
class PointLabelStyle;
class PolylineLabelStyle;
}  // namespace style
namespace animation {
class IPointLabelAnimator;
class PointLabelAnimatorBase;
}  // namespace animation
}  // namespace label

// Everything the host's label requests make on one map view: label layers
// and level-of-detail layers (one id space), POI and wave-text style sets and
// POI animators, by id. An absent id answers a fallback object of its kind
// that is initialised but never enabled or registered, so what is done to it
// never reaches the screen and nobody gets a null pointer. Render thread.
class MapLabelManager : public ApiManagerBase<IApiManager> {
public:
    using AnimatorPtr = std::shared_ptr<label::animation::IPointLabelAnimator>;

    MapLabelManager(IAppEngine* engine, view::IRenderView* view);
    ~MapLabelManager() override;

    static std::string const& GetName();
    // Null for a view without the manager.
    static std::shared_ptr<MapLabelManager> Get(IAppEngine* engine, view::IRenderView* view);

    // A taken id (of either kind) is warned about and answers getGroup of
    // it; the record is ignored.
    std::shared_ptr<label::ILabelGroup> addGroup(label::LabelGroupData const& data);
    std::shared_ptr<label::ILabelGroup> getGroup(std::string const& id) const;
    void removeGroup(std::string const& id);
    void clearGroups();
    void clearLabels();

    std::shared_ptr<label::ILodLabelGroup> addLodGroup(label::LodLabelGroupData const& data);
    std::shared_ptr<label::ILodLabelGroup> getLodGroup(std::string const& id) const;
    void removeLodGroup(std::string const& id);
    void clearLodGroups();
    void clearLodLabels();

    void clearAllGroups();
    void clearAllLabels();

    // A filed id answers its set unchanged. A record without entries has no
    // look to build: refused with a warning, answering the default set.
    std::shared_ptr<label::style::IPointLabelStyle> addStyle(label::style::PointLabelStyleDatas const& datas);
    // An id it does not hold answers the default set, with a warning naming it.
    std::shared_ptr<label::style::IPointLabelStyle> getStyle(std::string const& id) const;
    // Labels that hold the set keep using it.
    void removeStyle(std::string const& id);
    std::shared_ptr<label::style::IPolylineLabelStyle> addPolylineStyle(
        label::style::PolylineLabelStyleDatas const& datas);
    // An id it does not hold answers the default set, with a warning naming it.
    std::shared_ptr<label::style::IPolylineLabelStyle> getPolylineStyle(std::string const& id) const;
    void removePolylineStyle(std::string const& id);

    // A filed id answers its animator whatever its kind. An empty key-frame
    // list plays one neutral 100 ms frame.
    AnimatorPtr addDropAnimator(label::animation::DropAnimationData const& data);
    AnimatorPtr addTransformAnimator(label::animation::TransformAnimationDatas const& datas);
    AnimatorPtr addScaleAnimator(label::animation::ScaleAnimationDatas const& datas);
    AnimatorPtr addAlphaAnimator(label::animation::AlphaAnimationDatas const& datas);
    AnimatorPtr addScaleAlphaAnimator(label::animation::ScaleAlphaAnimationDatas const& datas);
    AnimatorPtr getAnimator(std::string const& id) const;
    // Stops a running animator (with its completion) first.
    void removeAnimator(std::string const& id);
    void clearAllAnimators();

    // The lines stacked in one image, as a POI would draw them.
    std::shared_ptr<image::ImageData> makeTextImage(std::vector<label::TextLineData> const& lines,
                                                    std::vector<label::style::TextLineStyleData> const& styles) const;
    std::shared_ptr<image::ImageData> makeTextImage(label::TextLineData const& line,
                                                    label::style::TextLineStyleData const& style) const;

    void setFontScale(float scale);
    float getFontScale() const { return _fontScale; }

    std::map<std::string, std::shared_ptr<label::LabelGroup>> const& getGroups() const { return _groups; }
    std::map<std::string, std::shared_ptr<label::LodLabelGroup>> const& getLodGroups() const { return _lodGroups; }
    std::set<std::string> const& getGroupIds() const { return _groupIds; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    template <class Table>
    void _registerLayer(Table& table, std::string const& id, typename Table::mapped_type const& layer);
    template <class Table>
    void _removeLayer(Table& table, std::string const& id);
    template <class Table>
    void _clearLayers(Table& table);
    template <class Animator, class Record>
    AnimatorPtr _addAnimator(Record const& record);
    void _unregisterLayer(std::string const& id) const;

    std::map<std::string, std::shared_ptr<label::LabelGroup>> _groups;
    std::shared_ptr<label::LabelGroup> _defaultGroup;
    std::map<std::string, std::shared_ptr<label::LodLabelGroup>> _lodGroups;
    std::shared_ptr<label::LodLabelGroup> _defaultLodGroup;
    float _fontScale = 1.0f;
    std::map<std::string, std::shared_ptr<label::style::IPointLabelStyle>> _pointStyles;
    std::map<std::string, std::shared_ptr<label::style::IPolylineLabelStyle>> _polylineStyles;
    std::map<std::string, std::shared_ptr<label::animation::PointLabelAnimatorBase>> _animators;
    std::shared_ptr<label::style::PointLabelStyle> _defaultPointStyle;
    std::shared_ptr<label::style::PolylineLabelStyle> _defaultPolylineStyle;
    std::shared_ptr<label::animation::PointLabelAnimatorBase> _nullAnimator;
    std::set<std::string> _groupIds;
};

}  // namespace varmo::app::api
