#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/IPolylineLabel.h"
#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/PolylineLabelData.h"

namespace varmo::app::api::label {

// A host label layer: POIs and wave texts by id in one id space, competing
// for screen space under one placement policy. Adds build in the background
// and call their completion in a later frame; removes, show, hide and
// clearing act at once. Look-ups never answer an empty pointer.
class ILabelGroup {
public:
    using Completion = std::shared_ptr<std::function<void()>>;

    virtual ~ILabelGroup() = default;

    // A taken id is warned about and answers the POI under it (or a stand-in
    // when a wave text holds it); its completion is not called.
    virtual std::shared_ptr<IPointLabel> addLabel(PointLabelData const& data, Completion const& completion) = 0;
    // One build for the whole batch; the completion runs once.
    virtual std::vector<std::shared_ptr<IPointLabel>> addLabels(std::vector<PointLabelData> const& datas,
                                                                Completion const& completion) = 0;
    virtual std::shared_ptr<IPointLabel> getLabel(std::string const& id) const = 0;
    // The completion runs at once, whether the id was held or not.
    virtual void removeLabel(std::string const& id, Completion const& completion) = 0;
    virtual void removeLabels(std::vector<std::string> const& ids, Completion const& completion) = 0;
    virtual void showAllLabels() = 0;
    virtual void hideAllLabels() = 0;
    virtual std::shared_ptr<IPolylineLabel> addPolylineLabel(PolylineLabelData const& data,
                                                             Completion const& completion) = 0;
    virtual std::shared_ptr<IPolylineLabel> getPolylineLabel(std::string const& id) const = 0;
    virtual void removePolylineLabel(std::string const& id, Completion const& completion) = 0;
    virtual void removePolylineLabels(std::vector<std::string> const& ids, Completion const& completion) = 0;
    virtual void showAllPolylineLabels() = 0;
    virtual void hideAllPolylineLabels() = 0;
    // A hidden layer hands nothing to placement; its labels keep their own
    // shown state.
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // Takes effect from the next placement.
    virtual void setZOrder(std::int32_t zOrder) = 0;
    virtual std::int32_t getZOrder() const = 0;
    // Pending builds are cancelled: their completions never run.
    virtual void clearAllLabels() = 0;
    virtual void clearAllExitTransitionLabels() = 0;
    virtual std::string const& getId() const = 0;
    virtual void setClickable(bool clickable) = 0;
};

}  // namespace varmo::app::api::label
