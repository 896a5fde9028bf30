#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncApiObjectInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/API_PolylineLabel.h"
#include "varmo/app/api/label/IInternalGroup.h"
#include "varmo/app/api/label/ILabelGroup.h"
#include "varmo/app/api/label/LabelGroupData.h"
#include "varmo/scene/label/ILabelLayer.h"

namespace varmo::scene::label {
class ILabelManager;
}
namespace varmo::app::api::label {

// A host label layer on the engine side: its POIs and wave texts, built on
// the background worker, and the one placement policy they are handed to
// every drawn frame. The policy takes part in the view's placement while the
// layer is enabled. Render thread only.
class LabelGroup : public ApiObjectBase<IApiObject>,
                   public scene::label::ILabelLayer,
                   public ILabelGroup,
                   public IInternalGroup {
public:
    using PointLabelTable = std::map<std::string, std::shared_ptr<API_PointLabel>>;
    using PolylineLabelTable = std::map<std::string, std::shared_ptr<API_PolylineLabel>>;
    using PolicyTable = std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>;

    LabelGroup(IAppEngine* engine, view::IRenderView* view, LabelGroupData const& data);
    ~LabelGroup() override;

    // ILabelGroup
    std::shared_ptr<IPointLabel> addLabel(PointLabelData const& data, Completion const& completion) override;
    std::vector<std::shared_ptr<IPointLabel>> addLabels(std::vector<PointLabelData> const& datas,
                                                        Completion const& completion) override;
    std::shared_ptr<IPointLabel> getLabel(std::string const& id) const override;
    void removeLabel(std::string const& id, Completion const& completion) override;
    void removeLabels(std::vector<std::string> const& ids, Completion const& completion) override;
    void showAllLabels() override;
    void hideAllLabels() override;
    std::shared_ptr<IPolylineLabel> addPolylineLabel(PolylineLabelData const& data,
                                                     Completion const& completion) override;
    std::shared_ptr<IPolylineLabel> getPolylineLabel(std::string const& id) const override;
    void removePolylineLabel(std::string const& id, Completion const& completion) override;
    void removePolylineLabels(std::vector<std::string> const& ids, Completion const& completion) override;
    void showAllPolylineLabels() override;
    void hideAllPolylineLabels() override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void setZOrder(std::int32_t zOrder) override;
    std::int32_t getZOrder() const override { return _groupData.zOrder; }
    void clearAllLabels() override;
    void clearAllExitTransitionLabels() override;
    std::string const& getId() const override { return _groupData.id; }
    void setClickable(bool clickable) override;

    // ILabelLayer: the shown labels of a visible layer go to its policy;
    // the label manager's table is not needed for that.
    void extractVisibleLables(PolicyTable* policyTable) override;
    // Host labels stand at the heights they were given.
    void updateTerrainHeight(scene::terrain::TileKey const& tileKey) override;

    // IInternalGroup
    physics::label::policy::ILabelPolicy* getInternalPolicy() const override { return _policy.get(); }

    PointLabelTable const& getPointLabels() const { return _pointLabels; }
    PolylineLabelTable const& getPolylineLabels() const { return _polylineLabels; }
    // The ids of both tables: each id names one label of the layer.
    std::set<std::string> getLabelIds() const;
    AsyncApiObjectInitializer const& getInitializer() const { return _initializer; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<API_PointLabel> _makePointLabel(PointLabelData const& data);
    // hideFirst: POIs play their exit; wave texts are released as they are.
    template <class Table>
    void _remove(Table& table, std::vector<std::string> const& ids, bool hideFirst, Completion const& completion);
    void _refreshHandOver();
    void _needDrawing() const;
    // Whether a point or polyline label of the layer has the id.
    bool _holds(std::string const& id) const;

    PointLabelTable _pointLabels;
    PolylineLabelTable _polylineLabels;
    std::shared_ptr<API_PointLabel> _placeholderPointLabel;
    std::shared_ptr<API_PolylineLabel> _placeholderPolylineLabel;
    std::shared_ptr<physics::label::policy::ILabelPolicy> _policy;
    std::shared_ptr<scene::label::ILabelManager> _labelManager;
    LabelGroupData _groupData;
    // Declared after the tables its completions use: destroyed first, it
    // cancels whatever is still pending.
    AsyncApiObjectInitializer _initializer;
    // The tables' labels in id order, read every frame: walking the tables'
    // nodes cost more than handing the labels over. Made again on the first
    // frame after a table changed.
    std::vector<API_PointLabel*> _handOverPoints;
    std::vector<API_PolylineLabel*> _handOverWaves;
    // This frame's labels, points then waves, handed to the policy in one
    // call: one at a time, each went through a shared pointer made for the
    // call (two atomic count changes per label and frame).
    std::vector<physics::label::ILabel*> _handOverBatch;
    bool _handOverStale = true;
};

}  // namespace varmo::app::api::label
