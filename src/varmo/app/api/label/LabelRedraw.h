#pragma once

#include <memory>

namespace varmo::scene::label {
class ILabelManager;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::api::label {

// The label manager of a view, or null while the view has none.
std::shared_ptr<scene::label::ILabelManager> LabelManagerOf(view::IRenderView const* view);

// A host change to labels drawn in a view: the engine draws again, and that
// frame places the view's labels anew instead of keeping the last placement.
void RedrawLabels(IAppEngine* engine, view::IRenderView const* view);

}  // namespace varmo::app::api::label
