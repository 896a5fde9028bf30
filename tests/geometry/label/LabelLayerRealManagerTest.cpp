#include <gtest/gtest.h>

#include <memory>

#include "scene/LabelLayerCases.h"
#include "varmo/geometry/factory/LabelFactory.h"

// The label side of the label layer and label sub-layer against the view's
// real label manager.
namespace varmo::scene::testing {
namespace {

struct RealManagerMaker {
    static std::shared_ptr<scene::label::ILabelManager> Make(view::IRenderView* view) {
        return geometry::factory::LabelFactory::CreateLabelManager(view);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(RealManager, LabelLayerCases, RealManagerMaker);

}  // namespace
}  // namespace varmo::scene::testing
