#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::app::api {
class ITouchEventListeningUi;
}

namespace varmo::app::input::touch {

// The engine-wide entry of raw touches, which hands each view's touches to
// the view's touch-listening managers.
class ITouchEventReceiver : public base::object::IObject {
public:
    // Routes the touches of the named view to the manager, held weakly, after
    // the ones registered before it.
    virtual void addListeningUi(std::string const& viewName,
                                std::shared_ptr<api::ITouchEventListeningUi> const& ui) = 0;
};

}  // namespace varmo::app::input::touch
