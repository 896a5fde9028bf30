/*
 * Finds a view's label manager through its geometry manager, and on label changes notifies that
 * manager and asks the engine for a frame.
 */
#include "varmo/app/api/label/LabelRedraw.h"

#include "varmo/app/IAppEngine.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::label {

std::shared_ptr<scene::label::ILabelManager> LabelManagerOf(view::IRenderView const* view) {
    if (view == nullptr) {
        return nullptr;
    }
    auto const& geometry = view->getGeometryManager();
    return geometry ? geometry->getLabelManager() : nullptr;
}

void RedrawLabels(IAppEngine* engine, view::IRenderView const* view) {
    // The two steps are independent: without a label manager the engine is still asked to draw.
    if (auto const labels = LabelManagerOf(view)) {
        labels->noteLabelsChanged();
    }
    if (engine != nullptr) {
        engine->needDrawing();
    }
}

}  // namespace varmo::app::api::label
