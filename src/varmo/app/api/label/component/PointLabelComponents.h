#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/component/IPointLabelComponents.h"
#include "varmo/app/api/label/style/PointLabelStyleData.h"
#include "varmo/geometry/label/PointLabelStyleResult.h"

namespace varmo::app::api::label {
class IInternalGroup;
}

namespace varmo::app::api::label::component {

// The entry of a level-to-entry table that applies at `level`. The view can
// report a level the table does not reach (below 0, or above the levels the
// style was made for): the nearest end of the table applies there. An empty
// table answers entry 0.
std::uint32_t EntryIndexAtLevel(std::vector<std::uint32_t> const& indices, std::int32_t level);

// The view's current tile level: what per-level looks and the layer's
// hand-over go by. 0 where the view has no tile system (yet).
std::int32_t CurrentTileLevel(view::IRenderView const* view);

// The POI's style badges of one entry, made into badge objects pointing at
// `label`: a repeated id keeps the first, hidden and not enabled.
IPointLabelComponents::BadgeTable MakeStyleBadges(IAppEngine* engine, view::IRenderView* view,
                                                  InternalPointLabelData const& data,
                                                  std::vector<BadgeData> const& badges,
                                                  geometry::label::IPointLabel* label);

// One look for every level: a style whose single entry starts at level 0.
class PointLabelComponents : public ApiObjectBase<IPointLabelComponents> {
public:
    PointLabelComponents(IAppEngine* engine, view::IRenderView* view, InternalPointLabelData const& data);

    std::int32_t getMinLevel() const override { return 0; }
    LabelPtr const& getLabel() const override { return _label; }
    LabelPtr const& getDrawableLabel() override { return _label; }
    void showBadge(std::string const& id) override;
    void hideBadge(std::string const& id) override;
    void showAllBadge() override;
    void hideAllBadge() override;
    BadgeTable const& getBadgeTable() const override;
    void inheritProperties(IPointLabelComponents const& other) override;
    void setFirstEntrance() override;

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    LabelPtr _label;
    // The creation record, read only while the label is built and then
    // dropped: most POIs live long after it.
    std::unique_ptr<InternalPointLabelData const> _data;
    // Only for a style with badges.
    std::unique_ptr<BadgeTable const> _styleBadges;
};

// A look per level range: the one drawn label takes the images of the entry
// that applies at the view's level each time it is drawn, playing exits and
// entrances as the entries allow.
class PerLevelPointLabelComponents : public ApiObjectBase<IPointLabelComponents> {
public:
    struct LabelComponent {
        geometry::label::PointLabelStyleResult styleResult;
        bool enableIconExitTransition = true;
        bool enableTextExitTransition = true;
        bool enableIconEntranceTransition = true;
        bool enableTextEntranceTransition = true;
        BadgeTable badges;
    };

    PerLevelPointLabelComponents(IAppEngine* engine, view::IRenderView* view, IInternalGroup* group,
                                 InternalPointLabelData const& data);

    std::int32_t getMinLevel() const override { return _minLevel; }
    LabelPtr const& getLabel() const override { return _label; }
    LabelPtr const& getDrawableLabel() override;
    void showBadge(std::string const& id) override;
    void hideBadge(std::string const& id) override;
    void showAllBadge() override;
    void hideAllBadge() override;
    BadgeTable const& getBadgeTable() const override;
    void inheritProperties(IPointLabelComponents const& other) override;
    void setFirstEntrance() override;

    // Negative while no entry is bound.
    std::int32_t getBoundIndex() const { return _boundIndex; }
    std::vector<LabelComponent> const& getLevelComponents() const { return _levelComponents; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    void _bindComponents();
    std::int32_t _currentLevel() const;

    LabelPtr _label;
    // As above, the record lives until the label is built; the style stays,
    // as its level table is read every frame.
    std::unique_ptr<InternalPointLabelData const> _data;
    std::shared_ptr<style::IPointLabelStyle> _style;
    std::vector<LabelComponent> _levelComponents;
    std::vector<std::uint32_t> const* _levelIndices = nullptr;
    std::int32_t _boundIndex = -100;
    std::int32_t _minLevel = 0;
    IInternalGroup* _group;
    bool _firstEntrance = true;
};

}  // namespace varmo::app::api::label::component
