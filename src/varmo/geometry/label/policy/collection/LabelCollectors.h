#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/policy/collection/ILabelCollector.h"

namespace varmo::physics::label::policy {
class ILabelPolicy;
}
namespace varmo::scene::label {
struct StencilGeometry;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::label::policy::sort {
class ILabelSorter;
}

namespace varmo::geometry::label::policy::collection {

// Keeps the collected list and the sorter; the kinds differ in _doCollect.
class LabelCollectorBase : public base::object::ObjectBase<ILabelCollector> {
public:
    bool collect(std::vector<physics::label::ILabel*> const& candidates,
                 CollectorParam const& param) override;
    void invalidate() override {}
    void sort() override;
    std::vector<physics::label::ILabel*>* getLabels() override { return &_labels; }
    void clear() override { _labels.clear(); }

    std::shared_ptr<sort::ILabelSorter> const& getSorter() const { return _sorter; }

protected:
    // The sorter is chosen from the policy's data here.
    LabelCollectorBase(view::IRenderView* view, physics::label::policy::ILabelPolicy* policy);

    physics::label::policy::ILabelPolicy* _policy;
    view::IRenderView* _renderView;
    std::vector<physics::label::ILabel*> _labels;
    std::shared_ptr<sort::ILabelSorter> _sorter;
};

// The map style's collector: keeps labels of policies below the top z-order
// out of stencil areas. An idle policy's candidates are left untouched.
class InternalLabelCollector : public LabelCollectorBase {
public:
    InternalLabelCollector(view::IRenderView* view, physics::label::policy::ILabelPolicy* policy)
        : LabelCollectorBase(view, policy) {}

protected:
    void _doCollect(std::vector<physics::label::ILabel*> const& candidates,
                    CollectorParam const& param) override;

private:
    // Whether the label's anchor lies in a stencil triangle.
    static bool _intersectStencilGeometry(
        physics::label::ILabel const& label,
        std::map<std::string, std::shared_ptr<scene::label::StencilGeometry>> const* table);
};

// The label layers' collector: follows the terrain, ignores stencils, and
// once per idle period sends its candidates back to their entrance state.
class ExternalLabelCollector : public LabelCollectorBase {
public:
    ExternalLabelCollector(view::IRenderView* view, physics::label::policy::ILabelPolicy* policy)
        : LabelCollectorBase(view, policy) {}

protected:
    void _doCollect(std::vector<physics::label::ILabel*> const& candidates,
                    CollectorParam const& param) override;

private:
    bool _entranceReset = false;
};

class LabelCollectorFactory {
public:
    // Collection type 0: internal, 1: external, otherwise none.
    static std::shared_ptr<ILabelCollector> CreateLabelCollector(
        view::IRenderView* view, physics::label::policy::ILabelPolicy* policy);
};

}  // namespace varmo::geometry::label::policy::collection
