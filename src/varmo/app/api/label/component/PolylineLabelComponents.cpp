/*
 * Builds the drawn label of a wave text, either with one look or with one laid-out text per style
 * entry. In the per-level case initialisation lays out every entry's text up front, and later
 * calls only choose among those results by the view's level. Enabling and fetching the drawable
 * label both go through the same binding step, which does nothing until label, results, level
 * table and view are all there.
 */
#include "varmo/app/api/label/component/PolylineLabelComponents.h"

#include <algorithm>
#include <stdexcept>

#include "varmo/app/api/label/component/PointLabelComponents.h"
#include "varmo/app/api/label/style/IPolylineLabelStyle.h"
#include "varmo/geometry/builder/PolylineLabelBuilder.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/PolylineLabelData.h"
#include "varmo/geometry/style/ILabelStyle.h"

namespace varmo::app::api::label::component {

namespace {

using geometry::builder::PolylineLabelBuilder;

// Thrown into the base's initialisation log: the label then stays without a
// drawn label and never takes part in placement.
geometry::style::ILabelStyle const& DrawnWaveStyleOf(InternalPolylineLabelData const& data) {
    if (!data.style || data.style->getStyle() == nullptr) {
        throw std::runtime_error("wave text style without drawn style");
    }
    return *data.style->getStyle();
}

}  // namespace

PolylineLabelComponents::PolylineLabelComponents(IAppEngine* engine, view::IRenderView* view,
                                                 InternalPolylineLabelData const& data)
    : ApiObjectBase<IPolylineLabelComponents>(engine, view, data.id), _data(data) {}

void PolylineLabelComponents::_doInitialize() {
    // Resolved before the label is built, so a missing style throws while the label is still null.
    auto const& style = DrawnWaveStyleOf(_data);
    _label = PolylineLabelBuilder::BuildLabel(*_renderView, _data.toGeometryData(), style.getData(0));
}

void PolylineLabelComponents::_doRelease() { _label.reset(); }

PerLevelPolylineLabelComponents::PerLevelPolylineLabelComponents(IAppEngine* engine, view::IRenderView* view,
                                                                 InternalPolylineLabelData const& data)
    : ApiObjectBase<IPolylineLabelComponents>(engine, view, data.id), _data(data) {
    // The table is pointed at, not copied, so the drawn style has to stay alive while levels are
    // looked up here. Without a style the pointer stays null and binding returns early.
    if (_data.style && _data.style->getStyle() != nullptr) {
        _levelIndices = &_data.style->getStyle()->getIndices();
    }
}

PerLevelPolylineLabelComponents::LabelPtr const& PerLevelPolylineLabelComponents::getDrawableLabel() {
    _bindComponents();
    return _label;
}

void PerLevelPolylineLabelComponents::_bindComponents() {
    if (!_label || _styleResults.empty() || _levelIndices == nullptr || _renderView == nullptr) {
        return;
    }
    // Capped to the last laid-out text: a table answer of 5 with three results gives index 2. The
    // empty check above keeps the subtraction from wrapping around.
    auto const index = static_cast<std::int32_t>(std::min<std::size_t>(
        EntryIndexAtLevel(*_levelIndices, CurrentTileLevel(_renderView)), _styleResults.size() - 1));
    if (index == _boundIndex) {
        return;
    }
    // Binds by reference into the results, which stay unchanged from initialisation to release.
    _label->bindStyleResult(_styleResults[static_cast<std::size_t>(index)]);
    _boundIndex = index;
}

void PerLevelPolylineLabelComponents::_doInitialize() {
    auto const& style = DrawnWaveStyleOf(_data);
    _label = PolylineLabelBuilder::MakeLabel(*_renderView, _data.toGeometryData());
    auto const& entries = style.getDatas();
    // Without entries the level is 0 and no results are made, so nothing is ever bound.
    _minLevel = entries.empty() ? 0 : static_cast<std::int32_t>(entries.front().level);
    _styleResults.reserve(entries.size());
    for (auto const& entry : entries) {
        _styleResults.push_back(PolylineLabelBuilder::MakeLabelStyle(*_renderView, _data.text.text, entry.data));
    }
    // Matches no real index, so the first binding after initialisation goes through even for entry
    // 0.
    _boundIndex = -100;
}

void PerLevelPolylineLabelComponents::_doRelease() {
    _styleResults.clear();
    _label.reset();
}

}  // namespace varmo::app::api::label::component
