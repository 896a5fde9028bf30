/*
 * Abstract interface for starting, retrying, cancelling and querying a transfer without depending
 * on the HTTP client behind it.
 */
#pragma once

#include "varmo/base/io/net/RequestParam.h"
#include "varmo/base/object/IObject.h"

namespace varmo::base::io::net {

// One HTTP transfer, driven by its connector on the connector's strand.
class IStream : public object::IObject {
public:
    virtual void initialize() = 0;
    virtual void cancel() = 0;
    virtual void request(RequestParam const& param, int connectTimeoutMs) = 0;
    // Takes no RequestParam, so an implementation must keep what it needs from request().
    virtual void retry(int connectTimeoutMs) = 0;
    virtual void done() = 0;
    virtual int getStatusCode() const = 0;
    // Not const, unlike the count and status getters, so a const IStream cannot call it.
    virtual bool isCanceled() = 0;
    virtual void release() = 0;
    virtual int getDownloadBodyCount() const = 0;
    virtual int getDownloadHeaderCount() const = 0;
    virtual void checkConnection() = 0;
};

}  // namespace varmo::base::io::net
