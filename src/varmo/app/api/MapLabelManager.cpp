/*
 * Keeps a view's label groups, label styles and label animators in tables by id, and renders text
 * lines to images. Plain and lod groups have a table each but share one set of ids, and each added
 * group is also registered with the view's label manager under its id. Lookups that fail answer a
 * default group, a default style or the null animator, all made in _doInitialize, so callers can
 * use the result without a test while the manager is initialised. Adding an id twice keeps the
 * first object. Enabling and disabling the manager reaches the groups in the tables, not the
 * styles or animators.
 */
#include "varmo/app/api/MapLabelManager.h"

#include <utility>

#include "varmo/app/api/label/LabelGroup.h"
#include "varmo/app/api/label/LabelRedraw.h"
#include "varmo/app/api/label/LodLabelGroup.h"
#include "varmo/app/api/label/animation/PointLabelAnimators.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/app/api/label/style/PolylineLabelStyle.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/label/ILabelManager.h"

namespace varmo::app::api {

using label::LabelGroup;
using label::LodLabelGroup;
namespace labelanim = label::animation;
namespace style = label::style;

namespace {

// The fixed class for one entry at level 0, the per-level one otherwise.
template <class Fixed, class PerLevel, class Interface, class Datas>
std::shared_ptr<Interface> makeStyleSet(IAppEngine* engine, view::IRenderView* view, Datas const& datas) {
    // One entry at level 0 gives the fixed class; one entry at level 5, or two entries of whatever
    // level, give the per-level class. The size is tested first, so front() is never called on an
    // empty list.
    std::shared_ptr<Interface> made;
    if (datas.datas.size() == 1 && datas.datas.front().level == 0) {
        made = std::make_shared<Fixed>(engine, view, datas);
    } else {
        made = std::make_shared<PerLevel>(engine, view, datas);
    }
    // Initialisation goes through IApiObject, so both style classes must derive from it; otherwise
    // the cast gives null and the call fails.
    std::dynamic_pointer_cast<IApiObject>(made)->initialize();
    return made;
}

// Works on a copy, so the caller's list stays as it was. An empty list gets one default entry, and
// the animator made from it has at least one frame to play.
template <class Datas>
Datas withOneFrameAtLeast(Datas datas) {
    if (datas.datas.empty()) {
        datas.datas.emplace_back();
    }
    return datas;
}

}  // namespace

MapLabelManager::MapLabelManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

MapLabelManager::~MapLabelManager() = default;

std::string const& MapLabelManager::GetName() {
    // Allocated once and never deleted, so the name can still be read during static destruction.
    static std::string const& name = *new std::string("map_label_manager");
    return name;
}

std::shared_ptr<MapLabelManager> MapLabelManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapLabelManager>(engine, view);
}

void MapLabelManager::_doInitialize() {
    // The two default groups are kept out of the tables and are not registered with the view's
    // label manager. They stand in for groups that were not found, and the enable and clear loops
    // pass them by.
    _defaultGroup = std::make_shared<LabelGroup>(_engine, _renderView, label::LabelGroupData{});
    _defaultGroup->initialize();
    _defaultLodGroup = std::make_shared<LodLabelGroup>(_engine, _renderView, label::LodLabelGroupData{});
    _defaultLodGroup->initialize();
    // Release leaves the style tables filled, so styles from an earlier run are dropped here.
    _pointStyles.clear();
    _polylineStyles.clear();

    // The fallback point style has both an icon, a 2 by 2 image, and a text line of size 14, so a
    // label using it lacks neither part.
    style::PointLabelStyleData point;
    point.style.iconStyle.symbol = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGBA8888);
    point.style.iconStyle.symbol->fillColor(image::Color(0xFFFFFF00u));
    style::TextLineStyleData text;
    text.fontSize = 14;
    text.fontColor = image::Color(0x424242FFu);
    point.style.textStyle.textLineStyles.push_back(text);
    _defaultPointStyle =
        std::make_shared<style::PointLabelStyle>(_engine, _renderView, style::PointLabelStyleDatas{"", {point}});
    _defaultPointStyle->initialize();

    style::PolylineLabelStyleData polyline;
    // Reuses the text line style of the point fallback, so both defaults write in the same size
    // and colour.
    polyline.style.textLineStyle = text;
    _defaultPolylineStyle = std::make_shared<style::PolylineLabelStyle>(
        _engine, _renderView, style::PolylineLabelStyleDatas{"", {polyline}});
    _defaultPolylineStyle->initialize();

    _nullAnimator = std::make_shared<labelanim::NullLabelAnimator>(_engine, _renderView);
    _nullAnimator->initialize();
}

// The layers leave the view's label manager too: a released layer has no
// policy and must not be asked for its labels again.
void MapLabelManager::_doRelease() {
    // Animators are released first, while the groups still exist.
    clearAllAnimators();
    if (_nullAnimator) {
        _nullAnimator->release();
    }
    _nullAnimator.reset();
    for (auto const& [id, layer] : _groups) {
        _unregisterLayer(id);
        layer->release();
    }
    for (auto const& [id, layer] : _lodGroups) {
        _unregisterLayer(id);
        layer->release();
    }
    // The tables are emptied only after the loops, which hold references to the ids and layers
    // inside them.
    _groups.clear();
    _lodGroups.clear();
    if (_defaultGroup) {
        _defaultGroup->release();
    }
    // From here on getGroup answers an empty pointer, until the manager is initialised again.
    _defaultGroup.reset();
}

// Reaches only the groups already in the tables; one added later is enabled by _registerLayer.
void MapLabelManager::_doEnable() {
    for (auto const& entry : _groups) {
        entry.second->enable();
    }
    for (auto const& entry : _lodGroups) {
        entry.second->enable();
    }
}

void MapLabelManager::_doDisable() {
    for (auto const& entry : _groups) {
        entry.second->disable();
    }
    for (auto const& entry : _lodGroups) {
        entry.second->disable();
    }
}

void MapLabelManager::_unregisterLayer(std::string const& id) const {
    // A view may have no label manager, in which case there is nothing to take the layer from.
    if (auto const labels = label::LabelManagerOf(_renderView)) {
        labels->removeLabelLayer(id);
    }
}

// Common to both kinds of group. The caller has already checked that the id is free; without that
// check the table entry would be overwritten. The layer is initialised before the label manager
// gets it, so the manager never holds an unprepared layer.
template <class Table>
void MapLabelManager::_registerLayer(Table& table, std::string const& id, typename Table::mapped_type const& layer) {
    _groupIds.insert(id);
    table[id] = layer;
    layer->initialize();
    if (auto const labels = label::LabelManagerOf(_renderView)) {
        labels->addLabelLayer(id, std::static_pointer_cast<scene::label::ILabelLayer>(layer));
    }
    // A group added while the manager is enabled has missed _doEnable and is enabled at once; one
    // added while it is disabled waits for the next _doEnable.
    if (_enabled) {
        layer->enable();
    }
}

// Searches only the given table, so removeGroup with the id of a lod group changes nothing and the
// id stays taken.
template <class Table>
void MapLabelManager::_removeLayer(Table& table, std::string const& id) {
    auto const found = table.find(id);
    if (found == table.end()) {
        return;
    }
    // This copy keeps the layer alive until the function ends, whatever the table and the label
    // manager let go of.
    auto const layer = found->second;
    _unregisterLayer(id);
    layer->release();
    table.erase(found);
    // Asks for a new frame, so that the removed labels disappear even when nothing else changes on
    // the map.
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
    // Frees the id for a new group of either kind.
    _groupIds.erase(id);
}

// Takes only this table's ids out of the shared set, so the ids of the other kind stay reserved.
// One redraw is asked for after the loop rather than one for each group.
template <class Table>
void MapLabelManager::_clearLayers(Table& table) {
    for (auto const& [id, layer] : table) {
        _unregisterLayer(id);
        layer->release();
        _groupIds.erase(id);
    }
    table.clear();
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

std::shared_ptr<label::ILabelGroup> MapLabelManager::addGroup(label::LabelGroupData const& data) {
    // The shared set covers both kinds. If "a" is a plain group, a second addGroup answers that
    // group and ignores the new data; if "a" is a lod group, getGroup does not find it and the
    // default group comes back.
    if (_groupIds.count(data.id) != 0) {
        common::log2Warn(common::kTagCore, "A group with the same ID( %s ) already exists.", data.id.c_str());
        return getGroup(data.id);
    }
    auto const layer = std::make_shared<LabelGroup>(_engine, _renderView, data);
    _registerLayer(_groups, data.id, layer);
    return layer;
}

std::shared_ptr<label::ILabelGroup> MapLabelManager::getGroup(std::string const& id) const {
    auto const found = _groups.find(id);
    // Unlike the style lookups, a miss here is not logged.
    return found != _groups.end() ? found->second : _defaultGroup;
}

void MapLabelManager::removeGroup(std::string const& id) { _removeLayer(_groups, id); }
void MapLabelManager::clearGroups() { _clearLayers(_groups); }

// Empties the groups but keeps them registered, so new labels can be added to them directly.
void MapLabelManager::clearLabels() {
    for (auto const& entry : _groups) {
        entry.second->clearAllLabels();
    }
}

std::shared_ptr<label::ILodLabelGroup> MapLabelManager::addLodGroup(label::LodLabelGroupData const& data) {
    auto const& id = data.groupData.id;
    // Mirrors addGroup: an id held by a plain group is refused too, and the answer is then the
    // default lod group.
    if (_groupIds.count(id) != 0) {
        common::log2Warn(common::kTagCore, "A lod group with the same ID( %s ) already exists.", id.c_str());
        return getLodGroup(id);
    }
    auto const layer = std::make_shared<LodLabelGroup>(_engine, _renderView, data);
    _registerLayer(_lodGroups, id, layer);
    return layer;
}

std::shared_ptr<label::ILodLabelGroup> MapLabelManager::getLodGroup(std::string const& id) const {
    auto const found = _lodGroups.find(id);
    return found != _lodGroups.end() ? found->second : _defaultLodGroup;
}

void MapLabelManager::removeLodGroup(std::string const& id) { _removeLayer(_lodGroups, id); }
void MapLabelManager::clearLodGroups() { _clearLayers(_lodGroups); }

void MapLabelManager::clearLodLabels() {
    for (auto const& entry : _lodGroups) {
        entry.second->clearAllLabels();
    }
}

void MapLabelManager::clearAllGroups() {
    clearGroups();
    clearLodGroups();
}

void MapLabelManager::clearAllLabels() {
    clearLabels();
    clearLodLabels();
}

std::shared_ptr<style::IPointLabelStyle> MapLabelManager::addStyle(style::PointLabelStyleDatas const& datas) {
    // The first style under an id wins, and later data for it is ignored. To change a style,
    // remove it and add it again.
    if (auto const found = _pointStyles.find(datas.id); found != _pointStyles.end()) {
        return found->second;
    }
    // An empty set is not stored, so the id stays free for a later call that has entries.
    if (datas.datas.empty()) {
        common::log2Warn(common::kTagCore, "The label style( %s ) has no entry.", datas.id.c_str());
        return _defaultPointStyle;
    }
    auto made = makeStyleSet<style::PointLabelStyle, style::PerLevelPointLabelStyle, style::IPointLabelStyle>(
        _engine, _renderView, datas);
    _pointStyles[datas.id] = made;
    return made;
}

std::shared_ptr<style::IPointLabelStyle> MapLabelManager::getStyle(std::string const& id) const {
    auto const found = _pointStyles.find(id);
    if (found != _pointStyles.end()) {
        return found->second;
    }
    common::log2Warn(common::kTagCore, "No POI style \"%s\" in this view: the default POI style is used instead",
                     id.c_str());
    return _defaultPointStyle;
}

// Only the table's reference goes and release is not called, so a style that is still held
// elsewhere lives on.
void MapLabelManager::removeStyle(std::string const& id) { _pointStyles.erase(id); }

std::shared_ptr<style::IPolylineLabelStyle> MapLabelManager::addPolylineStyle(
    style::PolylineLabelStyleDatas const& datas) {
    // Polyline styles have their own table, so a point style and a polyline style may use the same
    // id.
    if (auto const found = _polylineStyles.find(datas.id); found != _polylineStyles.end()) {
        return found->second;
    }
    if (datas.datas.empty()) {
        common::log2Warn(common::kTagCore, "The polyline label style( %s ) has no entry.", datas.id.c_str());
        return _defaultPolylineStyle;
    }
    auto made =
        makeStyleSet<style::PolylineLabelStyle, style::PerLevelPolylineLabelStyle, style::IPolylineLabelStyle>(
            _engine, _renderView, datas);
    _polylineStyles[datas.id] = made;
    return made;
}

std::shared_ptr<style::IPolylineLabelStyle> MapLabelManager::getPolylineStyle(std::string const& id) const {
    auto const found = _polylineStyles.find(id);
    if (found != _polylineStyles.end()) {
        return found->second;
    }
    common::log2Warn(common::kTagCore,
                     "No wave text style \"%s\" in this view: the default wave text style is used instead",
                     id.c_str());
    return _defaultPolylineStyle;
}

void MapLabelManager::removePolylineStyle(std::string const& id) { _polylineStyles.erase(id); }

// All animator kinds share one table, and the id alone decides: addScaleAnimator with the id of a
// drop animator answers the drop animator. A new animator is enabled at once, whether or not the
// manager itself is enabled.
template <class Animator, class Record>
MapLabelManager::AnimatorPtr MapLabelManager::_addAnimator(Record const& record) {
    if (auto const found = _animators.find(record.id); found != _animators.end()) {
        return found->second;
    }
    auto const made = std::make_shared<Animator>(_engine, _renderView, record);
    made->initialize();
    made->enable();
    _animators[record.id] = made;
    return made;
}

MapLabelManager::AnimatorPtr MapLabelManager::addDropAnimator(labelanim::DropAnimationData const& data) {
    return _addAnimator<labelanim::DropAnimator>(data);
}

MapLabelManager::AnimatorPtr MapLabelManager::addTransformAnimator(labelanim::TransformAnimationDatas const& datas) {
    return _addAnimator<labelanim::TransformAnimator>(withOneFrameAtLeast(datas));
}

MapLabelManager::AnimatorPtr MapLabelManager::addScaleAnimator(labelanim::ScaleAnimationDatas const& datas) {
    return _addAnimator<labelanim::ScaleAnimator>(withOneFrameAtLeast(datas));
}

MapLabelManager::AnimatorPtr MapLabelManager::addAlphaAnimator(labelanim::AlphaAnimationDatas const& datas) {
    return _addAnimator<labelanim::AlphaAnimator>(withOneFrameAtLeast(datas));
}

MapLabelManager::AnimatorPtr MapLabelManager::addScaleAlphaAnimator(
    labelanim::ScaleAlphaAnimationDatas const& datas) {
    return _addAnimator<labelanim::ScaleAlphaAnimator>(withOneFrameAtLeast(datas));
}

MapLabelManager::AnimatorPtr MapLabelManager::getAnimator(std::string const& id) const {
    auto const found = _animators.find(id);
    if (found != _animators.end()) {
        return found->second;
    }
    return _nullAnimator;
}

void MapLabelManager::removeAnimator(std::string const& id) {
    auto const found = _animators.find(id);
    if (found == _animators.end()) {
        return;
    }
    // The copy keeps the animator alive after the erase. It leaves the table before its release,
    // so a lookup made during the release no longer finds it.
    auto const animator = found->second;
    _animators.erase(found);
    animator->release();
}

void MapLabelManager::clearAllAnimators() {
    // Moving the table out lets each release run without changing the map being looped over. A
    // moved-from map has no guaranteed content, so the clear makes sure that it is empty.
    auto const animators = std::move(_animators);
    _animators.clear();
    for (auto const& entry : animators) {
        entry.second->release();
    }
}

// Converts lines and styles separately, each in the order given, and does not check that the two
// lists are equally long. Without a view the result is null, as the builder needs one.
std::shared_ptr<image::ImageData> MapLabelManager::makeTextImage(
    std::vector<label::TextLineData> const& lines, std::vector<style::TextLineStyleData> const& styles) const {
    if (_renderView == nullptr) {
        return nullptr;
    }
    geometry::builder::PointLabelBuilder::TextLines textLines;
    textLines.reserve(lines.size());
    for (auto const& line : lines) {
        textLines.push_back(line.toGeometryData());
    }
    geometry::style::LabelStyleData labelStyle;
    for (auto const& lineStyle : styles) {
        labelStyle.text.formats.push_back(lineStyle.toGeometryData());
    }
    return geometry::builder::PointLabelBuilder::MakeTextImage(*_renderView, textLines, labelStyle, 1.0f);
}

std::shared_ptr<image::ImageData> MapLabelManager::makeTextImage(label::TextLineData const& line,
                                                                 style::TextLineStyleData const& style) const {
    return makeTextImage(std::vector<label::TextLineData>{line}, std::vector<style::TextLineStyleData>{style});
}

// Only stores the value: existing labels are not rebuilt and no frame is requested here.
void MapLabelManager::setFontScale(float scale) { _fontScale = scale; }

}  // namespace varmo::app::api
