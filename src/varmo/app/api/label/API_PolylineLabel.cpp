/*
 * Keeps one wave text alive while the components that draw it are replaced. The initialize step
 * makes the first components; a later style or text change builds a second set beside the drawn
 * one, and its completion swaps the sets and updates the record. Placement pulls the drawn label
 * through handOverLabel, which reads the shown flag, the enabled state and the minimum level on
 * each call, so show and hide need only flip the flag, set the entrance and ask for a redraw.
 */
#include "varmo/app/api/label/API_PolylineLabel.h"

#include <functional>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/label/LabelRedraw.h"
#include "varmo/app/api/label/component/PolylineLabelComponents.h"
#include "varmo/app/api/label/style/IPolylineLabelStyle.h"
#include "varmo/geometry/label/IPolylineLabel.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"

namespace varmo::app::api::label {

API_PolylineLabel::API_PolylineLabel(IAppEngine* engine, view::IRenderView* view,
                                     InternalPolylineLabelData const& data)
    : ApiObjectBase<IApiObject>(engine, view, data.id), _data(data), _componentInitializer(engine, view, data.id) {}

void API_PolylineLabel::_needDrawing() const { RedrawLabels(_engine, _renderView); }

void API_PolylineLabel::show() {
    if (_shown) {
        return;
    }
    // Kept even when nothing is bound yet, since handOverLabel reads the flag once the label is
    // enabled.
    _shown = true;
    if (isEnable() && _components && _components->getLabel()) {
        _components->getLabel()->setEntrance(true);
        _components->getLabel()->setCompetitionWeight(1.0f);
        _needDrawing();
    }
}

void API_PolylineLabel::hide() {
    if (!_shown) {
        return;
    }
    _shown = false;
    if (isEnable() && _components && _components->getLabel()) {
        _components->getLabel()->setEntrance(false);
        _needDrawing();
    }
}

void API_PolylineLabel::extractLabel(physics::label::policy::ILabelPolicy* policy, std::int32_t level) {
    if (policy != nullptr && handOverLabel(level) != nullptr) {
        policy->addLabel(_components->getDrawableLabel());
    }
}

// The level test is inclusive: with a minimum level of 12, level 11 answers null and level 12 the
// label. The pointer is not an owning one, so it must not be kept across a rebuild or a release.
physics::label::ILabel* API_PolylineLabel::handOverLabel(std::int32_t level) {
    if (!_shown || !isEnable() || !_components || _components->getMinLevel() > level) {
        return nullptr;
    }
    return _components->getDrawableLabel().get();
}

std::shared_ptr<API_PolylineLabel::Components> API_PolylineLabel::_createLabelComponents(
    InternalPolylineLabelData const& data) const {
    auto const* const style = data.style ? data.style->getStyle() : nullptr;
    // Two or more style entries take the per-level components; a single entry, or no style at all,
    // takes the plain ones.
    if (style != nullptr && style->getCount() >= 2) {
        return std::make_shared<component::PerLevelPolylineLabelComponents>(_engine, _renderView, data);
    }
    return std::make_shared<component::PolylineLabelComponents>(_engine, _renderView, data);
}

void API_PolylineLabel::changeStyle(std::shared_ptr<style::IPolylineLabelStyle> const& style) {
    auto copy = _data;
    copy.style = style;
    _change(copy, false);
}

void API_PolylineLabel::changeTextAndStyle(TextLineData const& text,
                                           std::shared_ptr<style::IPolylineLabelStyle> const& style) {
    auto copy = _data;
    copy.style = style;
    copy.text = text;
    _change(copy, true);
}

void API_PolylineLabel::_change(InternalPolylineLabelData const& data, bool newText) {
    auto const components = _createLabelComponents(data);
    auto const style = data.style;
    auto const text = data.text;
    // Until this runs, the old components and the old record stay in place, so the label goes on
    // drawing its former look.
    auto const completion = std::make_shared<std::function<void()>>([this, components, style, text, newText] {
        if (isEnable()) {
            disable();
        }
        if (_components) {
            _components->release();
        }
        // The record says what is drawn, text and style alike.
        _data.style = style;
        if (newText) {
            _data.text = text;
        }
        // Must come before enable(), because _doEnable scores and enables whatever _components
        // holds at that moment.
        _components = components;
        enable();
        if (_components->getLabel()) {
            _components->getLabel()->setEntrance(false);
        }
    });
    _componentInitializer.initializeComponent(components, completion, "Change a polyline label style");
}

void API_PolylineLabel::_doInitialize() {
    // Only the first components are built within the step itself; later ones go through
    // _componentInitializer.
    _components = _createLabelComponents(_data);
    // Each logs its own failure.
    _components->initialize();
    _componentInitializer.initialize();
}

void API_PolylineLabel::_doEnable() {
    _componentInitializer.enable();
    if (!_components || !_components->getLabel()) {
        // Nothing to draw: it never takes part in placement.
        disable();
        return;
    }
    // Each rebuild brings a new drawn label, so the score is applied from the record again on
    // every enable.
    _components->getLabel()->setScore(_data.rank);
    _components->enable();
    _needDrawing();
}

void API_PolylineLabel::_doDisable() { _componentInitializer.disable(); }

void API_PolylineLabel::_doRelease() {
    _componentInitializer.release();
    if (_components) {
        _components->release();
    }
}

}  // namespace varmo::app::api::label
