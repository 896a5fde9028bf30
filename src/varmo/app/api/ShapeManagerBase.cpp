/*
 * Files polygon style sets and circle-wave animators by id; adding an id that is already filed
 * returns the first object and ignores the new record. The styles set has to be made before any
 * style, because the default and the filed styles are handed it when they are built. Lookups of
 * unknown ids answer the defaults, which are null until their make methods have run.
 */
#include "varmo/app/api/ShapeManagerBase.h"

#include "varmo/common/Log.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

ShapeManagerBase::ShapeManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name)
    : ApiManagerBase<IApiManager>(engine, view, name) {}

ShapeManagerBase::~ShapeManagerBase() = default;

std::shared_ptr<shape::style::IPolygonStyle> ShapeManagerBase::addPolygonStyle(
    shape::style::PolygonMultiStyleDatas const& datas) {
    return FileStyleSet(_polygonStyles, _engine, _renderView, datas, _stylesSet);
}

std::shared_ptr<shape::style::IPolygonStyle> ShapeManagerBase::addPolygonStyle(
    shape::style::PolygonStyleDatas const& datas) {
    return FileStyleSet(_polygonStyles, _engine, _renderView, datas, _stylesSet);
}

std::shared_ptr<shape::style::IPolygonStyle> ShapeManagerBase::getPolygonStyle(std::string const& id) const {
    // This test only decides on the warning; FindObject makes the fallback itself. getAnimator
    // falls back silently.
    if (_polygonStyles.count(id) == 0) {
        common::log2Warn(common::kTagCore,
                         "No polygon style \"%s\" in this view: the default polygon style is used instead", id.c_str());
    }
    return FindObject(_polygonStyles, id, _defaultPolygonStyle);
}

// The set is released at once, even while a caller still holds a pointer to it.
void ShapeManagerBase::removePolygonStyle(std::string const& id) { ReleaseObject(_polygonStyles, id); }

std::shared_ptr<shape::animation::IShapeAnimator> ShapeManagerBase::addCircleWaveAnimator(
    shape::animation::PerLevelCircleWaveDatas const& datas) {
    // Only a new id is refused. If "a" is filed, an empty record for "a" still answers the filed
    // animator, while one for an unfiled "b" answers the default.
    if (datas.datas.empty() && _animators.count(datas.id) == 0) {
        common::log2Warn(common::kTagCore, "A circle wave animator without levels( %s ) is refused.",
                         datas.id.c_str());
        return _defaultAnimator;
    }
    // Passing true enables a new animator right after its initialisation; an animator already
    // filed is returned without being enabled again.
    return FileNewObject(_animators, datas.id, true, [&] {
        return std::make_shared<shape::animation::CircleWaveShapeAnimator>(_engine, _renderView, datas);
    });
}

std::shared_ptr<shape::animation::IShapeAnimator> ShapeManagerBase::getAnimator(std::string const& id) const {
    return FindObject(_animators, id, _defaultAnimator);
}

void ShapeManagerBase::removeAnimator(std::string const& id) { ReleaseObject(_animators, id); }

void ShapeManagerBase::clearAllAnimators() { ReleaseObjects(_animators); }

void ShapeManagerBase::_makeStylesSet() {
    _stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
    _stylesSet->initialize();
}

// The default stays out of the table, so removing or releasing the filed styles leaves it usable.
// It has its own release method for that reason.
void ShapeManagerBase::_makeDefaultPolygonStyle() {
    _defaultPolygonStyle = std::make_shared<shape::style::PolygonStyle>(
        _engine, _renderView, shape::style::PolygonStyleDatas{"", {shape::style::PolygonStyleData{}}}, _stylesSet);
    _defaultPolygonStyle->initialize();
}

void ShapeManagerBase::_makeDefaultAnimator() {
    _defaultAnimator = std::make_shared<shape::animation::NullShapeAnimator>(_engine, _renderView);
    _defaultAnimator->initialize();
    _defaultAnimator->enable();
}

void ShapeManagerBase::_releaseDefaultPolygonStyle() {
    if (_defaultPolygonStyle) {
        _defaultPolygonStyle->release();
    }
    _defaultPolygonStyle.reset();
}

void ShapeManagerBase::_releaseDefaultAnimator() {
    if (_defaultAnimator) {
        _defaultAnimator->release();
    }
    _defaultAnimator.reset();
}

void ShapeManagerBase::_releasePolygonStyles() { ReleaseObjects(_polygonStyles); }

void ShapeManagerBase::_releaseStylesSet() {
    if (_stylesSet) {
        // Without a view the set is still released, with a null device.
        _stylesSet->release(_renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr);
    }
    _stylesSet.reset();
}

}  // namespace varmo::app::api
