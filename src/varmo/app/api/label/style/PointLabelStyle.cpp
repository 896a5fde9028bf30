/*
 * Gives the two kinds of POI style their entry lookup and their drawn style: the fixed kind uses
 * the first entry for both, the per-level kind the whole set.
 */
#include "varmo/app/api/label/style/PointLabelStyle.h"

namespace varmo::app::api::label::style {

PointLabelStyle::PointLabelStyle(IAppEngine* engine, view::IRenderView* view,
                                 PointLabelStyleDatas const& datas)
    : LabelStyleBase(engine, view, datas) {}

PointLabelUnitStyleData const* PointLabelStyle::getData(std::int32_t) const {
    // Points into this object's own record, so it is valid only as long as the style set.
    return _datas.datas.empty() ? nullptr : &_datas.datas.front().style;
}

void PointLabelStyle::_doInitialize() {
    _buildFixed();
}

PerLevelPointLabelStyle::PerLevelPointLabelStyle(IAppEngine* engine, view::IRenderView* view,
                                                 PointLabelStyleDatas const& datas)
    : LabelStyleBase(engine, view, datas) {}

PointLabelUnitStyleData const* PerLevelPointLabelStyle::getData(std::int32_t level) const {
    // With entries at levels 3 and 10, level 9 gives the first, level 10 the second and level 1
    // the first again.
    auto const* entry = EntryForLevel(_datas.datas, level);
    return entry != nullptr ? &entry->style : nullptr;
}

void PerLevelPointLabelStyle::_doInitialize() {
    _buildPerLevel();
}

}  // namespace varmo::app::api::label::style
