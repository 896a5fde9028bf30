/*
 * Abstract interface that turns a RequestParam into a shared IStream and accepts a stream back for
 * disconnecting.
 */
#pragma once

#include <memory>

#include "varmo/base/io/net/IStream.h"
#include "varmo/base/io/net/RequestParam.h"
#include "varmo/base/object/IObject.h"

namespace varmo::base::io::net {

// Runs the HTTP transfers of one host.
class IConnector : public object::IObject {
public:
    virtual void initialize() = 0;
    virtual std::shared_ptr<IStream> connect(RequestParam const& param) = 0;
    // Leaves the caller's own shared_ptr set, so the stream outlives this call.
    virtual void disconnect(std::shared_ptr<IStream> const& stream) = 0;
    virtual void release() = 0;
    virtual void checkConnection() = 0;
};

}  // namespace varmo::base::io::net
