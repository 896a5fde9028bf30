#pragma once

#include <cstdint>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/label/PolylineLabelData.h"
#include "varmo/app/api/label/component/IPolylineLabelComponents.h"
#include "varmo/geometry/label/PolylineLabelStyleResult.h"

namespace varmo::app::api::label::component {

// One laid-out text for every level: a style with a single entry.
class PolylineLabelComponents : public ApiObjectBase<IPolylineLabelComponents> {
public:
    PolylineLabelComponents(IAppEngine* engine, view::IRenderView* view, InternalPolylineLabelData const& data);

    std::int32_t getMinLevel() const override { return 0; }
    LabelPtr const& getLabel() const override { return _label; }
    LabelPtr const& getDrawableLabel() override { return _label; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override {}
    void _doDisable() override {}

private:
    LabelPtr _label;
    InternalPolylineLabelData _data;
};

// A laid-out text per level range: the drawn label takes the text of the
// entry that applies at the view's level, re-bound only when that entry
// changes. Every text is laid out once, when the components are built.
class PerLevelPolylineLabelComponents : public ApiObjectBase<IPolylineLabelComponents> {
public:
    PerLevelPolylineLabelComponents(IAppEngine* engine, view::IRenderView* view,
                                    InternalPolylineLabelData const& data);

    std::int32_t getMinLevel() const override { return _minLevel; }
    LabelPtr const& getLabel() const override { return _label; }
    LabelPtr const& getDrawableLabel() override;

    // Negative while no entry is bound.
    std::int32_t getBoundIndex() const { return _boundIndex; }
    std::vector<geometry::label::PolylineLabelStyleResult> const& getStyleResults() const { return _styleResults; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override { _bindComponents(); }
    void _doDisable() override {}

private:
    void _bindComponents();

    LabelPtr _label;
    InternalPolylineLabelData _data;
    std::vector<geometry::label::PolylineLabelStyleResult> _styleResults;
    std::vector<std::uint32_t> const* _levelIndices = nullptr;
    std::int32_t _minLevel = 0;
    std::int32_t _boundIndex = -100;
};

}  // namespace varmo::app::api::label::component
