#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/label/IInternalGroup.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/label/policy/PolicyData.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/view/IRenderView.h"

// A label layer as far as its POIs see it, header only: a real placement
// policy named after the layer. On a view with a label manager the policy is
// added to it and the group registers as a label layer, handing the policy to
// each of its sources every drawn frame, as a layer hands over its labels.
namespace varmo::test {

class TestLabelGroup : public app::api::label::IInternalGroup, public scene::label::ILabelLayer {
public:
    using Source = std::function<void(physics::label::policy::ILabelPolicy*)>;

    TestLabelGroup(view::IRenderView* view, std::string const& id) {
        physics::label::policy::PolicyData data;
        data.name = id;
        data.zOrder = 3000;
        policy = geometry::factory::LabelFactory::CreatePolicy(view, data);
        if (auto const& geometry = view->getGeometryManager(); geometry && geometry->getLabelManager()) {
            geometry->getLabelManager()->addPolicy(policy);
            _manager = geometry->getLabelManager();
            _id = id;
            _manager->addLabelLayer(id, std::shared_ptr<scene::label::ILabelLayer>(this, [](auto*) {}));
        }
    }
    ~TestLabelGroup() override {
        if (_manager) {
            _manager->removeLabelLayer(_id);
            _manager->removePolicy(_id);
        }
    }
    TestLabelGroup(TestLabelGroup const&) = delete;
    TestLabelGroup& operator=(TestLabelGroup const&) = delete;

    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>*) override {
        for (auto const& source : sources) {
            source(policy.get());
        }
    }
    void updateTerrainHeight(scene::terrain::TileKey const&) override {}

    physics::label::policy::ILabelPolicy* getInternalPolicy() const override { return policy.get(); }

    std::shared_ptr<physics::label::policy::ILabelPolicy> policy;
    std::vector<Source> sources;

private:
    std::shared_ptr<scene::label::ILabelManager> _manager;
    std::string _id;
};

}  // namespace varmo::test
