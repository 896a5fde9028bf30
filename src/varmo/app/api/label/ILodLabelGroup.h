#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/label/PointLabelData.h"

namespace varmo::app::api::label {

class ILodPointLabel;
class IPointLabel;

// The public side of a level-of-detail label layer: many POIs of which each
// zoom level shows a thinned, bounded set per tile. A completion runs on the
// render thread once the request's background work is done; a null one is
// allowed.
class ILodLabelGroup {
public:
    using Completion = std::shared_ptr<std::function<void()>>;

    virtual ~ILodLabelGroup() = default;
    // An id the layer holds answers the label it holds, without completing.
    virtual std::shared_ptr<ILodPointLabel> addLabel(PointLabelData const& data, Completion const& completion) = 0;
    // One label per record, in order; completes once, even when every id was
    // already held.
    virtual std::vector<std::shared_ptr<ILodPointLabel>> addLabels(std::vector<PointLabelData> const& datas,
                                                                   Completion const& completion) = 0;
    // Never null: an id the layer does not hold answers a placeholder.
    virtual std::shared_ptr<IPointLabel> getLabel(std::string const& id) const = 0;
    // Ids the layer does not hold are skipped; when none is held nothing
    // happens and the completion does not run.
    virtual void removeLabel(std::string const& id, Completion const& completion) = 0;
    virtual void removeLabels(std::vector<std::string> const& ids, Completion const& completion) = 0;
    // Pending completions never run.
    virtual void clearAllLabels() = 0;
    virtual void clearAllExitTransitionLabels() = 0;
    virtual void showAllLabels() = 0;
    virtual void hideAllLabels() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
    virtual void setClickable(bool clickable) = 0;
    virtual std::string const& getId() const = 0;
};

}  // namespace varmo::app::api::label
