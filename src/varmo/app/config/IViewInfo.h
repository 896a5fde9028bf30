#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::base::io {
class Uri;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::config {

class IViewManager;
struct ViewInfoData;

// Describes one view to be made: which view-information document to fetch
// and which kind of view manager builds the view from it.
class IViewInfo : public base::object::IObject {
public:
    virtual std::shared_ptr<IViewManager> createViewManager(IAppEngine* engine, view::IRenderView* view) = 0;
    virtual base::io::Uri getUri() const = 0;
    virtual ViewInfoData const& getData() const = 0;
};

}  // namespace varmo::app::config
