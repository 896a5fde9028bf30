#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::content::reader {

// Everything of a reader but read and getNullData. Readers that wrap another
// reader pass the manager and the priority on to it themselves.
class TypeReaderBase : public base::object::ObjectBase<ITypeReader> {
public:
    explicit TypeReaderBase(ContentType const& contentType) : _contentType(contentType) {}

    ContentType const& getContentType() const override { return _contentType; }
    void setContentManager(IContentManager* manager) override { _contentManager = manager; }
    void setPriority(std::int32_t priority) override { _priority = priority; }
    std::int32_t getPriority() const override { return _priority; }
    // Kept until the next request: what a worker needs of it is copied in read.
    void setOption(std::shared_ptr<LoadingOption> const& option) override { _option = option; }
    // No reader keeps the address it reads from.
    void setCurrentURL(std::string const&) override {}
    void release() override { _contentManager = nullptr; }

    IContentManager* getContentManager() const { return _contentManager; }

protected:
    ContentType const _contentType;
    std::int32_t _priority = 1;
    IContentManager* _contentManager = nullptr;
    std::shared_ptr<LoadingOption> _option;
};

}  // namespace varmo::content::reader
