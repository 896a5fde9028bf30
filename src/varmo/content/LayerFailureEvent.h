#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "varmo/base/event/Event.h"

namespace varmo::content {

// Dispatched by a view's content manager the first time a layer's tiles fail
// in a way that is no gap in the data (no connection, TLS, a time-out, a body
// its reader refuses), once per layer and kind: the view tells its host.
class LayerFailureEvent : public base::event::Event {
public:
    static constexpr std::uint32_t kType = 3;

    LayerFailureEvent(base::object::IObject* sender, std::string layer_, std::string address_,
                      std::string reason_)
        : Event(sender, kType),
          layer(std::move(layer_)),
          address(std::move(address_)),
          reason(std::move(reason_)) {}

    std::string layer;
    // The first failing tile's address.
    std::string address;
    // What happened to it, in words ("no connection: ...").
    std::string reason;
};

}  // namespace varmo::content
