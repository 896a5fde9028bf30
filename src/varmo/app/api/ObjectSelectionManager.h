#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/SelectionManagerBase.h"

namespace varmo::app::api {

// The selection of views other than maps: every listed gesture that is under
// way picks once per frame (engine event 0) with its whole layer list, the
// first listed layer with a hit deciding. The picked layer dispatches the
// pick; results are not examined here. Both tables start empty; the owner
// fills them.
class ObjectSelectionManager : public SelectionManagerBase {
public:
    using GestureType = input::touch::GestureType;
    using LayerNames = std::vector<std::string>;

    ObjectSelectionManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<ObjectSelectionManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Replaces the gesture's layer list.
    void setGestureAndLayers(GestureType gesture, LayerNames const& layers);
    void setGestureOrder(std::vector<GestureType> const& gestures);
    void onUpdate(base::event::Event const& event);

    std::vector<GestureType> const& getGestureOrder() const { return _order; }

protected:
    void _onUpdate() override;
    void _clearTargets() override;

private:
    std::map<GestureType, LayerNames> _layers;
    std::vector<GestureType> _order;
};

}  // namespace varmo::app::api
