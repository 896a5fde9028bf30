#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "varmo/base/event/Event.h"

namespace varmo::app::config {

// The failed event (4) of a view: the address and the name of the
// view-information document that did not build the view (or of content the
// built document names, see `content`) and why, in one line
// ("no document received: HTTP status 404", the reader's refusal, ...). A
// view that was built before keeps drawing its previous document.
class ViewFailureEvent : public base::event::Event {
public:
    static constexpr std::uint32_t kType = 4;

    ViewFailureEvent(base::object::IObject* sender, std::string address_, std::string reason_,
                     std::string viewInfoName_ = std::string())
        : Event(sender, kType),
          address(std::move(address_)),
          reason(std::move(reason_)),
          viewInfoName(std::move(viewInfoName_)) {}

    std::string address;
    std::string reason;
    // The name of the document asked for, not of the one still shown.
    std::string viewInfoName;
    // Content the built document names (a style, a technique, a layer)
    // failed, not the document: the view stays built.
    bool content = false;
};

}  // namespace varmo::app::config
