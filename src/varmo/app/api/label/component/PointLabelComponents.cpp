/*
 * Builds and drives the drawn look of a POI in two forms: one fixed look, and one with a look per
 * level range that is swapped as the tile level changes. Initialisation turns a private copy of
 * the POI data into a drawn label and its style badges, then drops the copy. In the per-level
 * form, asking for the drawable label is what makes the switch: the level picks a style entry, the
 * leaving look hands over its exit transitions, and the entering look is bound to the same label.
 * Enabling marks nothing as bound, so the current look is bound afresh with its entrances.
 */
#include "varmo/app/api/label/component/PointLabelComponents.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "varmo/app/api/label/API_Badge.h"
#include "varmo/app/api/label/IInternalGroup.h"
#include "varmo/app/api/label/style/IPointLabelStyle.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::label::component {

namespace {

using geometry::builder::PointLabelBuilder;

// Throws instead of returning null, so both builds can use the result without a check and stop
// before any label is made.
geometry::style::ILabelStyle const* DrawnStyleOf(InternalPointLabelData const& data) {
    if (!data.style || data.style->getStyle() == nullptr) {
        throw std::runtime_error("POI style without drawn style");
    }
    return data.style->getStyle();
}

void ForEachBadge(IPointLabelComponents::BadgeTable const& table, void (API_Badge::*action)()) {
    for (auto const& [id, badge] : table) {
        ((*badge).*action)();
    }
}

// Skips badges that are not enabled, so `disable` is called only on those that are.
void DisableEnabledBadges(IPointLabelComponents::BadgeTable const& table) {
    for (auto const& [id, badge] : table) {
        if (badge->isEnable()) {
            badge->disable();
        }
    }
}

// An id the table lacks is ignored. The per-level form depends on this, as it offers the same id
// to every level's table and some may not define it.
void ActOnBadge(IPointLabelComponents::BadgeTable const& table, std::string const& id, bool show) {
    auto const found = table.find(id);
    if (found == table.end()) {
        return;
    }
    if (show) {
        found->second->show();
    } else {
        found->second->hide();
    }
}

}  // namespace

// Maps a tile level to a style entry. With indices {0, 0, 1, 1, 2}, level 3 gives entry 1; level 9
// is clamped to the last slot and gives 2, and level -1 is clamped to the first and gives 0. An
// empty table gives entry 0.
std::uint32_t EntryIndexAtLevel(std::vector<std::uint32_t> const& indices, std::int32_t level) {
    if (indices.empty()) {
        return 0;
    }
    auto const last = static_cast<std::int32_t>(indices.size()) - 1;
    return indices[static_cast<std::size_t>(std::clamp(level, 0, last))];
}

// Any missing link from view to tile system yields level 0, so callers need no checks of their
// own.
std::int32_t CurrentTileLevel(view::IRenderView const* view) {
    auto const* const scene = view != nullptr ? view->getSceneManager().get() : nullptr;
    auto const* const terrain = scene != nullptr ? scene->getTerrain().get() : nullptr;
    auto const* const tiles = terrain != nullptr ? terrain->getTileSystem().get() : nullptr;
    return tiles != nullptr ? tiles->getCurrentLevel() : 0;
}

// Makes one badge per id; when an id occurs twice the first one wins and the later ones are
// skipped. A badge without dynamic texts in the POI data gets the empty set. The badges receive
// `label` as a raw pointer and do not keep it alive through it, so the caller must hold the label.
IPointLabelComponents::BadgeTable MakeStyleBadges(IAppEngine* engine, view::IRenderView* view,
                                                  InternalPointLabelData const& data,
                                                  std::vector<BadgeData> const& badges,
                                                  geometry::label::IPointLabel* label) {
    IPointLabelComponents::BadgeTable table;
    static BadgeDynamicTextData const kNoLines;
    for (auto const& badge : badges) {
        if (table.count(badge.id) != 0) {
            continue;
        }
        auto const texts = data.badgeTexts.find(badge.id);
        auto made = std::make_shared<API_Badge>(engine, view, badge,
                                                texts != data.badgeTexts.end() ? texts->second : kNoLines);
        // A failure is logged by the badge, which stays in the table.
        made->initialize();
        made->setLabel(label);
        table.emplace(badge.id, std::move(made));
    }
    return table;
}

// Takes its own copy of the data because the build runs later, on the background worker, when the
// caller's record may be gone.
PointLabelComponents::PointLabelComponents(IAppEngine* engine, view::IRenderView* view,
                                           InternalPointLabelData const& data)
    : ApiObjectBase<IPointLabelComponents>(engine, view, data.id),
      _data(std::make_unique<InternalPointLabelData const>(data)) {}

// Returns a reference, so a POI without style badges needs an empty table that outlives the call.
IPointLabelComponents::BadgeTable const& PointLabelComponents::getBadgeTable() const {
    static BadgeTable const kNone;
    return _styleBadges ? *_styleBadges : kNone;
}

void PointLabelComponents::showBadge(std::string const& id) { ActOnBadge(getBadgeTable(), id, true); }
void PointLabelComponents::hideBadge(std::string const& id) { ActOnBadge(getBadgeTable(), id, false); }
void PointLabelComponents::showAllBadge() { ForEachBadge(getBadgeTable(), &API_Badge::show); }
void PointLabelComponents::hideAllBadge() { ForEachBadge(getBadgeTable(), &API_Badge::hide); }

// Only shown badges are carried over; one hidden in `other` is not hidden here. Ids that this look
// does not define have no effect.
void PointLabelComponents::inheritProperties(IPointLabelComponents const& other) {
    for (auto const& [id, badge] : other.getBadgeTable()) {
        if (badge->isShow()) {
            showBadge(id);
        }
    }
}

void PointLabelComponents::setFirstEntrance() {
    if (_label) {
        _label->setEntrance(true);
        _label->setCompetitionWeight(1.0f);
    }
}

// Uses one look for every level, with the badges of the first style entry. The label must exist
// before the badges, which are handed its pointer. The badge table is made only when there is
// something in it; a null one reads as empty through `getBadgeTable`. The data copy is dropped at
// the end, so this can run only once.
void PointLabelComponents::_doInitialize() {
    auto const& data = *_data;
    auto const* const style = DrawnStyleOf(data);
    auto const record = data.toGeometryData();
    _label = PointLabelBuilder::BuildLabel(*_renderView, record, style->getData(0));
    auto const& entries = data.style->getDatas().datas;
    if (!entries.empty()) {
        auto made = MakeStyleBadges(_engine, _renderView, data, entries.front().style.iconStyle.badges, _label.get());
        if (!made.empty()) {
            _styleBadges = std::make_unique<BadgeTable const>(std::move(made));
        }
    }
    _data.reset();
}

void PointLabelComponents::_doRelease() {
    _label.reset();
    ForEachBadge(getBadgeTable(), &API_Badge::release);
}

void PointLabelComponents::_doEnable() { ForEachBadge(getBadgeTable(), &API_Badge::enable); }
void PointLabelComponents::_doDisable() { DisableEnabledBadges(getBadgeTable()); }

PerLevelPointLabelComponents::PerLevelPointLabelComponents(IAppEngine* engine, view::IRenderView* view,
                                                           IInternalGroup* group,
                                                           InternalPointLabelData const& data)
    : ApiObjectBase<IPointLabelComponents>(engine, view, data.id),
      _data(std::make_unique<InternalPointLabelData const>(data)),
      _style(data.style),
      _group(group) {
    if (_style && _style->getStyle() != nullptr) {
        // Points into the drawn style, which stays alive because `_style` shares ownership of the
        // label style.
        _levelIndices = &_style->getStyle()->getIndices();
    }
}

// Picks up a level change at the moment the label is asked for, so the label returned already
// carries the look of the current level.
PerLevelPointLabelComponents::LabelPtr const& PerLevelPointLabelComponents::getDrawableLabel() {
    _bindComponents();
    return _label;
}

// Goes through the tables of every level, not just the bound one, so a badge stays shown when the
// next level boundary brings in another table. The hiding and the all-badge methods do the same.
void PerLevelPointLabelComponents::showBadge(std::string const& id) {
    for (auto const& component : _levelComponents) {
        ActOnBadge(component.badges, id, true);
    }
}

void PerLevelPointLabelComponents::hideBadge(std::string const& id) {
    for (auto const& component : _levelComponents) {
        ActOnBadge(component.badges, id, false);
    }
}

void PerLevelPointLabelComponents::showAllBadge() {
    for (auto const& component : _levelComponents) {
        ForEachBadge(component.badges, &API_Badge::show);
    }
}

void PerLevelPointLabelComponents::hideAllBadge() {
    for (auto const& component : _levelComponents) {
        ForEachBadge(component.badges, &API_Badge::hide);
    }
}

// Before the first binding the index is negative and the first level's badges are returned. The
// upper clamp keeps an index beyond the list on the last entry, and the empty check above it keeps
// `size() - 1` from wrapping round.
IPointLabelComponents::BadgeTable const& PerLevelPointLabelComponents::getBadgeTable() const {
    static BadgeTable const kNone;
    if (_levelComponents.empty()) {
        return kNone;
    }
    auto const index = _boundIndex < 0 ? 0 : static_cast<std::size_t>(_boundIndex);
    return _levelComponents[std::min(index, _levelComponents.size() - 1)].badges;
}

// Reads only the look currently bound in `other`, but `showBadge` applies each id to all levels
// here.
void PerLevelPointLabelComponents::inheritProperties(IPointLabelComponents const& other) {
    for (auto const& [id, badge] : other.getBadgeTable()) {
        if (badge->isShow()) {
            showBadge(id);
        }
    }
}

void PerLevelPointLabelComponents::setFirstEntrance() {
    // Without a label the wish is only remembered in `_firstEntrance`, which the next binding
    // reads.
    if (!_label) {
        _firstEntrance = true;
        return;
    }
    // An entrance not yet played (the one of the binding at enable, or of a
    // hide) is the one this asks for: arming another would play both
    // entrances again at the next level boundary.
    if (_label->isEntrance()) {
        return;
    }
    _label->setEntrance(true);
    _label->setCompetitionWeight(1.0f);
    _firstEntrance = true;
}

std::int32_t PerLevelPointLabelComponents::_currentLevel() const { return CurrentTileLevel(_renderView); }

// Binds the look of the current level if it is not bound yet. With entries for levels 0 to 9 and
// from 10 up, going from 9 to 10 changes the index from 0 to 1 and swaps once; later calls at
// level 12 return early. It needs the label, the level components, the index table and the view,
// and does nothing when one is absent.
void PerLevelPointLabelComponents::_bindComponents() {
    if (!_label || _levelComponents.empty() || _levelIndices == nullptr || _renderView == nullptr) {
        return;
    }
    // A style index beyond the components falls back to the last one; the list is known not to be
    // empty here.
    auto const index = static_cast<std::int32_t>(std::min<std::size_t>(
        EntryIndexAtLevel(*_levelIndices, _currentLevel()), _levelComponents.size() - 1));
    if (index == _boundIndex) {
        return;
    }
    auto* const policy = _group != nullptr ? _group->getInternalPolicy() : nullptr;
    // Skipped for a first binding, when there is no look to leave. The exits are recorded before
    // `bindStyleResult`, because they need the icon and the text layout that the label still has
    // from the leaving look.
    if (_boundIndex >= 0) {
        auto const& leaving = _levelComponents[static_cast<std::size_t>(_boundIndex)];
        DisableEnabledBadges(leaving.badges);
        if (policy != nullptr && leaving.enableIconExitTransition) {
            policy->addExitIcon(_label.get());
        }
        if (policy != nullptr && leaving.enableTextExitTransition) {
            policy->addExitText(_label.get(), _label->getText().getLayout());
        }
    }
    auto const& entering = _levelComponents[static_cast<std::size_t>(index)];
    // The exit follows the leaving entry's flags, the entrance those of the entering entry.
    // `_firstEntrance` overrides both entrance flags once, so a newly enabled POI plays them even
    // where level changes do not.
    _label->bindStyleResult(entering.styleResult,
                            {entering.enableIconEntranceTransition || _firstEntrance,
                             entering.enableTextEntranceTransition || _firstEntrance});
    ForEachBadge(entering.badges, &API_Badge::enable);
    _firstEntrance = false;
    // Set last: until here `_boundIndex` still names the leaving look.
    _boundIndex = index;
}

// Makes one label without a look and, for each drawn style entry, the images, transition flags and
// badges to bind to it later. All badges get the same label, so a level change swaps looks without
// replacing the label.
void PerLevelPointLabelComponents::_doInitialize() {
    auto const& data = *_data;
    auto const* const style = DrawnStyleOf(data);
    auto const record = data.toGeometryData();
    _label = PointLabelBuilder::MakeLabel(*_renderView, record);
    auto const& geometryEntries = style->getDatas();
    auto const& entries = data.style->getDatas().datas;
    // Taken from the first entry, so it is the lowest level only if the entries are sorted by
    // level. With a first entry at level 3, the minimum is 3.
    _minLevel = geometryEntries.empty() ? 0 : static_cast<std::int32_t>(geometryEntries.front().level);
    for (std::size_t i = 0; i < geometryEntries.size(); ++i) {
        LabelComponent component;
        component.styleResult = PointLabelBuilder::MakeLabelStyle(
            *_renderView, geometry::builder::IconData{record.iconTransform, record.badges},
            geometry::builder::PointTextData{record.textLines, record.textTransform}, geometryEntries[i].data);
        // Both entry lists must run in parallel; `at` throws if the label style has fewer entries
        // than the drawn one.
        auto const& entry = entries.at(i);
        component.enableIconExitTransition = entry.enableIconExitTransition;
        component.enableTextExitTransition = entry.enableTextExitTransition;
        component.enableIconEntranceTransition = entry.enableIconEntranceTransition;
        component.enableTextEntranceTransition = entry.enableTextEntranceTransition;
        component.badges = MakeStyleBadges(_engine, _renderView, data, entry.style.iconStyle.badges, _label.get());
        _levelComponents.push_back(std::move(component));
    }
    // Any negative index means that nothing is bound, so the binding code has no look to leave.
    _boundIndex = -100;
    _data.reset();
}

// The badges were given the raw label pointer, so they are released while this object still holds
// the label. `_boundIndex` keeps its value, which is why code that uses it also checks the size of
// the list.
void PerLevelPointLabelComponents::_doRelease() {
    for (auto const& component : _levelComponents) {
        ForEachBadge(component.badges, &API_Badge::release);
    }
    _label.reset();
    _levelComponents.clear();
}

// Forgetting the bound index forces a new binding even at an unchanged level; otherwise the early
// return would leave the badges disabled and the entrance unplayed.
void PerLevelPointLabelComponents::_doEnable() {
    _firstEntrance = true;
    _boundIndex = -1;
    _bindComponents();
}

// Only the bound look has enabled badges, since a level change disables those it leaves. The range
// check covers a disable before any binding and one after the components were cleared.
void PerLevelPointLabelComponents::_doDisable() {
    if (_boundIndex >= 0 && static_cast<std::size_t>(_boundIndex) < _levelComponents.size()) {
        DisableEnabledBadges(_levelComponents[static_cast<std::size_t>(_boundIndex)].badges);
    }
}

}  // namespace varmo::app::api::label::component
