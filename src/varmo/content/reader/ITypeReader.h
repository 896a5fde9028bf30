#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/IObject.h"
#include "varmo/content/ContentType.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content {
class IContentManager;
}

namespace varmo::content::reader {

// Decodes the bytes of one content type. The content manager calls it on the
// render thread; heavy work goes through the manager's requestProcessing.
class ITypeReader : public base::object::IObject {
public:
    using Callback = std::function<void(std::shared_ptr<base::object::IObject>)>;

    // Calls the callback once on the render thread: with the result, with
    // getNullData() when the bytes cannot be decoded, or with null to drop
    // the request. It may do so inside read or later.
    virtual void read(std::shared_ptr<base::container::ByteArray> const& bytes,
                      std::shared_ptr<base::command::ICommand> const& command,
                      std::shared_ptr<Callback> const& callback) = 0;
    // One fixed object, compared by identity.
    virtual std::shared_ptr<base::object::IObject> const& getNullData() = 0;
    virtual void setCurrentURL(std::string const& url) = 0;
    virtual ContentType const& getContentType() const = 0;
    virtual void setContentManager(IContentManager* manager) = 0;
    virtual void setPriority(std::int32_t priority) = 0;
    virtual std::int32_t getPriority() const = 0;
    // The request whose bytes the next read gets.
    virtual void setOption(std::shared_ptr<LoadingOption> const& option) = 0;
    virtual void release() = 0;
    // What a result depends on besides the bytes and the request's tile.
    // Readers of one manager that answer the same non-empty text make
    // interchangeable results, which one read then serves to all of them;
    // empty (the default) keeps every read of this reader its own.
    virtual std::string getSharedDecoding() const { return {}; }
};

}  // namespace varmo::content::reader
