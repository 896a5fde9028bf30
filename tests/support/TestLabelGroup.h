#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/label/IInternalGroup.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/ILabelManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/policy/ILabelPolicy.h"
#include "varmo/geometry/label/policy/PolicyData.h"
#include "varmo/view/IRenderView.h"

// A label layer as far as its POIs see it, header only: a real placement
// policy named after the layer, added to the view's label manager when the
// view has one.
namespace varmo::test {

class TestLabelGroup : public app::api::label::IInternalGroup {
public:
    TestLabelGroup(view::IRenderView* view, std::string const& id) {
        geometry::label::policy::PolicyData data;
        data.name = id;
        data.zOrder = 3000;
        policy = geometry::factory::LabelFactory::CreatePolicy(view, data);
        if (auto const& geometry = view->getGeometryManager(); geometry && geometry->getLabelManager()) {
            geometry->getLabelManager()->addPolicy(policy);
        }
    }

    geometry::label::policy::ILabelPolicy* getInternalPolicy() const override { return policy.get(); }

    std::shared_ptr<geometry::label::policy::ILabelPolicy> policy;
};

}  // namespace varmo::test
